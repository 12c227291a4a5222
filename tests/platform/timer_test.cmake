# The timer's threads also run under ThreadSanitizer.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS tsan)
