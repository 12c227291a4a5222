// checkers: the game in a window; the SDL backend owns the window and runs the game on a thread.
// The program answers --help and --version; --full-width chooses the computer's search.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/checkAI.h"
#include "cli.h"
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
    "  -h, --help    this text\n"
    "  --version     the program's version\n"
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
  enum { kFullWidth = 256, kVersion };
  const option options[] = {{"full-width", no_argument, nullptr, kFullWidth},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, kVersion},
                            {nullptr, 0, nullptr, 0}};
  bool full_width = false;
  for (int c; (c = cli::next("checkers", argc, argv, "h", options)) != -1;) {
    switch (c) {
      case 'h': return cli::help(kUsage);
      case kVersion: return cli::version("checkers");
      case kFullWidth: full_width = true; break;
      default: return cli::kUsageStatus;
    }
  }
  if (optind < argc) return cli::usage_error("checkers", std::string("unexpected argument '") + argv[optind] + "' (see checkers --help)");
  if (full_width) humanreply = compumove_fullwidth;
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
