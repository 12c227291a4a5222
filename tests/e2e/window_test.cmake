# The real window under Xvfb, driven with xdotool; only where the windowed game is built (the
# plain and the thread-sanitizer builds; one label, as a test takes only one here).
if(TARGET checkers)
  checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS tsan TIMEOUT 600 COST 25)
  add_dependencies(${TEST_NAME} checkers checkers-assets test-assets)
endif()
