# The PNG writer, read back by a decoder of the test's own (through zlib) and by ImageMagick.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS assetgen_core ZLIB::ZLIB)
