# One whole game with the thinking redraw running; also run in the ThreadSanitizer build.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS tsan TIMEOUT 900 COST 50)
add_dependencies(${TEST_NAME} checkers-headless test-assets)
