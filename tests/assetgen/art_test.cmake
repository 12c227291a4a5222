# The drawings and the font, checked for the properties the game relies on.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS assetgen_core vpc_headless)
