# The engine test runs the checkers-engine program, so it needs it built first.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 300)
add_dependencies(${TEST_NAME} checkers-engine)
