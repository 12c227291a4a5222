// The virtual PC's mouse driver, keyboard buffer, console and itoa.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <thread>

#include "freshpc.h"
#include "platform/conio.h"
#include "platform/dpmi.h"
#include "platform/itoa.h"
#include "platform/ports.h"
#include "platform/uclock.h"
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

// What happens between two polls, as a string: "m X Y" the device moves, "b N" it sets the
// buttons, "mouse F CX DX" the game calls the driver, "f N" the game presents N frames after a
// retrace wait each, "u MS" it waits MS milliseconds on the clock (a timed pause), "k MS" it
// waits that long for a key, "mode M" sets the video mode (0x13, or a VBE mode number).
struct Poll {
  int buttons, x, y;
};
struct Latch {
  const char* what;
  std::vector<std::string> between;  // before each poll
  std::vector<Poll> polls;
};

// One frame's wait for the retrace, as the game's presentation waits: the end of the present
// retrace, then the start of the next.
void retrace() {
  while (inportb(0x3DA) & 8) {
  }
  while (!(inportb(0x3DA) & 8)) {
  }
}

void run_actions(const std::string& actions) {
  for (size_t at = 0; at < actions.size();) {
    size_t end = actions.find(';', at);
    if (end == std::string::npos) end = actions.size();
    const std::string a = actions.substr(at, end - at);
    int p = 0, q = 0, r = 0;
    if (std::sscanf(a.c_str(), " m %d %d", &p, &q) == 2) {
      vpc::mouse_move_to(p, q);
    } else if (std::sscanf(a.c_str(), " b %d", &p) == 1) {
      vpc::mouse_set_buttons(p);
    } else if (std::sscanf(a.c_str(), " mouse %d %d %d", &p, &q, &r) >= 1) {
      mouse(uint16_t(p), q, r);
    } else if (std::sscanf(a.c_str(), " f %d", &p) == 1) {
      for (int i = 0; i < p; ++i) retrace();
    } else if (std::sscanf(a.c_str(), " u %d", &p) == 1) {
      const uclock_t until = uclock() + uclock_t(p) * vpc::kTicksPerSecond / 1000;
      while (uclock() < until) {
      }
    } else if (std::sscanf(a.c_str(), " k %d", &p) == 1) {
      const int64_t until = vpc::now() + int64_t(p) * vpc::kTicksPerSecond / 1000;
      while (vpc::now() < until) kbhit();
    } else if (std::sscanf(a.c_str(), " mode %i", &p) == 1) {
      if (p == 0x13) set_mode(0x0013);
      else set_mode(0x4F02, uint16_t(0x4000 | p));
    } else {
      ADD_FAILURE() << "unknown action '" << a << "'";
    }
    at = end + 1;
  }
}

// Each button change the game could have seen is reported once, where it happened; one it
// could not have seen (it waited too long since without polling) is not, and the poll gives
// the buttons as they are. The cases that a frame loop meets (taps, drops, presses of two
// buttons) and the waits of the game that poll nothing (the closing screen's 4 seconds, the
// pauses of the intro, the placement animation).
TEST_F(Input, ButtonChangesAreReportedOnceWhereTheyHappenedUnlessTheGameWasWaiting) {
  const Latch cases[] = {
      {"a tap of the left button", {"m 10 20; b 1; b 0", "f 1", "f 1"}, {{1, 10, 20}, {0, 10, 20}, {0, 10, 20}}},
      {"a tap of the right button", {"b 2; b 0", "f 1"}, {{2, 320, 240}, {0, 320, 240}}},
      {"a tap in the middle of a frame", {"", "f 1; b 1; b 0; f 1", "f 1", "f 1"},
       {{0, 320, 240}, {1, 320, 240}, {0, 320, 240}, {0, 320, 240}}},
      {"a release followed at once by a move",
       {"m 240 30; b 1", "f 1; b 0; m 240 150", "f 1"},
       {{1, 240, 30}, {0, 240, 30}, {0, 240, 150}}},
      {"a press followed at once by a move", {"m 5 5; b 1; m 50 60", "f 1"}, {{1, 5, 5}, {1, 50, 60}}},
      {"a release and a new press", {"b 1", "b 0; m 7 8; b 1", "", "b 0"},
       {{1, 320, 240}, {0, 320, 240}, {1, 7, 8}, {0, 7, 8}}},
      {"both buttons tapped one after the other", {"b 1; b 0; b 2; b 0", "", "", ""},
       {{1, 320, 240}, {0, 320, 240}, {2, 320, 240}, {0, 320, 240}}},
      {"a held button", {"b 1", "", "m 1 2", "b 0"}, {{1, 320, 240}, {1, 320, 240}, {1, 1, 2}, {0, 1, 2}}},
      {"a press where the ranges now forbid", {"m 630 470; b 1; b 0; m 5 5", "mouse 7 0 607", ""},
       {{1, 630, 470}, {0, 607, 470}, {0, 5, 5}}},
      // Two buttons pressed before one poll read as both, whichever came first.
      {"left, then right", {"m 520 270; b 1; m 521 271; b 3", "f 1"}, {{3, 520, 270}, {3, 521, 271}}},
      {"right, then left", {"b 2; b 3", "f 1"}, {{3, 320, 240}, {3, 320, 240}}},
      {"left, right, middle", {"b 1; b 3; b 7", "f 1; b 0"}, {{7, 320, 240}, {0, 320, 240}}},
      {"both, then one let go", {"b 1; b 3; b 2", "f 1", "f 1"}, {{3, 320, 240}, {2, 320, 240}, {2, 320, 240}}},
      {"a second press after a reported one", {"b 1", "f 1; b 3", "f 1"}, {{1, 320, 240}, {3, 320, 240}, {3, 320, 240}}},
      {"a tap, then the other button", {"b 1; b 0; b 2", "f 1", "f 1"}, {{1, 320, 240}, {0, 320, 240}, {2, 320, 240}}},
      // Waits that poll nothing.
      {"a tap in the closing screen's wait, then the pointer put in the middle",
       {"m 200 350", "u 2000; m 100 300; b 1; b 0; u 2000; mouse 4 320 240", "f 1"},
       {{0, 200, 350}, {0, 320, 240}, {0, 320, 240}}},
      {"a tap on new game in a pause of the intro",
       {"mouse 0; u 1000; m 520 140; b 1; b 0; u 1000", "f 1"}, {{0, 520, 140}, {0, 520, 140}}},
      {"a tap on new game in the placement animation",
       {"m 300 300", "f 20; m 520 140; b 1; b 0; f 40", "f 1"}, {{0, 300, 300}, {0, 520, 140}, {0, 520, 140}}},
      {"a press held through a pause", {"u 500; m 30 40; b 1; u 500", "f 1"}, {{1, 30, 40}, {1, 30, 40}}},
      {"a release in a pause", {"b 1", "f 1; m 50 50; b 0; m 60 60; u 500"}, {{1, 320, 240}, {0, 60, 60}}},
      {"a tap at the end of a pause", {"u 1000; m 9 9; b 1; b 0; f 1", "f 1"}, {{1, 9, 9}, {0, 9, 9}}},
      {"a tap in a wait for a key", {"b 1; b 0; k 500", "f 1"}, {{0, 320, 240}, {0, 320, 240}}},
      {"a tap in the placement animation's last frame", {"", "f 20; b 1; b 0; f 1", "f 1"},
       {{0, 320, 240}, {1, 320, 240}, {0, 320, 240}}},
      // Two frames of the mode in force: 60 Hz in the VBE modes, 70 Hz in text mode and 13h.
      {"30 ms of waiting at 60 Hz", {"mode 0x112; b 1; b 0; u 30", "f 1"}, {{1, 320, 240}, {0, 320, 240}}},
      {"30 ms of waiting at 70 Hz", {"mode 0x13; b 1; b 0; u 30", "f 1"}, {{0, 320, 240}, {0, 320, 240}}},
      {"a change the pointer was put away from", {"m 10 10; b 1; mouse 4 400 400", "b 0", ""},
       {{1, 400, 400}, {0, 400, 400}, {0, 400, 400}}},
  };
  for (const Latch& c : cases) {
    vpc::reset();
    ASSERT_EQ(c.between.size(), c.polls.size()) << c.what;
    for (size_t i = 0; i < c.polls.size(); ++i) {
      run_actions(c.between[i]);
      const __dpmi_regs got = mouse(3);
      EXPECT_EQ(got.x.bx, c.polls[i].buttons) << c.what << ", poll " << i;
      EXPECT_EQ(got.x.cx, c.polls[i].x) << c.what << ", poll " << i;
      EXPECT_EQ(got.x.dx, c.polls[i].y) << c.what << ", poll " << i;
    }
  }
  // A reset forgets changes no poll has seen; the buttons held stay down.
  vpc::reset();
  vpc::mouse_set_buttons(1);
  vpc::mouse_set_buttons(0);
  vpc::mouse_set_buttons(2);
  mouse(0);
  EXPECT_EQ(mouse(3).x.bx, 2);
}

// A wait for a key through getch counts as waiting too (the intro's pauses when they wait for
// a key): on the host's clock, a key that comes a tenth of a second after a tap leaves the tap
// too old to report.
TEST_F(Input, ATapBeforeAWaitForAKeyIsNotReported) {
  vpc::set_clock(vpc::ClockKind::real);
  vpc::reset();
  vpc::mouse_set_buttons(1);
  vpc::mouse_set_buttons(0);
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vpc::key_push('k');
    vpc::key_notify();
  });
  EXPECT_EQ(getch(), 'k');
  typist.join();
  EXPECT_EQ(mouse(3).x.bx, 0);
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
