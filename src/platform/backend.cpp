// The backend table, and the one way every backend runs the game on the virtual PC.
#include <atomic>
#include <cstdio>

#include "platform/newfile.h"
#include "platform/vpc.h"

namespace vpc {
namespace {
// Read by the game's, the timer's and a display's threads; a backend that runs the game on a
// thread of its own installs it from two.
std::atomic<const Backend*> current_backend{nullptr};
}  // namespace

void set_backend(const Backend* b) { current_backend.store(b, std::memory_order_release); }
const Backend* backend() { return current_backend.load(std::memory_order_acquire); }

int run_game(const Backend& b, int (*game)()) {
  set_backend(&b);
  set_game_thread();
  // The leftovers of a writer killed in the run directory (the working directory by now) go
  // before the game writes there.
  newfile_sweep(".");
  start_timer();
  const int result = game();
  stop_timer();
  // What the game printed is out before the backend reports the end.
  std::fflush(stdout);
  return result;
}

}  // namespace vpc
