// The virtual PC's mouse driver, keyboard buffer, console and itoa.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "freshpc.h"
#include "platform/conio.h"
#include "platform/dpmi.h"
#include "platform/itoa.h"
#include "platform/vpc.h"

namespace {

class Input : public FreshPc {};

__dpmi_regs mouse(uint16_t ax, int cx = 0, int dx = 0) {
  __dpmi_regs r{};
  r.x.ax = ax;
  r.x.cx = uint16_t(cx);
  r.x.dx = uint16_t(dx);
  __dpmi_int(0x33, &r);
  return r;
}

TEST_F(Input, ResetAnswersPresentAndRestoresTheWholeScreen) {
  mouse(7, 10, 20);
  mouse(8, 30, 40);
  const __dpmi_regs r = mouse(0);
  EXPECT_EQ(r.x.ax, 0xFFFF);
  const vpc::MouseState m = vpc::mouse_state();
  EXPECT_EQ(m.xmin, 0);
  EXPECT_EQ(m.xmax, 639);
  EXPECT_EQ(m.ymax, 479);
  EXPECT_EQ(m.visible, -1);
  EXPECT_EQ(mouse(3).x.cx, 320);
  EXPECT_EQ(mouse(3).x.dx, 240);
}

TEST_F(Input, PositionIsClampedToTheRanges) {
  mouse(0);
  mouse(7, 0, 607);
  mouse(8, 0, 447);
  struct Case {
    int x, y, want_x, want_y;
  } cases[] = {{240, 240, 240, 240}, {700, 500, 607, 447}, {-5, -9, 0, 0}, {607, 447, 607, 447},
               {608, 448, 607, 447}};
  for (const Case& c : cases) {
    vpc::mouse_move_to(c.x, c.y);  // the pointing device
    __dpmi_regs r = mouse(3);
    EXPECT_EQ(r.x.cx, c.want_x) << c.x;
    EXPECT_EQ(r.x.dx, c.want_y) << c.y;
    mouse(4, c.x, c.y);  // function 4
    r = mouse(3);
    EXPECT_EQ(r.x.cx, c.want_x) << c.x;
    EXPECT_EQ(r.x.dx, c.want_y) << c.y;
  }
}

TEST_F(Input, NarrowingARangeMovesThePointerIntoIt) {
  mouse(4, 600, 400);
  mouse(7, 100, 200);  // the drag of a piece narrows the ranges
  mouse(8, 300, 250);  // given the wrong way round: taken as 250..300
  const vpc::MouseState m = vpc::mouse_state();
  EXPECT_EQ(m.x, 200);
  EXPECT_EQ(m.y, 300);
  EXPECT_EQ(m.ymin, 250);
  EXPECT_EQ(m.ymax, 300);
}

TEST_F(Input, ButtonsShowAndHide) {
  vpc::mouse_set_buttons(3);
  EXPECT_EQ(mouse(3).x.bx, 3);
  vpc::mouse_set_buttons(0);
  EXPECT_EQ(mouse(3).x.bx, 0);
  mouse(1);
  EXPECT_EQ(vpc::mouse_state().visible, 0);
  mouse(1);
  EXPECT_EQ(vpc::mouse_state().visible, 0);  // showing twice does not need hiding twice
  mouse(2);
  mouse(2);
  EXPECT_EQ(vpc::mouse_state().visible, -2);
}

TEST_F(Input, ExtendedKeysGiveZeroThenTheirScanCode) {
  EXPECT_EQ(kbhit(), 0);
  vpc::key_push_extended(68);  // F10
  vpc::key_push('x');
  vpc::key_push(27);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_NE(kbhit(), 0) << "the scan code still waits";
  EXPECT_EQ(getch(), 68);
  EXPECT_EQ(getch(), 'x');
  EXPECT_EQ(getch(), 27);
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(Input, FullKeyBufferDropsKeys) {
  for (int i = 0; i < 20; ++i) vpc::key_push(uint8_t('a' + i));
  EXPECT_EQ(vpc::keys_waiting(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(getch(), 'a' + i);
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(Input, GetchWaitsForAKey) {
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vpc::key_push('k');
  });
  EXPECT_EQ(getch(), 'k');
  typist.join();
}

TEST_F(Input, ConsoleKeepsWhatWasPrintedSinceTheModeSwitch) {
  textmode(3);
  cprintf("%s %d", "\n\n\r  Press", 7);
  EXPECT_EQ(vpc::console_text(), "\n\n\r  Press 7");
  EXPECT_EQ(vpc::video_state().kind, vpc::VideoKind::text);
  std::string big(700, 'z');
  EXPECT_EQ(cprintf("%s", big.c_str()), 700);
  EXPECT_EQ(vpc::console_text().size(), 700u + 12u);
  clrscr();
  EXPECT_EQ(vpc::console_text(), "");
}

TEST(Itoa, ConvertsInEveryBase) {
  struct Case {
    int value, radix;
    const char* text;
  } cases[] = {{0, 10, "0"},        {7, 10, "7"},          {123, 10, "123"},
               {-45, 10, "-45"},    {2147483647, 10, "2147483647"},
               {-2147483647 - 1, 10, "-2147483648"},       {255, 16, "ff"},
               {5, 2, "101"},       {-1, 16, "ffffffff"},  {35, 36, "z"}};
  for (const Case& c : cases) {
    char buf[40];
    EXPECT_STREQ(itoa(c.value, buf, c.radix), c.text) << c.value << " base " << c.radix;
  }
  char buf[4] = "abc";
  EXPECT_STREQ(itoa(5, buf, 1), "");
}

}  // namespace
