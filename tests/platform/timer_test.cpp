// The timer of the virtual PC: chaining onto vector 8, exact restore, the mask, merged ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/go32.h"
#include "platform/null/null_backend.h"
#include "platform/ports.h"
#include "platform/uclock.h"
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

// A count of ticks or runs: exact on the virtual clock. On the real clock the host's time also
// brings ticks (while the test is descheduled, for instance), so there it can only be more.
void expect_count(uint64_t got, uint64_t want, const char* what) {
  if (vpc::virtual_clock()) EXPECT_EQ(got, want) << what;
  else EXPECT_GE(got, want) << what;
}

void wait_for(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();
}

// Each case on both clocks: on the virtual one a tick runs only when the test moves the clock to
// it; on the real one the timer thread also sees the host's time go by.
class Timer : public ::testing::TestWithParam<vpc::ClockKind> {
 protected:
  void SetUp() override {
    vpc_null_install(GetParam());
    vpc::reset();
    runs = 0;
    slow_runs = 0;
    merge_runs = 0;
    bios_seen.clear();
    vpc::start_timer();
  }
  void TearDown() override {
    vpc::reset();
    vpc::set_clock(vpc::ClockKind::real);
    vpc::set_backend(nullptr);
  }

  _go32_dpmi_seginfo install() {
    _go32_dpmi_seginfo old{}, mine{};
    EXPECT_EQ(_go32_dpmi_get_protected_mode_interrupt_vector(8, &old), 0);
    mine.pm_offset = reinterpret_cast<uintptr_t>(&handler);
    mine.pm_selector = _my_cs();
    EXPECT_EQ(_go32_dpmi_chain_protected_mode_interrupt_vector(8, &mine), 0);
    return old;
  }
};

TEST_P(Timer, ChainedHandlerRunsBeforeTheBiosHandlerOnEveryTick) {
  const _go32_dpmi_seginfo old = install();
  for (int i = 0; i < 5; ++i) tick();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
  const int at_restore = runs;
  expect_count(at_restore, 5, "one run per tick");
  // Each run saw the BIOS count of the ticks before it: the BIOS handler ran after each one.
  for (size_t i = 1; i < bios_seen.size(); ++i) EXPECT_EQ(bios_seen[i], bios_seen[i - 1] + 1);
  const uint32_t after = bios_ticks();
  tick();
  EXPECT_EQ(runs, at_restore) << "restored: the handler no longer runs";
  expect_count(bios_ticks(), after + 1, "the BIOS handler still counts");
}

TEST_P(Timer, VectorIsExactlyRestoredAfterManyInstalls) {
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
  // On the real clock the host's time may bring a tick while one of them is installed.
  const int during = runs;
  if (vpc::virtual_clock()) {
    EXPECT_EQ(during, 0);
  }
  tick();
  EXPECT_EQ(runs, during) << "restored: the handler no longer runs";
}

TEST_P(Timer, NestedInstallsUnwindInOrder) {
  const _go32_dpmi_seginfo first = install();
  const _go32_dpmi_seginfo second = install();  // the handler twice: it runs twice per tick
  tick();
  expect_count(runs, 2, "two runs on one tick");
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&second));
  const int twice = runs;
  tick();
  expect_count(runs, twice + 1, "one run on the next");
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&first));
  const int unwound = runs;
  tick();
  EXPECT_EQ(runs, unwound) << "no run once both are unwound";
}

TEST_P(Timer, MaskWaitsForARunningHandlerAndHoldsNewOnesOff) {
  const _go32_dpmi_seginfo old = install();
  slow_runs = 1;
  vpc::jump_clock_to(vpc::next_tick_time());
  wait_for(inside);
  EXPECT_NE(disable(), 0) << "interrupts were on";
  EXPECT_FALSE(inside) << "disable() returned while the handler ran";
  const int masked_at = runs;
  expect_count(masked_at, 1, "the slow run");
  // Ticks while masked do not run; they are merged into one when the mask is lifted.
  const int64_t later = vpc::now() + 4 * 65536;
  vpc::jump_clock_to(later);
  std::this_thread::sleep_for(20ms);  // time for a tick that wrongly ran to show
  EXPECT_EQ(runs, masked_at) << "no run while masked";
  EXPECT_EQ(disable(), 0) << "already off";
  EXPECT_EQ(enable(), 0);
  vpc::wait_ticks_until(later);
  expect_count(runs, masked_at + 1, "the held ticks as one run");
  EXPECT_GE(vpc::timer_counts().merged, 3u);
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
}

TEST_P(Timer, RestoringTheVectorWaitsForARunningHandler) {
  const _go32_dpmi_seginfo old = install();
  slow_runs = 1;
  vpc::jump_clock_to(vpc::next_tick_time());
  wait_for(inside);
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
  EXPECT_FALSE(inside) << "the vector changed under a running handler";
  const int restored_at = runs;
  expect_count(restored_at, 1, "the slow run");
  tick();
  tick();
  EXPECT_EQ(runs, restored_at) << "no run after the restore";
}

TEST_P(Timer, TicksDuringAHandlerMerge) {
  const _go32_dpmi_seginfo old = install();
  merge_runs = 1;
  const vpc::TimerCounts before = vpc::timer_counts();
  tick();  // this run lasts past three more tick times
  tick();
  const vpc::TimerCounts after = vpc::timer_counts();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, const_cast<_go32_dpmi_seginfo*>(&old));
  expect_count(runs, 2, "the ticks that fell during the run are not queued");
  expect_count(after.ticks - before.ticks, 2u, "two handler-chain runs");
  expect_count(after.merged - before.merged, 3u, "three ticks fell during the long run");
}

TEST_P(Timer, MaskCallsInsideAHandlerDoNotWaitForThemselves) {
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
  expect_count(masked_runs, 2, "each tick ran through its own mask calls");
}

TEST_P(Timer, RunsAtTheIrqRate) {
  // 1193180 / 65536 ticks a second: tick k falls at clock value 65536 k.
  const int64_t t = vpc::next_tick_time();
  EXPECT_EQ(t % 65536, 0);
  tick();
  EXPECT_EQ(vpc::next_tick_time() % 65536, 0);
  expect_count(uint64_t(vpc::next_tick_time()), uint64_t(t + 65536), "the next tick follows");
}

// A suspended machine (a hidden page) stands still: no tick, no clock, the game thread held at
// its next poll; resumed, it goes on from where it stood, the time between left out.
TEST(SuspendedMachine, StandsStillAndGoesOnAsIfNoTimeHadPassed) {
  vpc::set_clock(vpc::ClockKind::real);
  vpc::reset();
  runs = 0;
  _go32_dpmi_seginfo old{}, mine{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &old);
  mine.pm_offset = reinterpret_cast<uintptr_t>(&handler);
  mine.pm_selector = _my_cs();
  ASSERT_EQ(_go32_dpmi_chain_protected_mode_interrupt_vector(8, &mine), 0);
  std::atomic<uint64_t> polls{0};
  std::atomic<bool> quit{false};
  std::thread game([&] {
    vpc::set_game_thread();
    // A screen's loop: the clock read and a wait for the next retrace edge, again and again.
    while (!quit) {
      uclock();
      for (int i = 0; i < 20 && !(inportb(0x3DA) & 8); ++i) {
      }
      ++polls;
    }
  });
  auto wait_until = [](auto done) {
    while (!done()) std::this_thread::sleep_for(1ms);
  };
  wait_until([&] { return runs > 2 && polls > 2; });

  using steady = std::chrono::steady_clock;
  const int64_t before = vpc::now();
  const steady::time_point host_before = steady::now();
  vpc::suspend(true);
  const steady::time_point host_suspended = steady::now();
  EXPECT_TRUE(vpc::suspended());
  wait_until([] { return vpc::game_held(); });
  // The timer's lock (taken by timer_counts) orders its last write of the BIOS count before the
  // reads here; while it runs, the count is only read after that.
  const uint64_t ticks = vpc::timer_counts().ticks, polled = polls;
  const uint32_t bios = bios_ticks();
  const int64_t stood = vpc::now();
  const int ran = runs;
  std::this_thread::sleep_for(300ms);  // five tick periods for anything that wrongly runs
  EXPECT_EQ(vpc::timer_counts().ticks, ticks);
  EXPECT_EQ(runs, ran);
  EXPECT_EQ(bios_ticks(), bios);  // after timer_counts: no tick ran since
  EXPECT_EQ(polls, polled);
  EXPECT_EQ(vpc::now(), stood);
  EXPECT_TRUE(vpc::game_held());
  const steady::time_point host_resumed = steady::now();
  vpc::suspend(false);
  const int64_t after = vpc::now();
  const steady::time_point host_after = steady::now();
  EXPECT_FALSE(vpc::suspended());
  // The clock moved only outside the suspension (a tick of rounding at each end).
  const auto outside = (host_after - host_before) - (host_resumed - host_suspended);
  EXPECT_GE(after, stood);
  EXPECT_LE(after - before,
            vpc::seconds_to_ticks(std::chrono::duration<double>(outside).count()) + 2);
  wait_until([&] { return runs > ran && polls > polled && vpc::timer_counts().ticks > ticks; });
  EXPECT_FALSE(vpc::game_held());
  quit = true;
  game.join();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, &old);
  vpc::set_game_thread();
  vpc::reset();
}

}  // namespace

namespace vpc {
// The clock in the cases' names and messages.
void PrintTo(ClockKind kind, std::ostream* os) { *os << (kind == ClockKind::real ? "real" : "virtual"); }
}  // namespace vpc

namespace {

INSTANTIATE_TEST_SUITE_P(Clocks, Timer,
                         ::testing::Values(vpc::ClockKind::virtual_time, vpc::ClockKind::real),
                         [](const ::testing::TestParamInfo<vpc::ClockKind>& i) {
                           return i.param == vpc::ClockKind::real ? "real" : "virtual";
                         });

}  // namespace
