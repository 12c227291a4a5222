# The palettes the generator fits, measured on the pictures of the screens they serve.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS assetgen_core vpc_headless)
