// The backend table, and the one way every backend runs the game on the virtual PC.
#include <cstdio>

#include "platform/vpc.h"

namespace vpc {
namespace {
const Backend* current_backend = nullptr;
}  // namespace

void set_backend(const Backend* b) { current_backend = b; }
const Backend* backend() { return current_backend; }

int run_game(const Backend& b, int (*game)()) {
  set_backend(&b);
  set_game_thread();
  start_timer();
  const int result = game();
  stop_timer();
  // What the game printed is out before the backend reports the end.
  std::fflush(stdout);
  return result;
}

}  // namespace vpc
