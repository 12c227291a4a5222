// The menu column: hover animation, button regions, and which clicks act.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "ai/checkAI.h"
#include "input/mouse.h"
#include "media/bgr.h"
#include "platform/headless/headless.h"
#include "platform/uclock.h"
#include "rules/board.h"
#include "screens/images.h"
#include "screens/menu.h"
#include "screens/redraw.h"
#include "scratch.h"

namespace {
TEST(MenuHover, FramesRunForwardsThenBackwards) {
  const int64_t t0 = 1000;
  struct Case {
    int64_t dt;
    int frame;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {19, 19}, {20, 19}, {21, 18}, {38, 1}, {39, 0}, {40, 1}};
  for (const Case& c : cases) EXPECT_EQ(menuhoverframe(t0 + c.dt, t0), c.frame) << c.dt;
  // A start time a step ahead (stored later in the same step) still gives a frame in range.
  EXPECT_EQ(menuhoverframe(t0, t0 + 1), 1);
}

// Every frame is a flat sprite whose green value names it: 10 * button + frame.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_install();
    frame_.assign(640 * 480, _BGR{0, 0, 0});
    bbuffer = frame_.data();
    _BGR** sets[7] = {menu, g_new, g_load, g_save, g_deck, g_about, g_exit};
    pics_.resize(7 * 20 + 40);
    for (int b = 0; b < 7; b++)
      for (int f = 0; f < 20; f++) {
        std::vector<_BGR>& p = pics_[b * 20 + f];
        p.assign(128 * 32, _BGR{static_cast<unsigned char>(b), static_cast<unsigned char>(f), 9});
        sets[b][f] = p.data();
      }
    for (int f = 0; f < 40; f++) {
      std::vector<_BGR>& p = pics_[140 + f];
      p.assign(160 * 32, _BGR{200, static_cast<unsigned char>(f), 9});
      logo[f] = p.data();
    }
    sig_wait = 0;
  }
  void TearDown() override {
    bbuffer = nullptr;
    for (int f = 0; f < 20; f++) menu[f] = g_new[f] = g_load[f] = g_save[f] = g_deck[f] = g_about[f] = g_exit[f] = nullptr;
    for (int f = 0; f < 40; f++) logo[f] = nullptr;
    sig_wait = 0;
  }
  // The frame shown for the button whose picture starts at row `top`.
  int shown(int top) { return bbuffer[(top + 5) * 640 + 500].g; }
  int button(int top) { return bbuffer[(top + 5) * 640 + 500].b; }
  void point(int x, int y, int b) {
    mousex = static_cast<unsigned short>(x);
    mousey = static_cast<unsigned short>(y);
    mouseb = static_cast<unsigned short>(b);
  }
  std::vector<_BGR> frame_;
  std::vector<std::vector<_BGR>> pics_;
};

TEST_F(MenuTest, DrawsEveryItemAtItsPlace) {
  point(100, 100, 0);
  EXPECT_EQ(checkmenu(), 1);
  const int tops[] = {64, 128, 192, 256, 320, 384, 448};
  for (int b = 0; b < 7; b++) EXPECT_EQ(button(tops[b]), b);
  // Buttons at rest show frame 0; the logo sits at (480, 0).
  EXPECT_EQ(shown(128), 0);
  EXPECT_EQ(shown(448), 0);
  EXPECT_EQ(bbuffer[5 * 640 + 481].b, 200);
  EXPECT_EQ(bbuffer[100 * 640 + 630].g, 0);  // the rest of the column stays as it was
}

TEST_F(MenuTest, HoverRegionsIncludeTheirBounds) {
  struct Case {
    int x, y;
    int top;      // the picture row of the button concerned
    bool inside;  // animating
  };
  const Case cases[] = {
      {608, 160, 128, true},  {609, 160, 128, false}, {496, 161, 128, false}, {496, 128, 128, true},
      {495, 140, 128, false}, {500, 224, 192, true},  {500, 288, 256, true},  {500, 352, 320, true},
      {500, 416, 384, true},  {500, 416, 448, true},  {500, 430, 448, true},  {608, 479, 448, true},
  };
  for (const Case& c : cases) {
    // Start times ten steps back: an animating button shows a frame near 10, a resting one 0.
    const int64_t t = uclock() >> 16;
    global_var_n = global_var_l = global_var_s = global_var_d = global_var_a = global_var_e = t - 10;
    point(c.x, c.y, 0);
    checkmenu();
    if (c.inside) {
      EXPECT_GE(shown(c.top), 9) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(shown(c.top), 0) << c.x << "," << c.y;
    }
  }
}

TEST_F(MenuTest, ExitReturnsZeroEvenWhileThinking) {
  point(500, 430, 1);
  EXPECT_EQ(checkmenu(), 0);
  sig_wait = 1;
  EXPECT_EQ(checkmenu(), 0);
  // Both buttons held is no click.
  sig_wait = 0;
  point(500, 430, 3);
  EXPECT_EQ(checkmenu(), 1);
}

TEST_F(MenuTest, ButtonsDoNotActWhileThinking) {
  // Save while the computer thinks writes nothing; the button animates instead.
  const ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  sig_wait = 1;
  point(500, 260, 1);
  EXPECT_EQ(checkmenu(), 1);
  EXPECT_NE(access("Save.csg", F_OK), 0);
  EXPECT_EQ(button(256), 3);
  // With the computer idle the same click saves (and nothing is drawn for that button).
  sig_wait = 0;
  std::memset(board, 0, sizeof board);
  board[3][3] = 2;
  frame_.assign(640 * 480, _BGR{0, 0, 0});
  EXPECT_EQ(checkmenu(), 1);
  EXPECT_EQ(access("Save.csg", F_OK), 0);
  EXPECT_EQ(bbuffer[(256 + 5) * 640 + 500].r, 0);
  std::memset(board, 0, sizeof board);
}

// Save and load act at once, then wait until the left button is let go, so that the press does
// not act again on the next frame.
struct Releaser : HeadlessAgent {
  int polls = 0;
  void idle(vpc::Idle why) override {
    if (why != vpc::Idle::mouse_poll && why != vpc::Idle::mouse_wait) return;
    if (++polls == 5) vpc::mouse_set_buttons(0);
  }
};
Releaser releaser;
int clicked_y = 0;

int clickheld() {
  const ScratchDir dir;
  vpc::mouse_move_to(500, clicked_y);
  vpc::mouse_set_buttons(1);
  getmousestat(&mousex, &mousey, &mouseb);
  releaser.polls = 0;
  checkmenu();
  return mouseb;
}

TEST_F(MenuTest, SaveAndLoadWaitForTheRelease) {
  struct Case {
    const char* what;
    int y;
  };
  for (const Case c : {Case{"save", 260}, Case{"load", 200}}) {
    clicked_y = c.y;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(headless_run(1, argv, &releaser, clickheld), 0) << c.what << ": the button is up afterwards";
    EXPECT_GE(releaser.polls, 5) << c.what;
  }
}
}  // namespace
