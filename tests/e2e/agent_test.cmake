# The harness's player of white, compiled in from tools/game.
checkers_test(${TEST_NAME} ${TEST_SOURCE} ${CMAKE_SOURCE_DIR}/tools/game/white_agent.cpp LIBS vpc_headless)
target_include_directories(${TEST_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tools/game)
