# The real window under Xvfb, driven with xdotool; only where the windowed game is built.
if(TARGET checkers)
  checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless LABELS plain-only tsan TIMEOUT 600)
  add_dependencies(${TEST_NAME} checkers checkers-assets)
endif()
