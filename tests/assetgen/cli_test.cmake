# Runs the built checkers-assets program, which must exist first. Each case generates the
# full set several times: too slow for the unoptimised sanitizer build.
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS plain-only)
add_dependencies(${TEST_NAME} checkers-assets)
