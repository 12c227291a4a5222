// The thinking redraw: every second tick draws, the menu is held inert, and the timer vector is
// exactly restored however often the computer moves.
#include <gtest/gtest.h>

#include <vector>

#include "ai/checkAI.h"
#include "media/bgr.h"
#include "platform/go32.h"
#include "platform/headless/headless.h"
#include "screens/redraw.h"
#include "video/config.h"

namespace {
TEST(Redraw, VectorRestoredAfterManyMoves) {
  headless_install();
  _go32_dpmi_seginfo before{}, after{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &before);
  for (int i = 0; i < 200; i++) {
    preparecompumove();
    EXPECT_EQ(sig_wait.load(), 1);
    _go32_dpmi_seginfo during{};
    _go32_dpmi_get_protected_mode_interrupt_vector(8, &during);
    // Installed: the vector in force is the chain, not the one saved.
    EXPECT_NE(during.pm_offset, before.pm_offset);
    endcompumove();
    EXPECT_EQ(sig_wait.load(), 0);
  }
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &after);
  EXPECT_EQ(after.pm_offset, before.pm_offset);
  EXPECT_EQ(after.pm_selector, before.pm_selector);
}

TEST(Redraw, DrawsOnEverySecondTick) {
  headless_install();
  // No video mode is set, so presenting transfers nothing; the frame is still composed.
  outmode = 2;
  std::vector<_BGR> frame(640 * 480, _BGR{9, 9, 9});
  bbuffer = frame.data();
  TICKcounter = 0;
  TickHandler();  // tick 0: no drawing
  EXPECT_EQ(TICKcounter.load(), 1u);
  EXPECT_EQ(frame[300 * 640 + 100].g, 9);
  TickHandler();  // tick 1: a whole frame, begun from black
  EXPECT_EQ(TICKcounter.load(), 2u);
  EXPECT_EQ(frame[300 * 640 + 630].g, 0);
  frame.assign(frame.size(), _BGR{9, 9, 9});
  TickHandler();
  EXPECT_EQ(frame[300 * 640 + 630].g, 9);
  bbuffer = nullptr;
  outmode = 3;
}
}  // namespace
