// The computer's move under a running timer: a handler that reads `board` on every tick, as the
// thinking redraw does, never sees a half-copied position.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ai/checkAI.h"
#include "platform/go32.h"
#include "platform/ports.h"
#include "platform/vpc.h"
#include "positions.h"
#include "rules/board.h"

namespace {

unsigned char before[8][8], after[8][8];  // written before the handler is installed
std::atomic<int> runs{0}, torn{0};

void reader() {
  unsigned char seen[8][8];
  std::memcpy(seen, board, sizeof seen);
  if (std::memcmp(seen, before, sizeof seen) != 0 && std::memcmp(seen, after, sizeof seen) != 0) ++torn;
  ++runs;
}

TEST(RedrawCopy, HandlerSeesOnlyWholePositions) {
  vpc::reset();
  vpc::start_timer();
  AI_SKILL = 1;
  calcBOARD = calcBOARD1;
  test_position p = diagram({"b.b.b...", ".b.b.w..", "b.b...w.", ".b...w.w",
                             "b.b...w.", ".b...w.w", "b.b...w.", ".b...w.w"});
  std::memcpy(before, p.b, sizeof before);
  ai_choice r = choose_move(before, false);
  ASSERT_TRUE(r.ok);
  ASSERT_GE(r.moves, 2);
  std::memcpy(after, r.after, sizeof after);
  std::memcpy(board, before, sizeof board);

  _go32_dpmi_seginfo old{}, mine{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &old);
  mine.pm_offset = reinterpret_cast<uintptr_t>(&reader);
  mine.pm_selector = _my_cs();
  _go32_dpmi_chain_protected_mode_interrupt_vector(8, &mine);

  // Ticks as fast as the timer thread runs them, while the main thread keeps moving.
  std::atomic<bool> stop{false};
  std::thread ticker([&stop] {
    while (!stop) {
      const int64_t t = vpc::next_tick_time();
      vpc::jump_clock_to(t);
      vpc::wait_ticks_until(t);
    }
  });
  // Until the handler has run often enough: a reply takes microseconds, so a fixed number of
  // them can all pass before the timer thread first ticks. The cap only bounds a starved thread.
  for (int i = 0; i < 1000000 && (i < 200 || runs < 50); ++i) {
    disable();
    std::memcpy(board, before, sizeof board);
    enable();
    compumove();
  }
  stop = true;
  ticker.join();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, &old);
  vpc::reset();

  EXPECT_EQ(0, std::memcmp(board, after, sizeof board));
  EXPECT_GT(runs.load(), 0);
  EXPECT_EQ(0, torn.load());
  AI_SKILL = 2;
}

}  // namespace
