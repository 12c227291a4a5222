// checkers-assets: draws, checks and shows the game's pictures, palettes and font.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "cli.h"
#include "commands.h"
#include "decode.h"

namespace {
const char kProgram[] = "checkers-assets";
const char kUsage[] =
    "usage: checkers-assets generate DIR | check DIR | sheet DIR OUT.bmp | icons DIR | icon N OUT.png |\n"
    "                       decode IN OUT | decode8 IN OUT\n"
    "       checkers-assets --help | --version\n"
    "Draws the game's pictures, palettes and font, checks them, and shows them.\n"
    "  generate DIR       write every asset into DIR/QORV and DIR/CData (only files that differ)\n"
    "  check DIR          read every asset back as the game does; name each missing or wrong one\n"
    "  sheet DIR OUT.bmp  one picture showing every asset in DIR\n"
    "  icons DIR          the icon as DIR/hicolor/NxN/apps/checkers.png in the desktop's sizes\n"
    "  icon N OUT.png     the icon at N x N pixels (1 to 1024)\n"
    "  decode IN OUT      a picture the game reads, as a plain 24-bit BMP\n"
    "  decode8 IN OUT     an 8-bit index map, the same way in grey\n"
    "  -h, --help         this text\n"
    "  --version          the program's version\n";

// The commands and how many arguments each takes.
struct Command {
  const char* name;
  int args;
};
const Command kCommands[] = {{"generate", 1}, {"check", 1}, {"sheet", 2}, {"icons", 1},
                             {"icon", 2},     {"decode", 2}, {"decode8", 2}};
}  // namespace

int main(int argc, char** argv) {
  enum { kVersion = 256 };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, kVersion},
                            {nullptr, 0, nullptr, 0}};
  // Options come before the command: what follows it are its arguments, a size like -3 too.
  for (int c; (c = cli::next(kProgram, argc, argv, "+h", options)) != -1;) {
    switch (c) {
      case 'h': return cli::help(kUsage);
      case kVersion: return cli::version(kProgram);
      default: return cli::kUsageStatus;
    }
  }
  if (optind >= argc) return cli::usage_error(kProgram, "no command (see checkers-assets --help)");
  const std::string cmd = argv[optind];
  char** args = argv + optind + 1;
  const int count = argc - optind - 1;
  for (const Command& c : kCommands) {
    if (cmd != c.name) continue;
    if (count != c.args)
      return cli::usage_error(kProgram, cmd + " takes " + (c.args == 1 ? "one argument" : "two arguments") +
                                            " (see checkers-assets --help)");
    if (cmd == "generate") return assets_generate(args[0]);
    if (cmd == "check") return assets_check(args[0]);
    if (cmd == "sheet") return assets_sheet(args[0], args[1]);
    if (cmd == "icons") return assets_icons(args[0]);
    if (cmd == "icon") return assets_icon(args[0], args[1]);
    if (cmd == "decode") return assets_decode(count + 1, args - 1);
    return assets_decode8(count + 1, args - 1);
  }
  return cli::usage_error(kProgram, "unknown command '" + cmd + "' (see checkers-assets --help)");
}
