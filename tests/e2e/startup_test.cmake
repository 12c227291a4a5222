# Whole-game runs through the headless harness on the generated assets.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 300 COST 10)
add_dependencies(${TEST_NAME} checkers-headless test-assets checkers-setup)
