# The redraw while the computer thinks, watched through the harness's timer watcher.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 600 COST 10)
add_dependencies(${TEST_NAME} checkers-headless test-assets)
