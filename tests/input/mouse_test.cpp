// The mouse module over the virtual PC's driver: polls, ranges, position, and the drawn cursor.
#include "input/mouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/conio.h"
#include "platform/headless/headless.h"
#include "platform/vpc.h"

namespace {

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool installed = false;
    if (!installed) {
      headless_install();
      installed = true;
    }
    vpc::reset();
    initmouse();
    frame.assign(640 * 480, _BGR{10, 20, 30});
    bbuffer = frame.data();
  }
  void TearDown() override { bbuffer = nullptr; }
  std::vector<_BGR> frame;
};

TEST_F(Mouse, ResetReportsADriver) { EXPECT_EQ(65535, initmouse()); }

TEST_F(Mouse, PollReadsPositionAndButtons) {
  vpc::mouse_move_to(123, 45);
  vpc::mouse_set_buttons(3);
  unsigned short x = 0, y = 0, b = 0;
  getmousestat(&x, &y, &b);
  EXPECT_EQ(123, x);
  EXPECT_EQ(45, y);
  EXPECT_EQ(3, b);
  EXPECT_EQ(123, getmousex());
  EXPECT_EQ(45, getmousey());
  EXPECT_EQ(3, getbutton());
  vpc::mouse_set_buttons(4);
  EXPECT_EQ(4, getbutton());
}

TEST_F(Mouse, RangesClampThePointer) {
  mousespace(0, 0, 607, 447);
  const struct { int x, y, wx, wy; } cases[] = {
      {700, 500, 607, 447}, {-5, -9, 0, 0}, {607, 447, 607, 447}, {300, 600, 300, 447}};
  for (auto c : cases) {
    vpc::mouse_move_to(c.x, c.y);
    EXPECT_EQ(c.wx, getmousex()) << c.x;
    EXPECT_EQ(c.wy, getmousey()) << c.y;
  }
  // The move input narrows the range to the board and restores it.
  mousehspace(100, 200);
  mousevspace(50, 60);
  vpc::mouse_move_to(0, 479);
  EXPECT_EQ(100, getmousex());
  EXPECT_EQ(60, getmousey());
  vpc::MouseState m = vpc::mouse_state();
  EXPECT_EQ(100, m.xmin);
  EXPECT_EQ(200, m.xmax);
  EXPECT_EQ(50, m.ymin);
  EXPECT_EQ(60, m.ymax);
  setmousepos(150, 55);
  EXPECT_EQ(150, getmousex());
  EXPECT_EQ(55, getmousey());
}

TEST_F(Mouse, ShowAndHideCountTheDriversPointer) {
  const int before = vpc::mouse_state().visible;
  showmouseptr();
  EXPECT_EQ(before + 1, vpc::mouse_state().visible);
  hidemouseptr();
  EXPECT_EQ(before, vpc::mouse_state().visible);
}

TEST_F(Mouse, CursorIsBlendedAtThePolledPosition) {
  // Column j, row i of the cursor: colour (j, i, 200), mask 0 on the top-left pixel, 255
  // (transparent) on row 1, 128 elsewhere.
  for (int j = 0; j < 32; j++)
    for (int i = 0; i < 32; i++) {
      mousecur[j][i] = {(unsigned char)j, (unsigned char)i, 200};
      mousemas[j][i] = i == 1 ? 255 : 128;
    }
  mousemas[0][0] = 0;
  mousespace(0, 0, 607, 447);
  vpc::mouse_move_to(607, 447);
  vpc::mouse_set_buttons(1);
  showmouse();
  EXPECT_EQ(607, mousex);
  EXPECT_EQ(447, mousey);
  EXPECT_EQ(1, mouseb);
  auto at = [&](int x, int y) { return frame[y * 640 + x]; };
  // Mask 0: the cursor colour one step darker where it is not 0.
  EXPECT_EQ(0, at(607, 447).b);
  EXPECT_EQ(0, at(607, 447).g);
  EXPECT_EQ(199, at(607, 447).r);
  // Row 1 transparent.
  EXPECT_EQ(10, at(610, 448).b);
  EXPECT_EQ(30, at(610, 448).r);
  // The bottom-right pixel, column 31, row 31, lands on (638, 478).
  _BGR p = at(638, 478);
  EXPECT_EQ((10 * 128 + 31 * 127) / 256, p.b);
  EXPECT_EQ((20 * 128 + 31 * 127) / 256, p.g);
  EXPECT_EQ((30 * 128 + 200 * 127) / 256, p.r);
  EXPECT_EQ(10, at(639, 478).b) << "nothing right of the cursor";
  EXPECT_EQ(10, at(638, 479).b) << "nothing below the cursor";
  EXPECT_EQ(10, at(606, 447).b) << "nothing left of the hot spot";
}

TEST_F(Mouse, BusyCursorUsesItsOwnImages) {
  for (int j = 0; j < 32; j++)
    for (int i = 0; i < 32; i++) {
      mousecur[j][i] = {255, 255, 255};
      mousemas[j][i] = 0;
      mousecurW[j][i] = {0, 0, 100};
      mousemasW[j][i] = j < 16 ? 0 : 255;
    }
  vpc::mouse_move_to(100, 100);
  showmouseW();
  EXPECT_EQ(99, frame[100 * 640 + 100].r);
  EXPECT_EQ(0, frame[100 * 640 + 100].b);
  EXPECT_EQ(30, frame[100 * 640 + 116].r) << "mask 255 in the right half";
}

TEST_F(Mouse, CursorNeverWritesOutsideTheBuffer) {
  for (int j = 0; j < 32; j++)
    for (int i = 0; i < 32; i++) {
      mousecur[j][i] = {0, 0, 0};
      mousemas[j][i] = 0;
    }
  // A range wider than the game ever sets: the cursor is cut at the buffer's edge.
  mousespace(0, 0, 639, 479);
  vpc::mouse_move_to(639, 479);
  showmouse();
  EXPECT_EQ(639, mousex);
  EXPECT_EQ(0, frame[479 * 640 + 639].b);
}

TEST(Keys, ExtendedKeysArriveAsZeroThenTheScanCode) {
  headless_install();
  vpc::reset();
  vpc::key_push_extended(68);
  vpc::key_push('x');
  ASSERT_TRUE(kbhit());
  EXPECT_EQ(0, getch());
  EXPECT_EQ(68, getch());
  EXPECT_EQ('x', getch());
  EXPECT_FALSE(kbhit());
}

// The release wait polls until the left button is let go, and not at all when it is not held.
struct Releaser : HeadlessAgent {
  int polls = 0, releaseafter = 0;
  void idle(vpc::Idle why) override {
    if (why != vpc::Idle::mouse_poll && why != vpc::Idle::mouse_wait) return;
    if (++polls == releaseafter) vpc::mouse_set_buttons(0);
  }
};
Releaser releaser;
int released_as = -1;

int waitwithbuttonheld() {
  vpc::mouse_set_buttons(1);
  getmousestat(&mousex, &mousey, &mouseb);
  releaser.polls = 0;
  releasewait();
  released_as = mouseb;
  return 0;
}

TEST(ReleaseWait, PollsUntilTheLeftButtonIsReleased) {
  releaser.releaseafter = 5;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  ASSERT_EQ(headless_run(1, argv, &releaser, waitwithbuttonheld), 0);
  EXPECT_EQ(released_as, 0);
  EXPECT_GE(releaser.polls, 5);
}

TEST(ReleaseWait, OtherButtonsDoNotHold) {
  headless_install();
  vpc::reset();
  vpc::mouse_set_buttons(2);
  getmousestat(&mousex, &mousey, &mouseb);  // the frame's poll sees the right button
  ASSERT_EQ(mouseb, 2);
  releasewait();
  EXPECT_EQ(mouseb, 2);
  vpc::mouse_set_buttons(0);
  mouseb = 1;  // left as of the last poll, but already released
  releasewait();
  EXPECT_EQ(mouseb, 0);
}
}  // namespace
