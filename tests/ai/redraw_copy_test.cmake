# The copy into the shared position races a timer thread; it also runs under ThreadSanitizer.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS tsan TIMEOUT 300)
