# Whole games through the harness, compared with checkers-engine on the same positions.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 600)
add_dependencies(${TEST_NAME} checkers-headless test-assets checkers-engine)
