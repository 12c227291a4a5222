# The harness tests run a stand-in game under the headless backend as a child process.
add_executable(platform_headless_probe ${CMAKE_CURRENT_SOURCE_DIR}/headless_probe.cpp)
target_link_libraries(platform_headless_probe PRIVATE vpc_headless Threads::Threads)
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS ${TEST_LIBS} LABELS tsan)
target_compile_definitions(${TEST_NAME} PRIVATE PROBE="$<TARGET_FILE:platform_headless_probe>")
add_dependencies(${TEST_NAME} platform_headless_probe)
