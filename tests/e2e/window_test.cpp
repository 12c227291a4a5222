// The windowed game under Xvfb: a piece moved with the real pointer, a screenshot with F10 that
// matches the X screen, and the way out through Esc and the closing screen with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "xvfb.h"

namespace {
using namespace e2e;

bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }
void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// The game runs on the host's time, which a busy host stretches: a step waits until what it
// expects has happened (up to `seconds`), never for a fixed time.
bool eventually(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pause_ms(100);
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"Xvfb", "xdotool", "convert"})
      if (!have(t)) GTEST_SKIP() << t << " is not installed";
    dir_ = game_.cap();
    xvfb_ = std::make_unique<testx::VirtualX>();
    display_ = xvfb_->display();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }
  void TearDown() override {
    if (!dir_.empty()) {
      // A game still running after a failure is ended before its display goes.
      const std::string game = readtext(dir_ + "/game.pid");
      if (!game.empty() && readtext(dir_ + "/status").empty())
        std::system(("kill " + game.substr(0, game.find('\n')) + " 2>/dev/null").c_str());
    }
    xvfb_.reset();
  }
  int x(const std::string& args) {
    return std::system(("DISPLAY=" + display_ + " " + args + " >/dev/null 2>&1").c_str());
  }
  // The same, keeping standard output in `file`.
  int xout(const std::string& args, const std::string& file) {
    return std::system(("DISPLAY=" + display_ + " " + args + " >" + shellquote(file) + " 2>/dev/null").c_str());
  }
  // Starts the game in its run directory, one window pixel per frame pixel; returns the
  // window's id once the game screen is up. An F10 typed during the intro and the credits waits
  // in the keyboard buffer (the pointer over the window gives it the keys) until the game
  // screen's first frame reads it, so its screenshot, check0.bmp, says the screen is there.
  std::string start_game() {
    const std::string wid = launch();
    if (wid.empty() || x("xdotool mousemove --window " + wid + " 600 460") != 0) return "";
    shots_ = 0;
    return screenshot().valid() ? wid : std::string();
  }
  // Starts the game without waiting for the intro: the id of its first window named "Checkers".
  std::string launch() {
    const std::string start = "cd " + shellquote(game_.run()) + " && (DISPLAY=" + display_ + " VPC_SCALE=1 " +
                              shellquote(bin("checkers")) + " >" + shellquote(dir_ + "/out") + " 2>&1 & echo $! >" +
                              shellquote(dir_ + "/game.pid") + "; wait $!; echo $? >" + shellquote(dir_ + "/status") + ") &";
    // A game that has just ended may still have its window until the X server has taken the
    // closed connection in; searching then would find it, or fail on it as it goes.
    if (!eventually([&] { return x("xdotool search --name '^Checkers$'") != 0; }, 20)) return "";
    if (std::system(start.c_str()) != 0) return "";
    // A search fails outright when a window it looks at goes away meanwhile (the game's own
    // windows come and go as it starts): it is tried again until one is there.
    std::string wid;
    eventually([&] {
      if (xout("xdotool search --name '^Checkers$'", dir_ + "/wid") != 0) return false;
      wid = readtext(dir_ + "/wid");
      return !wid.empty();
    }, 20);
    return wid.substr(0, wid.find('\n'));
  }
  // The screen's frame as F10 saves it, under the next free screenshot number.
  Picture screenshot() {
    x("xdotool key F10");
    const std::string shot = game_.run("check" + std::to_string(shots_) + ".bmp");
    const std::string ppm = dir_ + "/shot" + std::to_string(shots_++) + ".ppm";
    if (!eventually([&] { return readbytes(shot).size() == 921654u; })) return Picture{};
    if (std::system(("convert " + shellquote(shot) + " " + shellquote(ppm)).c_str()) != 0) return Picture{};
    return readppm(ppm);
  }
  // The game reads a button change at a later poll than a key typed after it may be read, and a
  // busy host stretches a frame over many of the host's events: screenshots until one shows
  // what `shown` looks for, a dozen at most. Returns the last one.
  Picture screenshot_until(const std::function<bool(const Picture&)>& shown) {
    Picture p;
    for (int tries = 0; tries < 12; ++tries) {
      p = screenshot();
      if (!p.valid() || shown(p)) break;
    }
    return p;
  }
  // What the window shows now, read from the X server (not from the game).
  Picture window_picture(const std::string& wid) {
    const std::string ppm = dir_ + "/window.ppm";
    std::remove(ppm.c_str());
    if (x("import -window " + wid + " -depth 8 " + shellquote(ppm)) != 0) return Picture{};
    return readppm(ppm);
  }
  int shots_ = 0;
  std::string window_;  // the window id
  Game game_;
  std::unique_ptr<testx::VirtualX> xvfb_;
  std::string dir_, display_;
};

TEST_F(WindowTest, MoveScreenshotAndLeave) {
  // 1. The game in its run directory, one window pixel per frame pixel.
  const std::string status = dir_ + "/status";
  const std::string wid = launch();
  ASSERT_FALSE(wid.empty()) << "no game window; status " << readtext(status) << ", output:\n" << readtext(dir_ + "/out");
  // 2. Past the intro and the credits (2 s each): an F10 typed meanwhile (with the pointer over
  //    the window, which has the keys then) waits in the keyboard buffer until the game's first
  //    frames read it.
  const std::string w = "xdotool mousemove --window " + wid + " ";
  ASSERT_EQ(x(w + "330 90"), 0);
  // F10, and the wait for its screenshot: each one is taken in a later frame than the one before.
  int shots = 0;
  auto screenshot = [&] {
    x("xdotool key F10");
    const std::string file = game_.run("check" + std::to_string(shots++) + ".bmp");
    return eventually([&] { return readbytes(file).size() == 921654u; }) ? file : std::string();
  };
  ASSERT_FALSE(screenshot().empty()) << "the game screen never came up";
  // 3. Drag the white man of (5, 1) to (4, 2), holding the button as a hand does. The pointer is
  //    brought to the man again first: on a busy host the game's mouse reset can come after the
  //    move above and put the driver's pointer back in the middle, where a hand would see the
  //    cursor and move it.
  ASSERT_EQ(x(w + "331 91"), 0);
  ASSERT_EQ(x(w + "330 90"), 0);
  pause_ms(300);
  x("xdotool mousedown 1");
  pause_ms(300);
  x(w + "300 120");
  pause_ms(200);
  x(w + "270 150");
  pause_ms(300);
  x("xdotool mouseup 1");
  // 4. F10: the screenshot is the frame, and the X screen shows the same board. The game sees
  //    the release at a later poll than the key that follows it may be read (a busy host can
  //    stretch a frame to many of the host's events), and the computer answers in a frame whose
  //    picture was drawn before the answer: screenshots until one shows the man on (4, 2), a
  //    dozen at most.
  auto man_on_4_2 = [&](const std::string& bmp) {
    const std::string ppm = dir_ + "/probe.ppm";
    if (std::system(("convert " + shellquote(bmp) + " " + shellquote(ppm)).c_str()) != 0) return false;
    const Picture p = readppm(ppm);
    if (!p.valid()) return false;
    const unsigned char* m = p.at(4 * 60 + 15, 2 * 60 + 30);
    return m[0] + m[1] + m[2] > 3 * 150;
  };
  std::string shot;
  for (int tries = 0; tries < 12; ++tries) {
    shot = screenshot();
    ASSERT_FALSE(shot.empty()) << "no screenshot after the move";
    if (tries >= 2 && man_on_4_2(shot)) break;
  }
  const std::string geometry = dir_ + "/geometry";
  xout("xdotool getwindowgeometry --shell " + wid, geometry);
  const std::string g = readtext(geometry);
  auto field = [&](const char* k) {
    const size_t at = g.find(std::string(k) + "=");
    return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(k) + 1);
  };
  const int wx = field("X"), wy = field("Y");
  ASSERT_GE(wx, 0);
  // The board part of both as PPM (the menu animates between the two), once the window has
  // presented the frame of the screenshot.
  ASSERT_EQ(std::system(("convert " + shellquote(shot) + " -crop 480x480+0+0 +repage " + shellquote(dir_ + "/shot-board.ppm")).c_str()), 0);
  const Picture frame = readppm(dir_ + "/shot-board.ppm");
  ASSERT_TRUE(frame.valid());
  Picture screen;
  eventually([&] {
    if (x("import -window root " + shellquote(dir_ + "/screen.png")) != 0) return false;
    if (std::system(("convert " + shellquote(dir_ + "/screen.png") + " -crop 480x480+" + std::to_string(wx) + "+" +
                     std::to_string(wy) + " +repage " + shellquote(dir_ + "/screen-board.ppm"))
                        .c_str()) != 0)
      return false;
    screen = readppm(dir_ + "/screen-board.ppm");
    return screen.valid() && screen.rgb == frame.rgb;
  }, 20);
  ASSERT_TRUE(screen.valid());
  EXPECT_EQ(screen.rgb, frame.rgb);
  // The man now stands on (4, 2); its old square (5, 1) is empty marble.
  const unsigned char* moved = frame.at(4 * 60 + 15, 2 * 60 + 30);
  const unsigned char* left = frame.at(5 * 60 + 30, 1 * 60 + 30);
  EXPECT_GT(moved[0] + moved[1] + moved[2], 3 * 150);
  EXPECT_NE(std::vector<unsigned char>(moved, moved + 3), std::vector<unsigned char>(left, left + 3));

  // 5. Esc, the closing screen's 4 seconds, then held clicks in its marked area until it ends
  //    (one that comes before the 4 seconds are over does nothing, and the screen puts the
  //    pointer in the middle when they are).
  x("xdotool key Escape");
  pause_ms(4000);
  EXPECT_TRUE(readtext(status).empty()) << "ended before the click";
  std::string st;
  eventually([&] {
    x(w + "200 350");
    pause_ms(100);
    x("xdotool mousedown 1");
    pause_ms(300);
    x("xdotool mouseup 1");
    for (int i = 0; i < 10 && st.empty(); i++) {
      pause_ms(100);
      st = readtext(status);
    }
    return !st.empty();
  });
  EXPECT_EQ(st, "0\n") << readtext(dir_ + "/out");
}

// A man of (x, y) on a frame: bright (white) in the middle of its square.
bool white_man(const Picture& frame, int x, int y) {
  const unsigned char* p = frame.at(x * 60 + 30, y * 60 + 30);
  return p[0] + p[1] + p[2] > 3 * 150;
}

TEST_F(WindowTest, ADropLandsWhereTheButtonWentUpAndATapIsSeen) {
  const std::string wid = start_game();
  ASSERT_FALSE(wid.empty());
  const std::string w = "xdotool mousemove --window " + wid + " ";
  // 1. The man of (5, 1) dragged to (4, 0), released there and at once moved on to (4, 2): it
  //    lands on (4, 0).
  ASSERT_EQ(x(w + "330 90"), 0);
  pause_ms(300);
  x("xdotool mousedown 1");
  // A starved game could read the press only after the pointer had gone on: the pointer moves
  // to the corner of the square, and the drag goes on once the window shows the man lifted
  // (following the pointer, so the square's middle is empty).
  ASSERT_EQ(x(w + "300 120"), 0);
  const bool lifted = eventually([&] {
    const Picture now = window_picture(wid);
    return now.valid() && !white_man(now, 5, 1);
  }, 30);
  ASSERT_TRUE(lifted) << "the press on the man was not seen";
  x(w + "270 30");
  pause_ms(300);
  ASSERT_EQ(x("xdotool mouseup 1 mousemove --window " + wid + " 270 150"), 0);
  const Picture after = screenshot_until(
      // A man held over (4, 2) is drawn there until the drop is read.
      [](const Picture& p) { return white_man(p, 4, 0) && !white_man(p, 4, 2); });
  ASSERT_TRUE(after.valid());
  EXPECT_TRUE(white_man(after, 4, 0)) << "dropped where the button went up";
  EXPECT_FALSE(white_man(after, 4, 2));
  EXPECT_FALSE(white_man(after, 5, 1));
  // 2. A tap (press and release in one go) on new game opens the new-game screen; the depth
  //    bar's gradient is drawn where the board was.
  ASSERT_EQ(x(w + "550 140 click 1"), 0);
  auto depth_bar = [](const Picture& p) { return p.at(320, 150)[1] == 255 && p.at(320, 150)[2] == 0; };
  const Picture opened = screenshot_until(depth_bar);
  ASSERT_TRUE(opened.valid());
  const unsigned char* bar = opened.at(320, 150);
  EXPECT_EQ(bar[1], 255) << "the new-game screen's depth bar";
  EXPECT_EQ(bar[2], 0);
}
TEST_F(WindowTest, TheConfigurationBoxAnswersAnyKeyOrItsButton) {
  // Started from a desktop (no terminal) without checkers.cfg: the game's text is shown in a box
  // and the program ends with status 1 once the box is answered, by a key or by its OK button.
  std::remove(game_.run("checkers.cfg").c_str());
  const struct {
    const char* how;
    bool click;
  } answers[] = {{"key a", false}, {"OK button", true}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.how);
    std::remove((dir_ + "/status").c_str());
    const std::string wid = launch();
    ASSERT_FALSE(wid.empty()) << "no box";
    pause_ms(500);
    EXPECT_TRUE(readtext(dir_ + "/status").empty()) << "the box waits for an answer";
    if (a.click) {
      // The button is centred 16 pixels above the bottom edge of the box.
      ASSERT_EQ(xout("xdotool getwindowgeometry --shell " + wid, dir_ + "/geometry"), 0);
      const std::string g = readtext(dir_ + "/geometry");
      auto field = [&](const char* name) {
        const size_t at = g.find(std::string(name) + "=");
        return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(name) + 1);
      };
      const int width = field("WIDTH"), height = field("HEIGHT");
      ASSERT_GT(height, 40);
      ASSERT_EQ(x("xdotool mousemove --window " + wid + " " + std::to_string(width / 2) + " " +
                  std::to_string(height - 28) + " click 1"),
                0);
    } else {
      ASSERT_EQ(x("xdotool key a"), 0);
    }
    ASSERT_TRUE(eventually([&] { return !readtext(dir_ + "/status").empty(); }, 20)) << "the box was not answered";
    EXPECT_EQ(readtext(dir_ + "/status"), "1\n");
    EXPECT_NE(readtext(dir_ + "/out").find("You have to configure first to run this game"), std::string::npos);
  }
}
// Without any display (no X, no reachable Wayland) the game says so in one line, its own: no
// library's remark comes before it.
TEST_F(WindowTest, WithoutADisplayOneLineSaysSo) {
  const Result r = run_command("cd " + shellquote(game_.run()) +
                               " && env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR"
                               " -u SDL_VIDEODRIVER " + shellquote(bin("checkers")) + " </dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("checkers: no display: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST_F(WindowTest, TheWindowCarriesTheInstalledIconsArt) {
  // The window's own icon (_NET_WM_ICON), so the task bar shows it without a desktop entry:
  // pixel for pixel the 64 x 64 icon checkers-assets installs.
  if (!have("xprop")) GTEST_SKIP() << "xprop is not installed";
  ASSERT_EQ(std::system((shellquote(bin("checkers-assets")) + " icons " + shellquote(dir_ + "/icons")).c_str()), 0);
  ASSERT_EQ(std::system(("convert " + shellquote(dir_ + "/icons/hicolor/64x64/apps/checkers.png") + " rgba:" +
                         shellquote(dir_ + "/icon.rgba")).c_str()),
            0);
  const Bytes want = readbytes(dir_ + "/icon.rgba");
  ASSERT_EQ(want.size(), 64u * 64u * 4u);

  const std::string wid = launch();
  ASSERT_FALSE(wid.empty()) << "no window";
  std::vector<unsigned long> got;
  ASSERT_TRUE(eventually([&] {
    if (xout("xprop -id " + wid + " -notype -f _NET_WM_ICON 32c _NET_WM_ICON", dir_ + "/icon.txt") != 0) return false;
    const std::string text = readtext(dir_ + "/icon.txt");
    const size_t eq = text.find('=');
    got.clear();
    for (const char* p = eq == std::string::npos ? "" : text.c_str() + eq + 1; *p;) {
      char* end;
      const unsigned long v = std::strtoul(p, &end, 10);
      if (end == p) {
        p++;
        continue;
      }
      got.push_back(v);
      p = end;
    }
    return got.size() >= 2;
  }, 20)) << "the window has no icon of its own";
  ASSERT_EQ(got.size(), 2u + 64u * 64u);
  EXPECT_EQ(got[0], 64u);
  EXPECT_EQ(got[1], 64u);
  int differ = 0;
  for (size_t i = 0; i < 64u * 64u; i++) {
    const unsigned char* px = &want[4 * i];
    const unsigned long argb = (unsigned long)px[3] << 24 | px[0] << 16 | px[1] << 8 | px[2];
    if (got[2 + i] != argb && differ++ < 5) ADD_FAILURE() << "icon pixel " << i % 64 << "," << i / 64;
  }
  EXPECT_EQ(differ, 0) << "pixels unlike the installed icon";
}
}  // namespace
