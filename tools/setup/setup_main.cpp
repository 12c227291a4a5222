// checkers-setup: chooses the output mode, the frame-buffer access and the start-up pauses of the
// game and writes them as the three bytes of checkers.cfg.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cli.h"
#include "layout.h"
#include "platform/dosfile.h"
#include "video/config.h"

namespace {
const char kUsage[] =
    "usage: checkers-setup [--dir D] [--outmode N] [--linear | --banked] [--timed | --key-pauses]\n"
    "       checkers-setup [--dir D] --defaults\n"
    "       checkers-setup --help | --version\n"
    "Writes D/checkers.cfg, the game's settings. A setting left out keeps the value the game\n"
    "takes from an existing file it accepts, or else the default: output mode 1, linear frame\n"
    "buffer, timed pauses. With no setting on a terminal it asks for each one.\n"
    "  --dir D        the directory; without it, the player's directory of the installed game\n"
    "                 ($XDG_DATA_HOME/checkers, by default ~/.local/share/checkers), or, from\n"
    "                 the build tree, the source tree's run directory, where ./play.sh and\n"
    "                 checkers-launch start the game (run/; $CHECKERS_RUN_DIR names another)\n"
    "  --outmode N    the output mode, 1 to 6: 640 x 480 at 32, 24 or 16 bits (1, 2, 3), 256\n"
    "                 colours with error diffusion (4) or ordered dither (5), 320 x 200 (6)\n"
    "  --linear, --banked      the frame buffer reached linearly or through the 64 KB window\n"
    "  --timed, --key-pauses   start-up pictures stay 2 seconds, or wait for a key\n"
    "  --defaults     write the defaults, whatever the file held\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n";

// The mode number is the index plus one: outmode 1 is kModes[0] and outmode 6 is kModes[5].
const char* const kModes[6] = {
    "640 x 480, 32 bits per pixel (true colour)",
    "640 x 480, 24 bits per pixel (true colour)",
    "640 x 480, 16 bits per pixel (65536 colours, 2 x 2 ordered dither)",
    "640 x 480, 256 colours with error diffusion",
    "640 x 480, 256 colours with a 4 x 4 ordered dither",
    "320 x 200, 256 colours (VGA mode 13h, the frame reduced by a filter)",
};

// Starts as the defaults, so whatever neither the existing file nor the player sets is still valid
// when written. The fields go to the file in this order, one byte each.
struct Config {
  int outmode = kDefaultSettings[0];
  int linear = kDefaultSettings[1];    // 1 linear frame buffer, 0 banked
  int keypause = kDefaultSettings[2];  // 0 timed pauses, 1 key pauses
};

const char kProgram[] = "checkers-setup";

int usage_error(const std::string& why) { return cli::usage_error(kProgram, why + " (see checkers-setup --help)"); }

// The values the game itself would take from the working directory's checkers.cfg: the
// file's bytes over the game's start values, each on its own. False, with the reason in
// *why, when the game would not run on the file (missing or rejected).
bool read_existing(Config* c, std::string* why) {
  // These start values differ from kDefaultSettings (1, 1, 0). They are copied to *c only when the
  // file is accepted; otherwise *c keeps what the caller put there.
  unsigned char om = 3, mt = 0, kp = 1;
  switch (read_settings(&om, &mt, &kp)) {
    case SETTINGS_ACCEPTED:
      c->outmode = om;
      // Any non-zero byte counts as 1, so a file holding 7 here is written back with 1.
      c->linear = mt != 0 ? 1 : 0;
      c->keypause = kp != 0 ? 1 : 0;
      return true;
    case SETTINGS_REJECTED:
      *why = "output mode " + std::to_string(om) + " is not one of 1 to 6";
      return false;
    // A file that is not there gives an empty reason, which main takes as nothing to warn about;
    // another read error gives its text.
    case SETTINGS_MISSING:
      break;
  }
  *why = dos_lasterror() == DOSFILE_NOTFOUND ? "" : dos_strerror(dos_lasterror());
  return false;
}

// Written whole and put in place in one step, so a reader never sees half a file and a
// failure leaves the old one.
bool write_config(const Config& c, std::string* err) {
  // The casts lose nothing: outmode is 1 to 6 and the other two are 0 or 1.
  const unsigned char b[3] = {static_cast<unsigned char>(c.outmode),
                              static_cast<unsigned char>(c.linear),
                              static_cast<unsigned char>(c.keypause)};
  // The bare name relies on main having entered the target directory first. For DOSFILE_IO the
  // cause is in errno, so no other call may come between the write and reading it.
  dosfile_error e = dos_writefile("checkers.cfg", b, 3);
  if (e == DOSFILE_OK) return true;
  *err = e == DOSFILE_IO ? std::strerror(errno) : dos_strerror(e);
  return false;
}

// Asks until an answer in lo..hi comes; Enter keeps `current`. False at the end of input.
bool ask(const char* question, int lo, int hi, int current, int* answer) {
  for (;;) {
    std::cout << question << " [" << current << "]: " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    // A line of nothing but blanks counts as Enter.
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) {
      *answer = current;
      return true;
    }
    // Trims blanks at both ends: for " 3 " the first and last non-blank are both at 1, so the
    // length is 1 - 1 + 1 = 1 and "3" remains.
    line = line.substr(a, line.find_last_not_of(" \t") - a + 1);
    // Compares a single character, so lo and hi must lie within 0 to 9; "12" or "03" is asked
    // again.
    if (line.size() == 1 && line[0] >= '0' + lo && line[0] <= '0' + hi) {
      *answer = line[0] - '0';
      return true;
    }
    std::cout << "Please answer with a number from " << lo << " to " << hi << ".\n";
  }
}

// The answers stay in locals until all three are in, so input that ends halfway leaves *c
// unchanged.
bool interactive(Config* c) {
  std::cout << "Checkers setup\n\nOutput modes:\n";
  for (int i = 0; i < 6; i++) std::cout << "  " << i + 1 << "  " << kModes[i] << "\n";
  int m = 0, fb = 0, kp = 0;
  if (!ask("Output mode (1-6)", 1, 6, c->outmode, &m)) return false;
  std::cout << "\nFrame-buffer access (modes 1 to 5):\n"
               "  1  linear frame buffer\n  2  banked through the 64 KB window\n";
  // The menu numbers are not the stored flags: linear 1 is choice 1 and linear 0 is choice 2,
  // while for the pauses below keypause 0 is choice 1 and 1 is choice 2. The assignments at the
  // end map them back.
  if (!ask("Access (1-2)", 1, 2, c->linear ? 1 : 2, &fb)) return false;
  std::cout << "\nStart-up pictures:\n"
               "  1  each stays 2 seconds\n  2  each waits for a key\n";
  if (!ask("Pauses (1-2)", 1, 2, c->keypause ? 2 : 1, &kp)) return false;
  c->outmode = m;
  c->linear = fb == 1 ? 1 : 0;
  c->keypause = kp == 2 ? 1 : 0;
  return true;
}

bool parse_mode(const std::string& v, int* mode) {
  if (v.size() != 1 || v[0] < '1' || v[0] > '6') return false;
  *mode = v[0] - '0';
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  bool have_dir = false, defaults = false;
  int mode = -1, linear = -1, keypause = -1;
  enum { kDir = 256, kOutmode, kLinear, kBanked, kTimed, kKeyPauses, kDefaults, kVersion };
  const option options[] = {{"dir", required_argument, nullptr, kDir},
                            {"outmode", required_argument, nullptr, kOutmode},
                            {"linear", no_argument, nullptr, kLinear},
                            {"banked", no_argument, nullptr, kBanked},
                            {"timed", no_argument, nullptr, kTimed},
                            {"key-pauses", no_argument, nullptr, kKeyPauses},
                            {"defaults", no_argument, nullptr, kDefaults},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, kVersion},
                            {nullptr, 0, nullptr, 0}};
  // The same setting twice is no mistake when it says the same.
  auto set_once = [](int* slot, int v) {
    if (*slot != -1 && *slot != v) return false;
    *slot = v;
    return true;
  };
  for (int c; (c = cli::next(kProgram, argc, argv, "h", options)) != -1;) {
    const std::string v = optarg ? optarg : "";
    switch (c) {
      case 'h': return cli::help(kUsage);
      case kVersion: return cli::version(kProgram);
      case kDir:
        if (v.empty()) return usage_error("--dir needs a directory");
        if (have_dir && v != dir) return usage_error("--dir given twice");
        dir = v;
        have_dir = true;
        break;
      case kOutmode: {
        int m = 0;
        if (!parse_mode(v, &m)) return usage_error("output mode '" + v + "' is not a number from 1 to 6");
        if (!set_once(&mode, m)) return usage_error("--outmode given twice with different values");
        break;
      }
      case kLinear:
      case kBanked:
        if (!set_once(&linear, c == kLinear ? 1 : 0)) return usage_error("--linear and --banked contradict each other");
        break;
      case kTimed:
      case kKeyPauses:
        if (!set_once(&keypause, c == kKeyPauses ? 1 : 0)) return usage_error("--timed and --key-pauses contradict each other");
        break;
      case kDefaults: defaults = true; break;
      default: return cli::kUsageStatus;
    }
  }
  if (optind < argc) return usage_error("unexpected argument '" + std::string(argv[optind]) + "'");
  const bool any_setting = mode != -1 || linear != -1 || keypause != -1;
  if (defaults && any_setting) return usage_error("--defaults cannot be combined with other settings");

  // The installed game reads the player's file; the source tree's game, started by ./play.sh
  // or checkers-launch, the run directory's, which is made as the launcher makes it.
  std::string data;
  if (!have_dir && installed_data_dir(&data)) {
    std::string why;
    if (!player_dir(&dir, &why)) {
      std::fprintf(stderr, "checkers-setup: %s\n", why.c_str());
      return 2;
    }
  } else if (!have_dir && source_run_dir(&dir)) {
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "checkers-setup: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
      return 2;
    }
  }
  const std::string path = dir + "/checkers.cfg";
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "checkers-setup: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
    return 2;
  }
  Config c;
  std::string why;
  if (!defaults && !read_existing(&c, &why) && !why.empty())
    std::fprintf(stderr, "checkers-setup: %s is not a configuration the game accepts (%s); starting from the defaults\n",
                 path.c_str(), why.c_str());
  if (!defaults && !any_setting) {
    if (isatty(STDIN_FILENO) == 0)
      return usage_error("no settings given and no terminal to ask on");
    if (!interactive(&c)) {
      std::fprintf(stderr, "checkers-setup: input ended; %s left as it was\n", path.c_str());
      return 2;
    }
  }
  if (mode != -1) c.outmode = mode;
  if (linear != -1) c.linear = linear;
  if (keypause != -1) c.keypause = keypause;

  std::string err;
  if (!write_config(c, &err)) {
    std::fprintf(stderr, "checkers-setup: cannot write %s: %s\n", path.c_str(), err.c_str());
    return 2;
  }
  if (isatty(STDOUT_FILENO) != 0 && !any_setting && !defaults)
    std::printf("\nWrote %s: output mode %d, %s, %s pauses.\n", path.c_str(), c.outmode,
                c.linear ? "linear frame buffer" : "banked", c.keypause ? "key" : "timed");
  return 0;
}
