// The headless backend: the virtual clock that jumps over plain waits, the input script and the
// captures.
#include "platform/headless/headless.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vpc.h"

namespace {

using vpc::Idle;

enum class Op { move, down, up, key, ext, wait, frames, capture, expect, quit };
struct Command {
  Command(Op o, int l, int first = 0) : op(o), line(l), a(first) {}
  Op op;
  int line;
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  std::string text;
};

struct Run {
  std::vector<Command> script;
  bool have_script = false;
  size_t pc = 0;
  int64_t wait_until = -1;
  int frames_left = 0;
  std::string captures = ".";
  int64_t time_limit = -1;
  HeadlessAgent* agent = nullptr;
  bool harness = false;  // run by headless_run: the end of the script ends the run
} run;

void fail_stop(int status, const std::string& message) {
  std::fprintf(stderr, "checkers-headless: %s\n", message.c_str());
  headless_stop(status);
}

// Moves the clock to `target`, stopping at every timer tick on the way so that the timer thread
// runs each one as it would have in real time.
void advance_to(int64_t target) {
  while (vpc::now() < target) {
    int64_t step = target;
    // A tick already due has not run yet (the mask holds it, or the timer thread is behind):
    // it cannot be a stop on the way.
    const int64_t tick = vpc::timer_running() ? vpc::next_tick_time() : target;
    if (tick > vpc::now()) step = std::min(step, tick);
    vpc::jump_clock_to(step);
    vpc::wait_ticks_until(step);
  }
}

bool script_done() { return run.pc >= run.script.size(); }

void finish_script() {
  // The script has said everything (no script says nothing): the run ends as if the window had
  // been closed. An agent decides for itself when to stop.
  if (run.harness && !run.agent) headless_stop(0);
}

// Runs the commands that are due; input changes take effect one per mouse poll.
void run_script(bool mouse_poll) {
  // The run ends at the first poll after the last command once the game has read every key,
  // so that it can act on them.
  if (script_done()) {
    if (!vpc::keys_waiting()) finish_script();
    return;
  }
  while (!script_done()) {
    if (run.wait_until >= 0) {
      if (vpc::now() < run.wait_until) return;
      run.wait_until = -1;
    }
    if (run.frames_left > 0) {
      if (!mouse_poll) return;
      if (--run.frames_left > 0) return;
      mouse_poll = false;  // this poll is spent; the next command still runs now
    }
    const Command& c = run.script[run.pc++];
    const vpc::MouseState m = vpc::mouse_state();
    switch (c.op) {
      case Op::move:
        vpc::mouse_move_to(c.a, c.b);
        return;
      case Op::down:
        vpc::mouse_set_buttons(m.buttons | c.a);
        return;
      case Op::up:
        vpc::mouse_set_buttons(m.buttons & ~c.a);
        return;
      case Op::key:
        vpc::key_push(uint8_t(c.a));
        break;
      case Op::ext:
        vpc::key_push_extended(uint8_t(c.a));
        break;
      case Op::wait:
        run.wait_until = vpc::now() + int64_t(c.a) * vpc::kTicksPerSecond / 1000;
        break;
      case Op::frames:
        run.frames_left = c.a;
        break;
      case Op::capture:
        if (!headless_capture(c.text))
          fail_stop(2, "script line " + std::to_string(c.line) + ": cannot write capture " + c.text);
        break;
      case Op::expect: {
        const vpc::Picture p = vpc::scan_out();
        if (c.a < 0 || c.b < 0 || c.a >= p.width || c.b >= p.height)
          fail_stop(1, "script line " + std::to_string(c.line) + ": pixel outside the screen");
        const uint8_t* px = p.at(c.a, c.b);
        if (px[0] != c.c || px[1] != c.d || px[2] != c.e) {
          char msg[160];
          std::snprintf(msg, sizeof msg, "script line %d: pixel (%d, %d) is (%d, %d, %d), expected (%d, %d, %d)",
                        c.line, c.a, c.b, px[0], px[1], px[2], c.c, c.d, c.e);
          fail_stop(1, msg);
        }
        break;
      }
      case Op::quit:
        headless_stop(0);
    }
  }
}

void check_time_limit() {
  if (run.time_limit >= 0 && vpc::now() > run.time_limit) fail_stop(1, "time limit reached");
}

void on_idle(Idle why, int64_t until) {
  check_time_limit();
  if (why == Idle::mouse_poll || why == Idle::mouse_wait) run_script(true);
  // A loop on kbhit waits for a key: the script's keys must reach it too.
  if (why == Idle::key_wait) run_script(false);
  if (run.agent) run.agent->idle(why);
  switch (why) {
    case Idle::mouse_poll:
    case Idle::key_poll:
      return;  // one poll of a frame: the game is working, the clock runs on
    case Idle::retrace_wait:
      advance_to(until);
      return;
    case Idle::mouse_wait:
      advance_to(vpc::now() + vpc::kTicksPerSecond / 60);  // a button wait: a frame passes
      return;
    case Idle::clock_wait:
    case Idle::key_wait:
      advance_to(vpc::now() + vpc::kTicksPerSecond / 1000);
      return;
  }
}

bool on_wait_key() {
  for (;;) {
    check_time_limit();
    if (!script_done()) run_script(false);
    if (vpc::keys_waiting()) return true;
    if (run.agent) {
      run.agent->idle(Idle::key_wait);
      if (vpc::keys_waiting()) return true;
    }
    if (run.wait_until >= 0) {
      advance_to(run.wait_until);
      continue;
    }
    if (run.frames_left > 0) {  // no frames pass while the game waits for a key
      run.frames_left = 0;
      continue;
    }
    if (!script_done()) continue;
    if (run.harness) {
      std::fprintf(stderr, "checkers-headless: the game waits for a key and no input is left\n");
      headless_stop(0);
    }
    return false;
  }
}

const vpc::Backend headless_backend = {"headless", on_idle, on_wait_key, nullptr, nullptr, nullptr};

// ---- Arguments and script -------------------------------------------------------------------

const char kUsage[] =
    "usage: checkers-headless [--run-dir DIR] [--script FILE|-] [--captures DIR]\n"
    "                         [--time-limit SECONDS] [--bios default|banked|vesa-only|none]\n";

struct KeyName {
  const char* name;
  int code;
  bool extended;
};
const KeyName kKeys[] = {{"esc", 27, false},   {"enter", 13, false}, {"space", 32, false},
                         {"tab", 9, false},    {"backspace", 8, false},
                         {"f1", 59, true},     {"f2", 60, true},     {"f3", 61, true},
                         {"f4", 62, true},     {"f5", 63, true},     {"f6", 64, true},
                         {"f7", 65, true},     {"f8", 66, true},     {"f9", 67, true},
                         {"f10", 68, true},    {"up", 72, true},     {"down", 80, true},
                         {"left", 75, true},   {"right", 77, true}};

bool parse_int(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || errno || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

int button_bits(const std::string& s) {
  if (s.empty() || s == "left") return 1;
  if (s == "right") return 2;
  if (s == "middle") return 4;
  if (s == "all") return 7;
  return 0;
}

// Parses one script; false with a message naming the line when something is wrong.
bool parse_script(std::istream& in, std::vector<Command>& out, std::string& error) {
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      error = "script line " + std::to_string(n) + ": " + why;
      return false;
    };
    const std::string& op = w[0];
    Command c(Op::quit, n);
    auto ints = [&](size_t count, Command& cmd) {
      if (w.size() != count + 1) return false;
      int* f[5] = {&cmd.a, &cmd.b, &cmd.c, &cmd.d, &cmd.e};
      for (size_t i = 0; i < count; ++i)
        if (!parse_int(w[i + 1], -32768, 32767, *f[i])) return false;
      return true;
    };
    if (op == "move") {
      c.op = Op::move;
      if (!ints(2, c)) return bad("move takes X Y");
      out.push_back(c);
    } else if (op == "down" || op == "up") {
      c.op = op == "down" ? Op::down : Op::up;
      c.a = button_bits(w.size() > 1 ? w[1] : "");
      if (w.size() > 2 || !c.a) return bad(op + " takes left, right, middle or all");
      out.push_back(c);
    } else if (op == "click") {
      Command m(Op::move, n);
      if (!ints(2, m)) return bad("click takes X Y");
      out.push_back(m);
      out.push_back(Command(Op::down, n, 1));
      out.push_back(Command(Op::up, n, 1));
    } else if (op == "key") {
      if (w.size() != 2) return bad("key takes one key");
      std::string k = w[1];
      std::string lower = k;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
      const KeyName* named = nullptr;
      for (const KeyName& kn : kKeys)
        if (lower == kn.name) named = &kn;
      if (named) {
        c.op = named->extended ? Op::ext : Op::key;
        c.a = named->code;
      } else if (k.size() == 1) {
        c.op = Op::key;
        c.a = static_cast<unsigned char>(k[0]);
      } else if (!parse_int(k, 1, 255, c.a)) {
        return bad("unknown key " + k);
      } else {
        c.op = Op::key;
      }
      out.push_back(c);
    } else if (op == "text") {
      const size_t at = line.find("text") + 4;
      std::string rest = line.substr(at);
      rest.erase(0, rest.find_first_not_of(" \t"));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
      for (unsigned char ch : rest) out.push_back(Command(Op::key, n, ch));
    } else if (op == "wait" || op == "frames") {
      c.op = op == "wait" ? Op::wait : Op::frames;
      if (w.size() != 2 || !parse_int(w[1], 0, 100000000, c.a)) return bad(op + " takes a count");
      out.push_back(c);
    } else if (op == "capture") {
      c.op = Op::capture;
      if (w.size() != 2) return bad("capture takes a file name");
      c.text = w[1];
      out.push_back(c);
    } else if (op == "expect-pixel") {
      c.op = Op::expect;
      if (!ints(5, c)) return bad("expect-pixel takes X Y R G B");
      out.push_back(c);
    } else if (op == "quit") {
      if (w.size() != 1) return bad("quit takes nothing");
      out.push_back(c);
    } else {
      return bad("unknown command " + op);
    }
  }
  return true;
}

vpc::VbeConfig bios_preset(const std::string& name, bool& ok) {
  vpc::VbeConfig c = vpc::default_vbe_config();
  ok = true;
  if (name == "banked") {
    for (vpc::VbeMode& m : c.modes) m.attributes &= uint16_t(~vpc::kAttrLinear);
  } else if (name == "vesa-only") {
    c.answers_vbe2 = false;
  } else if (name == "none") {
    c.present = false;
  } else if (name != "default") {
    ok = false;
  }
  return c;
}

std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

bool headless_capture(const std::string& name) {
  // A capture name is a file name, never a path.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return false;
  std::string file = name;
  if (file.size() < 4 || (file.compare(file.size() - 4, 4, ".bmp") && file.compare(file.size() - 4, 4, ".ppm")))
    file += ".ppm";
  return vpc::write_picture(vpc::scan_out(), run.captures + "/" + file);
}

[[noreturn]] void headless_stop(int status) { vpc::terminate_process(status); }

void headless_install() {
  run = Run{};
  vpc::set_backend(&headless_backend);
}

int headless_run(int argc, char** argv, HeadlessAgent* agent, int (*game)()) {
  std::string run_dir, script_path, captures, bios = "default";
  double limit = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--run-dir" && value(v)) {
      run_dir = v;
    } else if (a == "--script" && value(v)) {
      script_path = v;
    } else if (a == "--captures" && value(v)) {
      captures = v;
    } else if (a == "--bios" && value(v)) {
      bios = v;
    } else if (a == "--time-limit" && value(v)) {
      char* end = nullptr;
      limit = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(limit >= 0)) {
        std::fprintf(stderr, "checkers-headless: --time-limit takes a number of seconds\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "checkers-headless: unknown or incomplete argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  bool ok = false;
  const vpc::VbeConfig config = bios_preset(bios, ok);
  if (!ok) {
    std::fprintf(stderr, "checkers-headless: unknown --bios %s\n", bios.c_str());
    return 2;
  }
  Run r;
  r.agent = agent;
  r.harness = true;
  if (!script_path.empty()) {
    std::string error;
    if (script_path == "-") {
      ok = parse_script(std::cin, r.script, error);
    } else {
      std::ifstream in(script_path);
      if (!in) {
        std::fprintf(stderr, "checkers-headless: cannot read script %s\n", script_path.c_str());
        return 2;
      }
      ok = parse_script(in, r.script, error);
    }
    if (!ok) {
      std::fprintf(stderr, "checkers-headless: %s\n", error.c_str());
      return 2;
    }
    r.have_script = true;
  }
  r.captures = captures.empty() ? "." : absolute(captures);
  if (!run_dir.empty() && chdir(run_dir.c_str()) != 0) {
    std::fprintf(stderr, "checkers-headless: cannot enter run directory %s: %s\n", run_dir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  if (captures.empty()) r.captures = absolute(".");
  if (limit >= 0) r.time_limit = vpc::seconds_to_ticks(limit);

  vpc::reset();
  vpc::set_vbe_config(config);
  run = r;
  vpc::set_backend(&headless_backend);
  vpc::set_game_thread();
  vpc::start_timer();
  const int status = game();
  vpc::stop_timer();
  std::fflush(stdout);
  return status;
}
