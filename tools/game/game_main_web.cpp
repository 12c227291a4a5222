// checkers in a web page: the browser backend runs the game on a worker thread. The page may
// pass "--full-width" (its address's ?full-width) to make the computer use the full-width
// search, which the fast search must equal: the same moves, slow enough at depth 9 or 10 to
// watch the redraw while it thinks.
#include <cstring>

#include "ai/checkAI.h"
#include "platform/run.h"
#include "platform/web/web.h"
#include "screens/human.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--full-width") == 0) humanreply = compumove_fullwidth;
  return vpc_web_run(game_main);
}
