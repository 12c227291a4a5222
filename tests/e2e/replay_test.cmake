# The tour of scripts/replay twice on the virtual clock, its files compared; the unoptimised
# sanitizer builds choose a shallower depth on the new-game screen's bar (row 300, not 370).
if(CHECKERS_SANITIZE)
  set(bar_row 300)
else()
  set(bar_row 370)
endif()
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 1200 COST 20)
target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_REPLAY_BAR_ROW=${bar_row})
add_dependencies(${TEST_NAME} checkers-headless test-assets)
