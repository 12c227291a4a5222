# The programs' command-line convention: runs the five built programs and reads the manual pages
# of the source tree; none of the game's code is linked.
add_executable(${TEST_NAME} ${TEST_SOURCE})
target_link_libraries(${TEST_NAME} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_BINARY_DIR="${CMAKE_BINARY_DIR}"
                           CHECKERS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CHECKERS_VERSION="${PROJECT_VERSION}")
target_include_directories(${TEST_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_options(${TEST_NAME} PRIVATE ${CHECKERS_TEST_CODE_FLAGS})
add_dependencies(${TEST_NAME} checkers-setup checkers-engine checkers-assets checkers-headless)
if(TARGET checkers)
  target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_HAVE_WINDOW)
  add_dependencies(${TEST_NAME} checkers)
endif()
gtest_discover_tests(${TEST_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
