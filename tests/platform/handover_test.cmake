# The hand-over between the thread that draws and the display also runs under ThreadSanitizer.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS ${TEST_LIBS} LABELS tsan)
