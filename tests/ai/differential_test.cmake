# The whole comparison is long and runs in the plain build only; sanitizer builds run a slice.
if(CHECKERS_SANITIZE)
  checkers_test(${TEST_NAME}_slice ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 600 OPTIMIZED COST 20)
  target_compile_definitions(${TEST_NAME}_slice PRIVATE CHECKERS_DIFF_SLICE=1)
else()
  checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS plain-only TIMEOUT 300 OPTIMIZED COST 20)
endif()
