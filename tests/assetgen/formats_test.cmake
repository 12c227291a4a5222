# The writers of the generator, read back through the game's readers.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS assetgen_core vpc_headless)
