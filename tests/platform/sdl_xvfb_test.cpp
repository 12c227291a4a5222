// The window backend under a virtual X server: what the X screen shows, the mouse, closing.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would clash with gtest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "scratch.h"
#include "test_assets.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;

bool have(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The window backend presents and takes its input on its own time, which a busy host stretches:
// a check waits until what it expects has come (up to `seconds`), never for a fixed time.
bool eventually(const std::function<bool()>& done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A child process with its standard input and output on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string buffered;

  bool start(const char* path, const std::string& display, const std::string& dir = "") {
    int to[2], from[2];
    if (pipe(to) || pipe(from)) return false;
    pid = fork();
    if (pid == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      setenv("DISPLAY", display.c_str(), 1);
      unsetenv("VPC_SCALE");
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    in = to[1];
    out = from[0];
    return pid > 0;
  }
  void send(const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(write(in, l.data(), l.size()), ssize_t(l.size()));
  }
  // Asks `question` again and again until the answer is `want` (or the time is up); returns the
  // last answer.
  std::string ask_until(const std::string& question, const std::string& want) {
    std::string answer;
    eventually([&] {
      send(question);
      answer = line();
      return answer == want;
    });
    return answer;
  }
  // The next line of output, or "" after `seconds` without one.
  std::string line(int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const size_t nl = buffered.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return "";
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) return "";
      char buf[256];
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return "";
      buffered.append(buf, size_t(n));
    }
  }
  // True once it has ended (it is left for wait() to collect).
  bool ended() {
    siginfo_t info{};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
  // Seconds until it ends (at most `seconds`; -1 when it has not, and it is then killed).
  double time_to_end(int seconds) {
    const auto from = std::chrono::steady_clock::now();
    const int status = wait(seconds);
    if (status == -1) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  }
  // The exit status, or -1 when it has not ended within `seconds` (it is then killed).
  int wait(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      std::this_thread::sleep_for(2ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  ~Child() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

Window find_window(Display* d, Window w, const char* name) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    const bool match = std::strcmp(title, name) == 0;
    XFree(title);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    xvfb_ = std::make_unique<testx::VirtualX>("1400x1100x24");
    name_ = xvfb_->display();
    if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
    ASSERT_NE(display_, nullptr) << "no virtual X server could be started";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    xvfb_.reset();
  }

  // The window's client area on the screen: origin and scale.
  bool locate(int& x, int& y, int& scale) {
    for (int tries = 0; tries < 100; ++tries) {
      window_ = find_window(display_, DefaultRootWindow(display_), "Checkers");
      XWindowAttributes a;
      if (window_ && XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable) {
        Window child;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        scale = a.width / 640;
        return a.width == 640 * scale && a.height == 480 * scale;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The demo's four quadrants (red, green, blue, white) in the picture at (px, py), pw x ph on
  // the X screen, sampled inside each and next to the borders between them, once the display
  // has shown them.
  void expect_quadrants(int px, int py, int pw, int ph, const std::string& what) {
    const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const int points[3][2] = {{160, 120}, {1, 1}, {318, 238}};
    auto at = [&](int q, int p, int& x, int& y) {
      x = px + ((q & 1) * 320 + points[p][0]) * pw / 640;
      y = py + ((q >> 1) * 240 + points[p][1]) * ph / 480;
    };
    eventually([&] {
      for (int q = 0; q < 4; ++q)
        for (int p = 0; p < 3; ++p) {
          int x, y;
          at(q, p, x, y);
          if (!shows(x, y, expected[q])) return false;
        }
      return true;
    });
    for (int q = 0; q < 4; ++q)
      for (int p = 0; p < 3; ++p) {
        int x, y, rgb[3];
        at(q, p, x, y);
        pixel(x, y, rgb);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[c], expected[q][c]) << what << ", quadrant " << q << ", point " << p;
      }
  }

  // True when the X screen at (x, y) has the colour rgb.
  bool shows(int x, int y, const int rgb[3]) {
    int got[3] = {-1, -1, -1};
    pixel(x, y, got);
    return got[0] == rgb[0] && got[1] == rgb[1] && got[2] == rgb[2];
  }

  // The colour of the X screen at (x, y).
  void pixel(int x, int y, int rgb[3]) {
    XImage* img = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    const unsigned long p = XGetPixel(img, 0, 0);
    rgb[0] = int((p & img->red_mask) >> 16);
    rgb[1] = int((p & img->green_mask) >> 8);
    rgb[2] = int(p & img->blue_mask);
    XDestroyImage(img);
  }

  void close_window() {
    Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(del);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &e);
    XFlush(display_);
  }

  std::string name_;
  std::unique_ptr<testx::VirtualX> xvfb_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(SdlWindow, ShowsEveryModeMovesThePointerAndClosesCleanly) {
  Child demo;
  ASSERT_TRUE(demo.start(DEMO, name_));
  struct Case {
    const char* show;
  } modes[] = {{"show 129 1"}, {"show 112 0"}, {"show 111 0"}, {"show 101 1"}, {"show 13 0"}};
  int ox = 0, oy = 0, n = 0;
  for (const Case& m : modes) {
    demo.send(m.show);
    ASSERT_EQ(demo.line(), "shown") << m.show;
    ASSERT_TRUE(locate(ox, oy, n)) << "the window is 640n x 480n";
    EXPECT_EQ(n, 2) << "the largest whole scale that fits 1400 x 1100";
    expect_quadrants(ox, oy, 640 * n, 480 * n, m.show);
  }
  // The pointer's position through the scale is the driver's, clamped to its ranges.
  struct Move {
    int x, y, want_x, want_y;
  } moves[] = {{100, 50, 100, 50}, {639, 479, 607, 447}, {5, 400, 5, 400}};
  for (const Move& mv : moves) {
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, mv.x * n + n / 2, mv.y * n + n / 2);
    XFlush(display_);
    const std::string want = "mouse " + std::to_string(mv.want_x) + " " + std::to_string(mv.want_y) + " 0";
    EXPECT_EQ(demo.ask_until("mouse", want), want);
  }
  // Closing the window while the game computes ends the program with status 0.
  demo.send("busy");
  ASSERT_EQ(demo.line(), "busy");
  close_window();
  EXPECT_EQ(demo.wait(30), 0);
}

TEST_F(SdlWindow, PointerKeysFocusAndLetterbox) {
  Child demo;
  ASSERT_TRUE(demo.start(DEMO, name_));
  demo.send("show 112 1");
  ASSERT_EQ(demo.line(), "shown");
  int ox = 0, oy = 0, n = 0;
  ASSERT_TRUE(locate(ox, oy, n));
  // With the focus on the window, function 4 puts the system pointer on the driver's position.
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XFlush(display_);
  // The focus is on the window or on one of its own windows.
  auto focused = [&] {
    Window f = 0, root = 0, parent = 0, *kids = nullptr;
    int revert = 0;
    unsigned n = 0;
    XGetInputFocus(display_, &f, &revert);
    while (f && f != window_ && f != PointerRoot && XQueryTree(display_, f, &root, &parent, &kids, &n)) {
      if (kids) XFree(kids);
      f = parent == root ? 0 : parent;
    }
    return f == window_;
  };
  eventually(focused);
  // The window learns of the focus through its own events: until it has, a warp leaves the
  // system pointer alone, so the warp is asked for again until the pointer is there.
  Window root, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  eventually([&] {
    demo.send("warp 300 200");
    if (demo.line() != "warped") return false;
    for (int i = 0; i < 10; ++i) {
      XQueryPointer(display_, window_, &root, &child, &rx, &ry, &wx, &wy, &mask);
      if (wx / n == 300 && wy / n == 200) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  });
  EXPECT_EQ(wx / n, 300);
  EXPECT_EQ(wy / n, 200);
  EXPECT_EQ(demo.ask_until("mouse", "mouse 300 200 0"), "mouse 300 200 0");
  // A window of another shape shows the whole picture at 4:3 between black bars.
  XResizeWindow(display_, window_, 640, 600);
  XFlush(display_);
  const int black[3] = {0, 0, 0}, red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
  eventually([&] {
    return shows(ox + 320, oy + 30, black) && shows(ox + 160, oy + 60 + 120, red) &&
           shows(ox + 480, oy + 60 + 360, white) && shows(ox + 320, oy + 570, black);
  });
  int rgb[3];
  pixel(ox + 320, oy + 30, rgb);  // the bar above
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  pixel(ox + 160, oy + 60 + 120, rgb);  // the red quadrant, 60 pixels down
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  pixel(ox + 480, oy + 60 + 360, rgb);  // the white one
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
  pixel(ox + 320, oy + 570, rgb);  // the bar below
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  // Buttons held when the window loses the focus are released.
  if (have("xdotool")) {
    const std::string x = "DISPLAY=" + name_ + " xdotool ";
    ASSERT_EQ(std::system((x + "mousemove " + std::to_string(ox + 200) + " " + std::to_string(oy + 200) +
                           " mousedown 1").c_str()), 0);
    // (200, 200) less the 60-pixel bar
    EXPECT_EQ(demo.ask_until("mouse", "mouse 200 140 1"), "mouse 200 140 1");
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(display_);
    EXPECT_EQ(demo.ask_until("mouse", "mouse 200 140 0"), "mouse 200 140 0");
    ASSERT_EQ(std::system((x + "mouseup 1").c_str()), 0);
    // Keys reach the BIOS buffer with their codes; Alt+Enter belongs to the window (fullscreen,
    // which needs a window manager to show) and reaches nothing.
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XFlush(display_);
    eventually(focused);
    ASSERT_EQ(std::system((x + "key alt+Return F10 Escape x Return F1").c_str()), 0);
    // The codes arrive as the window gets the events: gather them until all six keys are in.
    std::string codes;
    eventually([&] {
      demo.send("keys");
      const std::string l = demo.line();
      if (l.rfind("keys", 0) == 0) codes += l.substr(4);
      return codes.size() >= std::string(" 0 68 27 120 13 0 59").size();
    });
    EXPECT_EQ("keys" + codes, "keys 0 68 27 120 13 0 59");
  }
  close_window();
  EXPECT_EQ(demo.wait(30), 0);
}

TEST_F(SdlWindow, FullscreenWithoutAWindowManagerKeepsThePicture) {
  if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Child demo;
  ASSERT_TRUE(demo.start(DEMO, name_));
  demo.send("show 112 1");
  ASSERT_EQ(demo.line(), "shown");
  int ox = 0, oy = 0, n = 0;
  ASSERT_TRUE(locate(ox, oy, n));
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XFlush(display_);
  // No window manager runs on this X server: the window cannot become fullscreen, and the
  // picture must stay whole in the window as it is, after each toggle.
  for (int toggle = 1; toggle <= 2; ++toggle) {
    ASSERT_EQ(std::system(("DISPLAY=" + name_ + " xdotool key alt+Return").c_str()), 0);
    std::this_thread::sleep_for(600ms);  // for a window manager to act on it, if there were one
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &a));
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child);
    // The picture: 4:3, letterboxed in whatever size the window has.
    const int pw = std::min(a.width, a.height * 4 / 3), ph = pw * 3 / 4;
    const int px = ox + (a.width - pw) / 2, py = oy + (a.height - ph) / 2;
    expect_quadrants(px, py, pw, ph, "toggle " + std::to_string(toggle));
  }
  close_window();
  EXPECT_EQ(demo.wait(30), 0);
}

TEST_F(SdlWindow, TheGamesResultIsTheExitStatus) {
  Child demo;
  ASSERT_TRUE(demo.start(DEMO, name_));
  demo.send("show 101 0");
  ASSERT_EQ(demo.line(), "shown");
  demo.send("end");
  EXPECT_EQ(demo.wait(30), 7);
}

// SIGINT and SIGTERM end the program with status 0 as closing the window does: with the window
// open, and before there is one (the display loop then waits on its wake-ups alone).
TEST_F(SdlWindow, QuitSignalsEndTheProgramAsClosingDoes) {
  struct Case {
    int signal;
    bool window;
  } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGTERM, false}, {SIGINT, false}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                             (c.window ? " with the window open" : " before there is a window");
    Child demo;
    ASSERT_TRUE(demo.start(DEMO, name_));
    if (c.window) {
      demo.send("show 112 1");
      ASSERT_EQ(demo.line(), "shown") << what;
      int ox, oy, n;
      ASSERT_TRUE(locate(ox, oy, n)) << what;
    } else {
      // The game thread answers: SDL, and its handlers, were set up before it started.
      demo.send("keys");
      ASSERT_EQ(demo.line(), "keys") << what;
    }
    const auto from = std::chrono::steady_clock::now();
    kill(demo.pid, c.signal);
    const int status = demo.wait(30);
    std::printf("%s: status %d after %.3f s\n", what.c_str(), status,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
    EXPECT_EQ(status, 0) << what;
  }
}

#ifdef GAME
// Closing the window ends the process at once in every situation: on the game screen, on the
// closing screen, during a release wait, during a computation that makes no platform call. The
// times are printed; the bound only catches a process that hangs on.
TEST_F(SdlWindow, ClosingEndsTheProcessPromptly) {
  if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const ScratchDir scratch("checkers-close");
  ASSERT_TRUE(scratch.ok());
  const std::string run = scratch.path();
  const std::string assets = test_assets();
  ASSERT_FALSE(assets.empty()) << "the test assets are not drawn in " << CHECKERS_TEST_ASSETS_DIR;
  std::filesystem::copy(assets, run, std::filesystem::copy_options::recursive);
  {
    FILE* f = std::fopen((run + "/checkers.cfg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("\x01\x01\x01", 1, 3, f);  // start-up pauses by key: the test types through them
    std::fclose(f);
  }
  const std::string x = "DISPLAY=" + name_ + " xdotool ";
  auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
  Child* current = nullptr;  // the game of the situation under way
  // A screenshot under the next free number: once it is there, the screen that took it runs.
  int shots = 0;
  auto shown = [&] {
    if (std::system((x + "key F10").c_str()) != 0) return false;
    const std::string shot = run + "/check" + std::to_string(shots++) + ".bmp";
    return eventually([&] { return exists(shot); }, 60);
  };
  // Up once the game screen is: the two keys end the intro's and the credits' pauses, and the
  // F10 after them waits in the keyboard buffer until the game screen's first frame takes its
  // screenshot.
  // Squares of the board's empty middle columns, still while nobody moves: the game screen's
  // colours there, taken once it is up, tell when another screen has replaced it.
  const int squares[5][2] = {{210, 30}, {270, 90}, {210, 150}, {270, 210}, {210, 270}};
  int board[5][3], ox = 0, oy = 0, n = 1;
  auto started = [&](Child& game) {
    if (!game.start(GAME, name_, run)) return false;
    if (!locate(ox, oy, n)) return false;
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XFlush(display_);
    if (std::system((x + "key space space").c_str()) != 0 || !shown()) return false;
    for (int i = 0; i < 5; i++) pixel(ox + squares[i][0] * n, oy + squares[i][1] * n, board[i]);
    return true;
  };
  // Most of those squares show something else.
  auto left_the_board = [&] {
    return eventually([&] {
      int changed = 0;
      for (int i = 0; i < 5; i++) changed += !shows(ox + squares[i][0] * n, oy + squares[i][1] * n, board[i]);
      return changed >= 3;
    }, 60);
  };
  auto click_at = [&](int px, int py, const char* what) {
    return x + "mousemove --window " + std::to_string(window_) + " " + std::to_string(px * 2) + " " +
           std::to_string(py * 2) + " " + what;
  };
  auto focus = [&] {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XFlush(display_);
    return std::system((x + "key Escape").c_str()) == 0;
  };
  struct Situation {
    const char* what;
    std::function<bool()> before;  // brings the game there
    bool close;                    // the window is closed (else the game ends by itself)
  };
  const Situation situations[] = {
      {"window closed on the game screen", [] { return true; }, true},
      // Held on save: the save is made and its release wait polls until the button comes up.
      {"window closed during a release wait",
       [&] {
         std::remove((run + "/Save.csg").c_str());
         return std::system(click_at(520, 270, "mousedown 1").c_str()) == 0 &&
                eventually([&] { return exists(run + "/Save.csg"); }, 60);
       },
       true},
      {"window closed on the closing screen", [&] { return focus() && left_the_board(); }, true},
      // After the closing screen's 4 seconds, Esc: the program's own way out. Esc again and
      // again until the program takes one.
      {"Esc on the closing screen",
       [&] {
         return focus() && left_the_board() &&
                eventually([&] { return std::system((x + "key Escape").c_str()) == 0 && current->ended(); }, 60);
       },
       false},
  };
  for (const Situation& s : situations) {
    Child game;
    current = &game;
    ASSERT_TRUE(started(game)) << s.what;
    ASSERT_TRUE(s.before()) << s.what;
    if (s.close) close_window();
    const double t = game.time_to_end(30);
    std::system((x + "mouseup 1").c_str());
    std::printf("%s: the process ended after %.3f s\n", s.what, t);
    EXPECT_GE(t, 0) << s.what;
  }
  {
    Child demo;
    ASSERT_TRUE(demo.start(DEMO, name_));
    demo.send("show 112 1");
    ASSERT_EQ(demo.line(), "shown");
    demo.send("busy");
    ASSERT_EQ(demo.line(), "busy");
    int ox, oy, n;
    ASSERT_TRUE(locate(ox, oy, n));
    close_window();
    const double t = demo.time_to_end(30);
    std::printf("window closed during a computation without platform calls: the process ended after %.3f s\n", t);
    EXPECT_GE(t, 0);
  }
}
#endif
}  // namespace
