// checkers-assets: draws, checks and shows the game's pictures, palettes and font.
#include <cstdio>
#include <string>

#include "commands.h"
#include "decode.h"

// Picks a subcommand by name and, except for the two decode commands, by exact argument count, and
// passes its result on as the exit status. Anything unmatched prints the usage and gives 2.
static const char kUsage[] =
    "usage: checkers-assets generate DIR | check DIR | sheet DIR OUT.bmp | icons DIR | icon N OUT.png |\n"
    "       decode IN OUT | decode8 IN OUT\n";

static int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if ((cmd == "--help" || cmd == "-h") && argc == 2) return std::fputs(kUsage, stdout) < 0 ? 2 : 0;
  if (cmd == "generate" && argc == 3) return assets_generate(argv[2]);
  if (cmd == "check" && argc == 3) return assets_check(argv[2]);
  if (cmd == "sheet" && argc == 4) return assets_sheet(argv[2], argv[3]);
  if (cmd == "icons" && argc == 3) return assets_icons(argv[2]);
  if (cmd == "icon" && argc == 4) return assets_icon(argv[2], argv[3]);
  // Shifting argv by one puts the subcommand's name at index 0, where a main function expects the
  // program name.
  if (cmd == "decode") return assets_decode(argc - 1, argv + 1);
  if (cmd == "decode8") return assets_decode8(argc - 1, argv + 1);
  return usage();
}
