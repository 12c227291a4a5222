# The timer's threads also run under ThreadSanitizer.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS ${TEST_LIBS} LABELS tsan)
