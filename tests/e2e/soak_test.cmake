# Seeded games played by the harness's player of white: 100 in the plain build, 20 with the
# sanitizers.
if(CHECKERS_SANITIZE)
  set(games 20)
else()
  set(games 100)
endif()
checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS vpc_headless TIMEOUT 1800 COST 20)
target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_SOAK_GAMES=${games})
add_dependencies(${TEST_NAME} checkers-headless test-assets)
