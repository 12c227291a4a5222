# The layer guard reads the source tree and the README; it links none of the game.
add_executable(${TEST_NAME} ${TEST_SOURCE})
target_link_libraries(${TEST_NAME} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(${TEST_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_options(${TEST_NAME} PRIVATE ${CHECKERS_TEST_CODE_FLAGS})
gtest_discover_tests(${TEST_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
