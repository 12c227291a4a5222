# The tour of scripts/replay twice on the virtual clock, its files compared.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 1200)
add_dependencies(${TEST_NAME} checkers-headless checkers-assets)
