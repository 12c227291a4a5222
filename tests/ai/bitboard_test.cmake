# The bitboard forms are C++20 (<bit>), as the ai library is.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless)
set_target_properties(${TEST_NAME} PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
