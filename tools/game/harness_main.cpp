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

const char kUsage[] =
    "harness options: --white first|random:SEED (play white), --white-delay N (the player starts\n"
    "after N mouse polls), --half-moves N (the game stops unfinished after N half-moves; 200 by\n"
    "default), --full-width (the computer searches full width), --think-captures N\n"
    "(capture up to N frames the thinking redraw presents, as think-NNN.ppm), --think-press X Y\n"
    "(hold the left button at X, Y during the first ticks of each search)\n";
}  // namespace

int main(int argc, char** argv) {
  // --white is the harness's own; everything else goes to the virtual PC's argument parser.
  std::vector<char*> rest;
  rest.push_back(argv[0]);
  std::unique_ptr<WhiteAgent> agent;
  int delay = 0, halfmoves = WhiteAgent::kMaxHalfmoves;
  bool use_watch = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    std::string value;
    if (a == "--full-width") {
      humanreply = compumove_fullwidth;
      continue;
    }
    if (a == "--white-delay") {
      if (i + 1 >= argc || !parse_count(argv[i + 1], &delay)) {
        std::fprintf(stderr, "checkers-headless: --white-delay needs a number of mouse polls\n");
        return 2;
      }
      i++;
      continue;
    }
    if (a == "--half-moves") {
      if (i + 1 >= argc || !parse_count(argv[i + 1], &halfmoves) || halfmoves < 1) {
        std::fprintf(stderr, "checkers-headless: --half-moves needs a number of half-moves (1 or more)\n");
        return 2;
      }
      i++;
      continue;
    }
    if (a == "--think-captures") {
      if (i + 1 >= argc || !parse_count(argv[i + 1], &watch.captures_left)) {
        std::fprintf(stderr, "checkers-headless: --think-captures needs a count\n");
        return 2;
      }
      i++;
      use_watch = true;
      continue;
    }
    if (a == "--think-press") {
      if (i + 2 >= argc || !parse_count(argv[i + 1], &watch.press_x) || !parse_count(argv[i + 2], &watch.press_y) ||
          watch.press_x > 639 || watch.press_y > 479) {
        std::fprintf(stderr, "checkers-headless: --think-press needs X Y on the screen\n");
        return 2;
      }
      i += 2;
      use_watch = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      rest.push_back(argv[i]);
      continue;
    }
    if (a == "--white") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "checkers-headless: --white needs first or random:SEED\n");
        return 2;
      }
      value = argv[++i];
    } else if (a.rfind("--white=", 0) == 0) {
      value = a.substr(8);
    } else {
      rest.push_back(argv[i]);
      continue;
    }
    bool random = false;
    uint32_t seed = 0;
    if (!parse_white(value, &random, &seed)) {
      std::fprintf(stderr, "checkers-headless: --white takes first or random:SEED, not '%s'\n", value.c_str());
      return 2;
    }
    agent = std::make_unique<WhiteAgent>(random, seed);
  }
  if (agent) {
    agent->set_delay(delay);
    agent->set_limit(halfmoves);
  }
  ai_alloc = search_alloc;
  // Installed beside the game, the harness plays in the player's directory as the game does,
  // unless a run directory is given.
  bool have_run_dir = false, help = false;
  for (size_t i = 1; i < rest.size(); i++) {
    have_run_dir = have_run_dir || std::strcmp(rest[i], "--run-dir") == 0;
    help = help || std::strcmp(rest[i], "--help") == 0 || std::strcmp(rest[i], "-h") == 0;
  }
  std::string run_dir, why;
  if (!have_run_dir && !help) {
    if (!installed_start(&run_dir, &why)) {
      std::fprintf(stderr, "checkers-headless: %s\n", why.c_str());
      return 2;
    }
    if (!run_dir.empty()) {
      rest.push_back(const_cast<char*>("--run-dir"));
      rest.push_back(&run_dir[0]);
    }
  }
  rest.push_back(nullptr);
  const int n = static_cast<int>(rest.size()) - 1;
  if (use_watch) return headless_run(n, rest.data(), agent.get(), watched_game);
  return headless_main(n, rest.data(), agent.get());
}
