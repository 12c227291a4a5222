// checkers: the game in a window; the SDL backend owns the window and runs the game on a thread.
// The program answers --help and --version; --full-width chooses the computer's search.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/checkAI.h"
#include "layout.h"
#include "platform/run.h"
#include "platform/sdl/sdl.h"
#include "screens/human.h"

// The installed icon's art, compiled in (window_icon.cpp, drawn by checkers-icon).
extern const int checkers_icon_size;
extern const uint8_t checkers_icon_rgba[];

namespace {
const char kUsage[] =
    "usage: checkers [--full-width]\n"
    "       checkers --help | --version\n"
    "Plays checkers in a window: you play white with the mouse against the computer.\n"
    "  --full-width  the computer searches full width, with the original thinking time: the\n"
    "                same moves as the default fast search, but seconds a move at depth 9 or 10\n"
    "                (the busy cursor shows and the menu animates meanwhile)\n"
    "The installed game keeps your settings (checkers.cfg), your saved game (Save.csg) and\n"
    "your screenshots (check0.bmp, ...) in $XDG_DATA_HOME/checkers, by default\n"
    "~/.local/share/checkers; checkers-setup changes the settings. See checkers(6).\n";

// A message that ends the program, also for a player who started it from the desktop.
int fail(const std::string& text) {
  std::fprintf(stderr, "checkers: %s\n", text.c_str());
  vpc_message_box_if_no_terminal(("checkers: " + text + "\n").c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("checkers %s\n", CHECKERS_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--full-width") != 0) {
      std::fprintf(stderr, "checkers: unknown argument '%s' (the game takes --full-width; try --help)\n", argv[i]);
      return 2;
    }
    humanreply = compumove_fullwidth;
  }
  std::string run_dir, why;
  if (!installed_start(&run_dir, &why)) return fail(why);
  if (!run_dir.empty() && chdir(run_dir.c_str()) != 0)
    return fail("cannot enter " + run_dir + ": " + std::strerror(errno));
  // The one key the game waits for in text mode is on its message that checkers.cfg is
  // missing; started from a desktop, the box says how to make one.
  vpc_sdl_set_key_wait_note("To make a configuration, run checkers-setup (checkers-setup --help lists its options).");
  vpc_sdl_set_icon(checkers_icon_size, checkers_icon_rgba);
  return vpc_sdl_run(game_main);
}
