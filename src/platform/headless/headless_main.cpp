// The harness entry: the game under the headless backend.
#include "platform/headless/headless.h"
#include "platform/run.h"

int headless_main(int argc, char** argv, HeadlessAgent* agent) {
  return headless_run(argc, argv, agent, game_main);
}
