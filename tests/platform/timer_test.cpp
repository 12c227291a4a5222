// The timer of the virtual PC: chaining onto vector 8, exact restore, the mask, merged ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/go32.h"
#include "platform/ports.h"
#include "platform/vpc.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> runs{0};
std::atomic<bool> inside{false};
std::atomic<int> slow_runs{0};  // how many of the next runs take 30 ms
std::atomic<int> merge_runs{0}; // how many of the next runs last three tick periods
std::vector<uint32_t> bios_seen;  // written only by the handler, read after it is removed

uint32_t bios_ticks() {
  uint32_t n;
  std::memcpy(&n, vpc::conventional_memory() + vpc::kBiosTickCount, 4);
  return n;
}

void handler() {
  inside = true;
  bios_seen.push_back(bios_ticks());
  if (slow_runs > 0) {
    --slow_runs;
    std::this_thread::sleep_for(30ms);
  }
  if (merge_runs > 0) {
    --merge_runs;
    const int64_t end = vpc::now() + 3 * 65536 + 100;
    vpc::jump_clock_to(end);  // the run lasts past three more ticks
  }
  ++runs;
  inside = false;
}

// Brings the next tick forward and waits until the timer thread has run it.
void tick() {
  const int64_t t = vpc::next_tick_time();
  vpc::jump_clock_to(t);
  vpc::wait_ticks_until(t);
}

void wait_for(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();
}

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    vpc::reset();
    runs = 0;
    slow_runs = 0;
    merge_runs = 0;
    bios_seen.clear();
    vpc::start_timer();
  }
  void TearDown() override { vpc::reset(); }

  _go32_dpmi_seginfo install() {
    _go32_dpmi_seginfo old{}, mine{};
    EXPECT_EQ(_go32_dpmi_get_protected_mode_interrupt_vector(8, &old), 0);
    mine.pm_offset = reinterpret_cast<uintptr_t>(&handler);
    mine.pm_selector = _my_cs();
    EXPECT_EQ(_go32_dpmi_chain_protected_mode_interrupt_vector(8, &mine), 0);
    return old;
  }
};

TEST_F(Timer, ChainedHandlerRunsBeforeTheBiosHandlerOnEveryTick) {
  const _go32_dpmi_seginfo old = install();
  for (int i = 0; i < 5; ++i) tick();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
  ASSERT_EQ(runs, 5);
  // Each run saw the BIOS count of the ticks before it: the BIOS handler ran after each one.
  for (size_t i = 1; i < bios_seen.size(); ++i) EXPECT_EQ(bios_seen[i], bios_seen[i - 1] + 1);
  const uint32_t after = bios_ticks();
  tick();
  EXPECT_EQ(runs, 5) << "restored: the handler no longer runs";
  EXPECT_EQ(bios_ticks(), after + 1) << "the BIOS handler still counts";
}

TEST_F(Timer, VectorIsExactlyRestoredAfterManyInstalls) {
  _go32_dpmi_seginfo original{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &original);
  for (int i = 0; i < 1000; ++i) {
    _go32_dpmi_seginfo old = install();
    EXPECT_NE(old.pm_offset, reinterpret_cast<uintptr_t>(&handler));
    _go32_dpmi_set_protected_mode_interrupt_vector(8, &old);
  }
  _go32_dpmi_seginfo now{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &now);
  EXPECT_EQ(now.pm_offset, original.pm_offset);
  EXPECT_EQ(now.pm_selector, original.pm_selector);
  EXPECT_EQ(vpc::chain_records(), 1u);
  tick();
  EXPECT_EQ(runs, 0);
}

TEST_F(Timer, NestedInstallsUnwindInOrder) {
  const _go32_dpmi_seginfo first = install();
  const _go32_dpmi_seginfo second = install();  // the handler twice: it runs twice per tick
  tick();
  EXPECT_EQ(runs, 2);
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&second));
  tick();
  EXPECT_EQ(runs, 3);
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&first));
  tick();
  EXPECT_EQ(runs, 3);
}

TEST_F(Timer, MaskWaitsForARunningHandlerAndHoldsNewOnesOff) {
  const _go32_dpmi_seginfo old = install();
  slow_runs = 1;
  vpc::jump_clock_to(vpc::next_tick_time());
  wait_for(inside);
  EXPECT_NE(disable(), 0) << "interrupts were on";
  EXPECT_FALSE(inside) << "disable() returned while the handler ran";
  EXPECT_EQ(runs, 1);
  // Ticks while masked do not run; they are merged into one when the mask is lifted.
  const int64_t later = vpc::now() + 4 * 65536;
  vpc::jump_clock_to(later);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(disable(), 0) << "already off";
  EXPECT_EQ(enable(), 0);
  vpc::wait_ticks_until(later);
  EXPECT_EQ(runs, 2);
  EXPECT_GE(vpc::timer_counts().merged, 3u);
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
}

TEST_F(Timer, RestoringTheVectorWaitsForARunningHandler) {
  const _go32_dpmi_seginfo old = install();
  slow_runs = 1;
  vpc::jump_clock_to(vpc::next_tick_time());
  wait_for(inside);
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
  EXPECT_FALSE(inside) << "the vector changed under a running handler";
  EXPECT_EQ(runs, 1);
  tick();
  tick();
  EXPECT_EQ(runs, 1);
}

TEST_F(Timer, TicksDuringAHandlerMerge) {
  const _go32_dpmi_seginfo old = install();
  merge_runs = 1;
  const vpc::TimerCounts before = vpc::timer_counts();
  tick();  // this run lasts past three more tick times
  tick();
  const vpc::TimerCounts after = vpc::timer_counts();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
  EXPECT_EQ(runs, 2) << "the ticks that fell during the run are not queued";
  EXPECT_EQ(after.ticks - before.ticks, 2u);
  EXPECT_EQ(after.merged - before.merged, 3u);
}

TEST_F(Timer, MaskCallsInsideAHandlerDoNotWaitForThemselves) {
  static std::atomic<int> masked_runs{0};
  struct Local {
    static void masking() {
      disable();
      enable();
      ++masked_runs;
    }
  };
  _go32_dpmi_seginfo old{}, mine{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &old);
  mine.pm_offset = reinterpret_cast<uintptr_t>(&Local::masking);
  _go32_dpmi_chain_protected_mode_interrupt_vector(8, &mine);
  tick();
  tick();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, &old);
  EXPECT_EQ(masked_runs, 2);
}

TEST_F(Timer, RunsAtTheIrqRate) {
  // 1193180 / 65536 ticks a second: tick k falls at clock value 65536 k.
  const int64_t t = vpc::next_tick_time();
  EXPECT_EQ(t % 65536, 0);
  tick();
  EXPECT_EQ(vpc::next_tick_time(), t + 65536);
}

}  // namespace
