// The headless backend: the clock that jumps over plain waits (or, with --clock virtual, moves
// only there), the input script and the captures.
#include "platform/headless/headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

enum class Op { move, down, up, key, ext, wait, frames, capture, expect, quit, time_of_day };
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
  // After keys, the mouse polls still to come once the game has read them all: the poll of
  // the frame that handled them, then the one after its presentation.
  int polls_after_keys = 0;
  // When the last keys were typed and on which script line: a game that does not read them
  // within kKeyHold holds the script no longer.
  int64_t keys_typed_at = -1;
  int keys_line = 0;
  bool keys_given_up = false;  // said so already
  int64_t time_of_day = -1;  // set by the script, else the clock's own
  std::string captures = ".";
  int64_t time_limit = -1;
  HeadlessAgent* agent = nullptr;
  bool harness = false;  // run by headless_run: the end of the script ends the run
} run;

void fail_stop(int status, const std::string& message) {
  std::fprintf(stderr, "checkers-headless: %s\n", message.c_str());
  headless_stop(status);
}

bool script_done() { return run.pc >= run.script.size(); }

bool is_key(const Command& c) { return c.op == Op::key || c.op == Op::ext; }

// How long, in the machine's time, the script waits for the game to read the keys it typed. A
// loop that reads no keys (a drag while a button is held) would otherwise hold every later
// command, the release among them, for ever.
constexpr int64_t kKeyHold = 2 * vpc::kTicksPerSecond;

// True when the typed keys are still unread after kKeyHold: the script goes on (once, said on
// standard error) and the keys stay in the buffer for whenever the game reads them.
bool keys_given_up() {
  if (run.keys_typed_at < 0 || vpc::now() - run.keys_typed_at < kKeyHold) return false;
  if (!run.keys_given_up)
    std::fprintf(stderr, "checkers-headless: script line %d: the game has not read the key in %lld ms; the script goes on\n",
                 run.keys_line, static_cast<long long>(kKeyHold * 1000 / vpc::kTicksPerSecond));
  run.keys_given_up = true;
  run.polls_after_keys = 0;
  return true;
}

void finish_script() {
  // The script has said everything (no script says nothing): the run ends as if the window had
  // been closed. An agent decides for itself when to stop.
  if (run.harness && !run.agent) headless_stop(0);
}

// True while keys the script typed have yet to show: they wait in the buffer, or the game has
// not yet presented the frame after the one that read them. A wait for a key (`key_wait`) shows
// that the game is done with them.
bool keys_pending(bool mouse_poll, bool key_wait) {
  if (run.polls_after_keys == 0) return false;
  if (vpc::keys_waiting()) return !keys_given_up();
  run.keys_typed_at = -1;
  if (key_wait) run.polls_after_keys = 0;
  else if (mouse_poll) --run.polls_after_keys;
  return run.polls_after_keys > 0;
}

// Runs the commands that are due; input changes take effect one per mouse poll.
void run_script(bool mouse_poll, bool key_wait = false) {
  // The run ends at the first poll after the last command once the game has read every key,
  // so that it can act on them.
  if (script_done()) {
    if (!vpc::keys_waiting() || keys_given_up()) finish_script();
    return;
  }
  if (keys_pending(mouse_poll, key_wait)) return;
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
      case Op::up: {
        // Several buttons named: one change each, in that order, all before the same poll.
        int buttons = m.buttons;
        for (int bits : {c.a, c.b}) {
          if (bits == 0) break;
          buttons = c.op == Op::down ? buttons | bits : buttons & ~bits;
          vpc::mouse_set_buttons(buttons);
        }
        return;
      }
      case Op::key:
      case Op::ext:
        if (c.op == Op::key) vpc::key_push(uint8_t(c.a));
        else vpc::key_push_extended(uint8_t(c.a));
        // Keys in a row are typed at once; what follows them waits until they have shown.
        run.keys_typed_at = vpc::now();
        run.keys_line = c.line;
        run.keys_given_up = false;
        if (!script_done() && !is_key(run.script[run.pc])) {
          run.polls_after_keys = 2;
          return;
        }
        break;
      case Op::time_of_day:  // taken before the game started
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
        const uint32_t v = p.at(c.a, c.b);
        const int px[3] = {int(v >> 16), int(v >> 8 & 255), int(v & 255)};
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
  if (why == Idle::key_wait) run_script(false, true);
  if (run.agent) run.agent->idle(why);
  // A single poll of a frame: on the real clock the game is working and the clock runs on; on
  // the virtual clock it costs a fixed moment. A wait jumps to its end.
  vpc::advance_clock_to(vpc::idle_target(why, until));
}

bool on_wait_key() {
  for (;;) {
    check_time_limit();
    if (!script_done()) run_script(false, true);
    if (vpc::keys_waiting()) return true;
    if (run.agent) {
      run.agent->idle(Idle::key_wait);
      if (vpc::keys_waiting()) return true;
    }
    if (run.wait_until >= 0) {
      vpc::advance_clock_to(run.wait_until);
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

const vpc::Backend headless_backend = {"headless", on_idle, on_wait_key, nullptr, nullptr, nullptr, nullptr, nullptr};

// ---- Arguments and script -------------------------------------------------------------------

const char kUsage[] =
    "usage: checkers-headless [--run-dir DIR] [--script FILE|-] [--captures DIR]\n"
    "                         [--time-limit SECONDS] [--bios default|banked|vesa-only|none]\n"
    "                         [--clock real|virtual]\n";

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

// No command needs more; a longer line is an error, not a reason to hold gigabytes.
constexpr size_t kMaxScriptLine = 4096;

// std::getline that stops reading at kMaxScriptLine bytes (*toolong then).
bool getscriptline(std::istream& in, std::string& line, bool* toolong) {
  line.clear();
  *toolong = false;
  std::streambuf* sb = in.rdbuf();
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    if (line.size() == kMaxScriptLine) {
      *toolong = true;
      return true;
    }
    line += static_cast<char>(c);
  }
}

// Parses one script; false with a message naming the line when something is wrong.
bool parse_script(std::istream& in, std::vector<Command>& out, std::string& error) {
  std::string line;
  bool toolong = false;
  for (int n = 1; getscriptline(in, line, &toolong); ++n) {
    if (toolong) {
      error = "script line " + std::to_string(n) + ": longer than " + std::to_string(kMaxScriptLine) + " bytes";
      return false;
    }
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
      if (w.size() > 3 || !c.a) return bad(op + " takes left, right, middle or all (one, or two in a row)");
      if (w.size() == 3 && !(c.b = button_bits(w[2]))) return bad(op + " takes left, right, middle or all (one, or two in a row)");
      out.push_back(c);
    } else if (op == "click") {
      Command m(Op::move, n);
      if (!ints(2, m)) return bad("click takes X Y");
      out.push_back(m);
      out.push_back(Command(Op::down, n, 1));
      out.push_back(Command(Op::up, n, 1));
    } else if (op == "key") {
      if (w.size() != 2) return bad("key takes one key");
      const std::string& k = w[1];
      if (const vpc::BiosKey* named = vpc::bios_key(k.c_str())) {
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
    } else if (op == "time-of-day") {
      // The real-time clock is read at start-up, before any poll: only a first line can set it.
      char* end = nullptr;
      errno = 0;
      const long long v = w.size() == 2 ? std::strtoll(w[1].c_str(), &end, 10) : -1;
      if (w.size() != 2 || *end || errno || v < 0 || v > 4102444800LL)
        return bad("time-of-day takes seconds since 1970 (0 to 4102444800)");
      if (!out.empty()) return bad("time-of-day must come before every other command");
      c.op = Op::time_of_day;
      c.text = w[1];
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

void headless_install(vpc::ClockKind clock) {
  run = Run{};
  vpc::set_clock(clock);
  vpc::set_backend(&headless_backend);
}

int headless_run(int argc, char** argv, HeadlessAgent* agent, int (*game)()) {
  std::string run_dir, script_path, captures, bios = "default", clock = "real";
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
    } else if (a == "--clock" && value(v)) {
      clock = v;
      if (clock != "real" && clock != "virtual") {
        std::fprintf(stderr, "checkers-headless: --clock takes real or virtual, not '%s'\n", v.c_str());
        return 2;
      }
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
      struct stat st;
      std::ifstream in(script_path);
      if (!in || stat(script_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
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
    if (!r.script.empty() && r.script[0].op == Op::time_of_day) {
      if (clock != "virtual") {
        std::fprintf(stderr, "checkers-headless: script line %d: time-of-day needs --clock virtual\n",
                     r.script[0].line);
        return 2;
      }
      r.time_of_day = std::strtoll(r.script[0].text.c_str(), nullptr, 10);
    }
  }
  r.captures = captures.empty() ? "." : absolute(captures);
  if (!run_dir.empty() && chdir(run_dir.c_str()) != 0) {
    std::fprintf(stderr, "checkers-headless: cannot enter run directory %s: %s\n", run_dir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  if (captures.empty()) r.captures = absolute(".");
  if (limit >= 0) r.time_limit = vpc::seconds_to_ticks(limit);

  vpc::set_clock(clock == "virtual" ? vpc::ClockKind::virtual_time : vpc::ClockKind::real);
  vpc::reset();
  if (r.time_of_day >= 0) vpc::set_time_of_day(r.time_of_day);
  vpc::set_vbe_config(config);
  run = r;
  return vpc::run_game(headless_backend, game);
}
