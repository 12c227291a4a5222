# Runs the built checkers-assets program into a FAT file system, which the test mounts itself
# (or skips); writing the set through FUSE takes a while.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 900 COST 30)
add_dependencies(${TEST_NAME} checkers-assets)
