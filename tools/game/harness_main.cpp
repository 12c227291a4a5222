// checkers-headless: the game on the headless virtual PC, driven by a script and, with
// --white first|random:SEED, by a player of white. Installed, it uses the game's layout.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/checkAI.h"
#include "cli.h"
#include "input/mouse.h"
#include "platform/go32.h"
#include "platform/headless/headless.h"
#include "platform/ports.h"
#include "platform/run.h"
#include "rules/board.h"
#include "screens/human.h"
#include "screens/redraw.h"
#include "layout.h"
#include "white_agent.h"

namespace {
// A watcher chained onto the timer before the game starts, so that it runs after the game's own
// redraw on every tick of the computer's turn: it captures the frames the redraw presented and
// can hold a button down on the screen meanwhile, which must do nothing.
struct ThinkWatch {
  int captures_left = 0;
  int captured = 0;
  int press_x = -1, press_y = -1;
  int thinking_ticks = 0;  // ticks of the present search
  int press_tick = 0;      // the tick of it at which the button went down, 0 before
  // The watcher pressed during this search; its end releases the button at the latest.
  std::atomic<bool> pressed{false};
  std::atomic<bool> searching{false};
} watch;
void (*game_reply)() = nullptr;
_go32_dpmi_seginfo watch_vector;

void watch_tick() {
  if (sig_wait.load() == 0) {
    watch.thinking_ticks = 0;
    watch.press_tick = 0;
    return;
  }
  const int tick = ++watch.thinking_ticks;
  if (watch.press_x >= 0 && watch.searching.load()) {
    if (watch.press_tick == 0) {
      vpc::mouse_move_to(watch.press_x, watch.press_y);
      vpc::mouse_set_buttons(1);
      watch.pressed = true;
      watch.press_tick = tick;
    } else if (tick == watch.press_tick + 4) {
      vpc::mouse_set_buttons(0);
    }
  }
  // The redraw in front of this handler drew on this tick when the count it left is even.
  if (watch.captures_left > 0 && TICKcounter.load() % 2 == 0) {
    char name[40];
    std::snprintf(name, sizeof name, "think-%03d.ppm", watch.captured);
    if (headless_capture(name)) {
      watch.captured++;
      watch.captures_left--;
    }
  }
}

// The game's reply, then the release of a button the watcher pressed: a search shorter than the
// hold must not leave it down for the menu to act on. The redraw's last poll may have seen it
// down, and the game reads no mouse before its menu does, so the game's state is set to what a
// poll at the end of the search would give (no script runs during a search, so no other button
// is down), and a press no poll saw is taken back rather than left for the next poll to report.
// The mask keeps the watcher from pressing in between.
void watched_reply() {
  watch.searching = true;
  game_reply();
  disable();
  watch.searching = false;
  if (watch.pressed.exchange(false)) {
    vpc::mouse_reset_buttons(0);
    mouseb = 0;
  }
  enable();
}

int watched_game() {
  game_reply = humanreply;
  humanreply = watched_reply;
  watch_vector.pm_offset = reinterpret_cast<uintptr_t>(&watch_tick);
  watch_vector.pm_selector = _my_cs();
  _go32_dpmi_chain_protected_mode_interrupt_vector(8, &watch_vector);
  return game_main();
}

// On the virtual clock the search would take no time at all, and the redraw that keeps the
// screen alive meanwhile would never run. Each successor array the computer's search allocates
// costs a fixed moment instead, about what it takes on a desktop machine, so the redraw runs on
// the same ticks of the same search on any host.
// 3 clock ticks (1193180 a second) for every 4 arrays.
constexpr int kNodeTicks = 3, kNodesPerStep = 4;
int nodes_since_step = 0;
void* search_alloc(std::size_t bytes) {
  if (sig_wait.load() != 0 && vpc::virtual_clock() && ++nodes_since_step == kNodesPerStep) {
    nodes_since_step = 0;
    vpc::advance_clock(kNodeTicks);
  }
  return std::malloc(bytes);
}

const char kProgram[] = "checkers-headless";
const char kUsage[] =
    "usage: checkers-headless [--run-dir DIR] [--script FILE|-] [--captures DIR] [--time-limit SEC]\n"
    "                         [--bios default|banked|vesa-only|none] [--clock real|virtual]\n"
    "                         [--white first|random:SEED] [--white-delay N] [--half-moves N]\n"
    "                         [--full-width] [--think-captures N] [--think-press X Y]\n"
    "       checkers-headless --help | --version\n"
    "Runs the game on the virtual PC without a window, its input from a script, for tests and\n"
    "for watching the game play itself. The virtual PC:\n"
    "  --run-dir DIR       the game's working directory (its assets and checkers.cfg); installed,\n"
    "                      the player's directory by default\n"
    "  --script FILE       the input script; - reads standard input\n"
    "  --captures DIR      where the script's captures go (default: the run directory)\n"
    "  --time-limit SEC    end with status 1 once the virtual PC's clock passes SEC seconds\n"
    "  --bios NAME         the video BIOS: default, banked, vesa-only or none\n"
    "  --clock KIND        real (the default) or virtual (the same frames on any machine)\n"
    "The player and the computer:\n"
    "  --white first|random:SEED   play white: the first legal move, or a seeded random one\n"
    "  --white-delay N     the player starts after N mouse polls\n"
    "  --half-moves N      the game stops unfinished after N half-moves (default 200)\n"
    "  --full-width        the computer searches full width\n"
    "  --think-captures N  capture up to N frames the thinking redraw presents, as think-NNN.ppm\n"
    "  --think-press X Y   hold the left button at X, Y during the first ticks of each search\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n";

int usage_error(const std::string& message) { return cli::usage_error(kProgram, message); }
}  // namespace

int main(int argc, char** argv) {
  // The harness's own options are taken here; the virtual PC's go on to headless_run as
  // "--name value", which checks their values.
  std::vector<std::string> vpc_args;
  std::unique_ptr<WhiteAgent> agent;
  int delay = 0, halfmoves = WhiteAgent::kMaxHalfmoves;
  bool use_watch = false, have_run_dir = false;
  enum { kRunDir = 256, kScript, kCaptures, kTimeLimit, kBios, kClock, kWhite, kWhiteDelay, kHalfMoves,
         kFullWidth, kThinkCaptures, kThinkPress, kVersion };
  const option options[] = {{"run-dir", required_argument, nullptr, kRunDir},
                            {"script", required_argument, nullptr, kScript},
                            {"captures", required_argument, nullptr, kCaptures},
                            {"time-limit", required_argument, nullptr, kTimeLimit},
                            {"bios", required_argument, nullptr, kBios},
                            {"clock", required_argument, nullptr, kClock},
                            {"white", required_argument, nullptr, kWhite},
                            {"white-delay", required_argument, nullptr, kWhiteDelay},
                            {"half-moves", required_argument, nullptr, kHalfMoves},
                            {"full-width", no_argument, nullptr, kFullWidth},
                            {"think-captures", required_argument, nullptr, kThinkCaptures},
                            {"think-press", required_argument, nullptr, kThinkPress},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, kVersion},
                            {nullptr, 0, nullptr, 0}};
  for (int c; (c = cli::next(kProgram, argc, argv, "h", options)) != -1;) {
    const std::string v = optarg ? optarg : "";
    switch (c) {
      case 'h': return cli::help(kUsage);
      case kVersion: return cli::version(kProgram);
      case kRunDir:
      case kScript:
      case kCaptures:
      case kTimeLimit:
      case kBios:
      case kClock:
        have_run_dir = have_run_dir || c == kRunDir;
        vpc_args.push_back(std::string("--") + options[c - kRunDir].name);
        vpc_args.push_back(v);
        break;
      case kFullWidth: humanreply = compumove_fullwidth; break;
      case kWhiteDelay:
        if (!parse_count(v, &delay)) return usage_error("--white-delay needs a number of mouse polls");
        break;
      case kHalfMoves:
        if (!parse_count(v, &halfmoves) || halfmoves < 1)
          return usage_error("--half-moves needs a number of half-moves (1 or more)");
        break;
      case kThinkCaptures:
        if (!parse_count(v, &watch.captures_left)) return usage_error("--think-captures needs a count");
        use_watch = true;
        break;
      case kThinkPress:
        // Two values: X is the option's, Y the next argument.
        if (optind >= argc || !parse_count(v, &watch.press_x) || !parse_count(argv[optind], &watch.press_y) ||
            watch.press_x > 639 || watch.press_y > 479)
          return usage_error("--think-press needs X Y on the screen");
        optind++;
        use_watch = true;
        break;
      case kWhite: {
        bool random = false;
        uint32_t seed = 0;
        if (!parse_white(v, &random, &seed)) return usage_error("--white takes first or random:SEED, not '" + v + "'");
        agent = std::make_unique<WhiteAgent>(random, seed);
        break;
      }
      default: return cli::kUsageStatus;
    }
  }
  if (optind < argc) return usage_error("unexpected argument '" + std::string(argv[optind]) + "' (see checkers-headless --help)");
  if (agent) {
    agent->set_delay(delay);
    agent->set_limit(halfmoves);
  }
  ai_alloc = search_alloc;
  // Installed beside the game, the harness plays in the player's directory as the game does,
  // unless a run directory is given.
  std::string run_dir, why;
  if (!have_run_dir) {
    if (!installed_start(&run_dir, &why)) {
      std::fprintf(stderr, "checkers-headless: %s\n", why.c_str());
      return 2;
    }
    if (!run_dir.empty()) {
      vpc_args.push_back("--run-dir");
      vpc_args.push_back(run_dir);
    }
  }
  std::vector<char*> rest{argv[0]};
  for (std::string& a : vpc_args) rest.push_back(&a[0]);
  rest.push_back(nullptr);
  const int n = static_cast<int>(rest.size()) - 1;
  if (use_watch) return headless_run(n, rest.data(), agent.get(), watched_game);
  return headless_main(n, rest.data(), agent.get());
}
