# The decode subcommands are compiled in directly: they live beside the asset generator.
checkers_test(${TEST_NAME} ${TEST_SOURCE} ${CMAKE_SOURCE_DIR}/tools/assetgen/decode.cpp LIBS vpc_headless)
target_include_directories(${TEST_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tools/assetgen)
