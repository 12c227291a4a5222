// The headless backend: the clock that jumps over waits, the script, captures and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "child.h"
#include "platform/conio.h"
#include "platform/dpmi.h"
#include "platform/headless/headless.h"
#include "platform/ports.h"
#include "platform/uclock.h"
#include "platform/vpc.h"
#include "scratch.h"

namespace {

// The headless backend on the virtual clock: time moves only at the idle points, by their
// fixed rules, so every figure here is exact.
class HeadlessClock : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_install();
    vpc::reset();
    vpc::start_timer();
  }
  void TearDown() override {
    vpc::set_backend(nullptr);
    vpc::reset();
    vpc::set_clock(vpc::ClockKind::real);
  }
};

// Timer ticks fall at every multiple of 65536: the ones in (from, to].
uint64_t ticks_between(int64_t from, int64_t to) { return uint64_t(to / 65536 - from / 65536); }

TEST_F(HeadlessClock, BusyWaitOnTheClockJumpsAheadAndTheTimerTicksThrough) {
  const vpc::TimerCounts before = vpc::timer_counts();
  const uclock_t t = uclock();
  uclock_t end = t;
  while ((end = uclock()) < t + 4 * UCLOCKS_PER_SEC) {
  }
  // The loop ends at the first 1 ms step past the four seconds.
  EXPECT_GE(end, t + 4 * UCLOCKS_PER_SEC);
  EXPECT_LT(end, t + 4 * UCLOCKS_PER_SEC + UCLOCKS_PER_SEC / 1000);
  // Every tick of the four seconds ran (4 x 18.2), none merged.
  EXPECT_EQ(vpc::timer_counts().ticks - before.ticks, ticks_between(t, end));
  EXPECT_EQ(vpc::timer_counts().merged, before.merged);
}

TEST_F(HeadlessClock, RetraceWaitsJumpFromEdgeToEdge) {
  __dpmi_regs r{};
  r.x.ax = 0x4F02;
  r.x.bx = 0x4112;
  __dpmi_int(0x10, &r);
  const int64_t t0 = vpc::now();
  int64_t edge = t0;
  for (int frame = 0; frame < 120; ++frame) {
    while (inportb(0x3DA) & 8) {
    }
    while (!(inportb(0x3DA) & 8)) {
    }
    // Each wait ends exactly at the next start of a retrace.
    edge = vpc::next_retrace_edge(edge);
    if (!vpc::retrace_at(edge)) edge = vpc::next_retrace_edge(edge);
    ASSERT_EQ(vpc::now(), edge) << "frame " << frame;
  }
  EXPECT_NEAR(vpc::ticks_to_seconds(vpc::now() - t0), 2.0, 1.0 / 60);  // 120 frames at 60 Hz
}

// A computation that looks at the keyboard and the clock between 20 steps of work.
void work_between_polls() {
  volatile double x = 0;
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 200000; ++k) x = x + k * 0.5;
    (void)kbhit();
    (void)uclock();
  }
}

TEST_F(HeadlessClock, WorkBetweenPollsTakesNoTimeAndEachPollItsFixedCost) {
  const uclock_t t = uclock();
  work_between_polls();
  EXPECT_EQ(uclock() - t, 20 * vpc::kPollCost) << "20 key polls, and nothing for the work";
}

TEST_F(HeadlessClock, WaitingWithTheMaskHeldStillAdvances) {
  // No tick can run while the mask is held; a wait must not stall on the one that is due.
  disable();
  const uclock_t t = uclock();
  while (uclock() < t + UCLOCKS_PER_SEC) {
  }
  const uint64_t ticks = vpc::timer_counts().ticks;
  enable();
  EXPECT_EQ(vpc::timer_counts().ticks, ticks + 1) << "the held-off ticks run as one when the mask lifts";
  EXPECT_EQ(vpc::timer_counts().merged, ticks_between(t, uclock()) - 1);
}

TEST(HeadlessRealClock, ReadingTheClockNowAndThenDoesNotJump) {
  // On the real clock a computation that looks at the clock between steps of work runs in real
  // time: the clock never runs ahead of the host's.
  headless_install(vpc::ClockKind::real);
  vpc::reset();
  const auto real = std::chrono::steady_clock::now();
  const uclock_t t = uclock();
  work_between_polls();
  const double virtual_s = double(uclock() - t) / UCLOCKS_PER_SEC;
  const double real_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - real).count();
  EXPECT_LE(virtual_s, real_s + 0.001);
  vpc::set_backend(nullptr);
  vpc::reset();
}

TEST_F(HeadlessClock, GetchWithNoInputAnswersEnter) {
  EXPECT_EQ(getch(), 13);
}

// ---- The harness, run as a child process ----------------------------------------------------

using Result = CommandResult;
std::string slurp(const std::string& path) { return readtext(path); }

// A directory of its own for each test process: ctest runs the cases side by side.
const std::string& scratch() {
  static const ScratchDir s("checkers-headless-test");
  return s.path();
}

// The probe on the virtual clock unless `extra` chooses one.
Result harness(const std::string& script, const std::string& extra = "") {
  const std::string dir = scratch();
  const std::string path = dir + "/probe.script";
  std::ofstream(path) << script;
  const std::string clock = extra.find("--clock") == std::string::npos ? " --clock virtual " : " ";
  return run_command(std::string(PROBE) + " --script " + path + " --captures " + dir + clock + extra);
}

TEST(HeadlessHarness, ExitStatusFollowsTheRun) {
  struct Case {
    const char* script;
    const char* extra;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
  } cases[] = {
      {"key esc\n", "", 3, "elapsed", ""},                     // the game's own result
      {"key esc\n", "--clock real", 3, "elapsed", ""},         // on the host's clock too
      {"frames 3\n", "", 0, "", ""},                          // the script ran out
      {"", "", 0, "", ""},                                    // no input at all
      {"key f10\nframes 2\nquit\n", "", 0, "F10", ""},
      {"key w\nframes 2\nkey esc\n", "", 3, "waited", ""},    // a busy wait jumps the clock
      {"wait 5000\nkey esc\n", "", 3, "elapsed 5.0", ""},
      // On the real clock a busy host only adds time: the wait is never shorter.
      {"wait 5000\nkey esc\n", "--clock real --time-limit 4.9", 1, "", "time limit"},
      {"wait 5000\nkey esc\n", "--time-limit 1", 1, "", "time limit"},
      {"key g\n", "", 0, "", "no input is left"},             // getch with nothing to come
      {"key g\nkey x\nkey esc\n", "", 3, "key 120", ""},
      {"jump 1 2\n", "", 2, "", "line 1: unknown command jump"},
      {"move 1\n", "", 2, "", "line 1: move takes X Y"},
      {"down left right middle\n", "", 2, "", "line 1: down takes"},
      {"up left sideways\n", "", 2, "", "line 1: up takes"},
      {"\n# comment\nkey nosuchkey\n", "", 2, "", "line 3: unknown key"},
      {"capture ../x\n", "", 2, "", "cannot write capture"},
      {"key esc\n", "--bogus", 2, "", "unknown or incomplete argument --bogus"},
      {"key esc\n", "--bios nonesuch", 2, "", "unknown --bios"},
      {"key esc\n", "--time-limit x", 2, "", "--time-limit"},
      {"key esc\n", "--clock host", 2, "", "--clock takes real or virtual"},
      // The real-time clock: a fixed day on the virtual clock, or the script's.
      {"key t\nkey esc\n", "", 3, "time 1767225600\n", ""},
      {"time-of-day 1000000\nwait 3000\nkey t\nkey esc\n", "", 3, "time 1000003\n", ""},
      {"time-of-day 5\nkey esc\n", "--clock real", 2, "", "line 1: time-of-day needs --clock virtual"},
      {"frames 1\ntime-of-day 5\n", "", 2, "", "line 2: time-of-day must come before"},
      {"time-of-day -1\n", "", 2, "", "line 1: time-of-day takes seconds"},
      {"time-of-day 99999999999\n", "", 2, "", "line 1: time-of-day takes seconds"},
  };
  for (const Case& c : cases) {
    const Result r = harness(c.script, c.extra);
    EXPECT_EQ(r.status, c.status) << c.script << c.extra << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.script << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << "\n" << r.err;
  }
}

TEST(HeadlessHarness, WhatFollowsAKeySeesTheFrameThatHandledIt) {
  // The probe turns yellow on the key i: a check right after the key sees it, on both clocks.
  for (const char* clock : {"--clock virtual", "--clock real"}) {
    const Result r = harness("frames 2\nexpect-pixel 0 0 255 0 0\nkey i\nexpect-pixel 0 0 255 255 0\n"
                             "text ii\nexpect-pixel 0 0 255 255 0\nkey esc\n", clock);
    EXPECT_EQ(r.status, 3) << clock << "\n" << r.err;
  }
}

// A loop that reads no keys while a button is held: the script waits a bounded time for the key,
// says so, and goes on to the release, after which the game reads the key.
TEST(HeadlessHarness, AKeyTheGameDoesNotReadHoldsTheScriptOnlyForAWhile) {
  for (const char* clock : {"--clock virtual", "--clock real"}) {
    const Result r = harness("move 100 240\nframes 2\ndown left\nframes 2\nkey i\nup left\nframes 5\n"
                             "expect-pixel 0 0 255 255 0\nquit\n", clock);
    EXPECT_EQ(r.status, 0) << clock << "\n" << r.err;
    EXPECT_NE(r.err.find("script line 5: the game has not read the key"), std::string::npos) << clock << "\n" << r.err;
  }
  // The same key, typed last and never read, ends the run too.
  const Result last = harness("move 100 240\nframes 2\ndown left\nframes 2\nkey i\n");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.err.find("has not read the key"), std::string::npos) << last.err;
}

// A start in a run directory removes what a killed writer left there and nothing else.
TEST(HeadlessHarness, AStartRemovesAKilledWritersTemporary) {
  const std::string run = scratch() + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string stale = run + "/.new-" + std::to_string(gone) + "-abcdefghij";
  const std::string live = run + "/.new-" + std::to_string(getpid()) + "-abcdefghij";
  std::ofstream(stale) << "x";
  std::ofstream(live) << "x";
  const Result r = harness("key esc\n", "--run-dir " + run);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  std::filesystem::remove_all(run);
}

TEST(HeadlessHarness, SameScriptSameRunOnTheVirtualClock) {
  const std::string script = "move 10 10\nframes 5\ndown\nwait 400\nup\nkey w\ncapture a\nkey t\nkey esc\n";
  const Result first = harness(script);
  const std::string picture = slurp(scratch() + "/a.ppm");
  const Result second = harness(script);
  EXPECT_EQ(first.status, 3) << first.err;
  EXPECT_EQ(first.out, second.out) << "the same clock readings and the same time of day";
  EXPECT_NE(first.out.find("waited"), std::string::npos) << first.out;
  EXPECT_EQ(picture, slurp(scratch() + "/a.ppm"));
}

// A script that is no file, or a line no command could need, is bad input; the length is
// refused as it is read, long before the line ends.
TEST(HeadlessHarness, UnreadableScriptIsBadInput) {
  const std::string dir = scratch();
  for (const std::string& script : {std::string("/nonexistent/x"), dir}) {
    const int raw = std::system((std::string(PROBE) + " --script '" + script + "' 2>/dev/null </dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2) << script;
  }
  const Result r = harness("frames 1\nkey " + std::string(5000, 'x') + "\nkey esc\n");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("line 2: longer than 4096 bytes"), std::string::npos) << r.err;
  const Result fits = harness("frames 1\n# " + std::string(4000, 'x') + "\nkey esc\n");
  EXPECT_EQ(fits.status, 3) << fits.err;
}

TEST(HeadlessHarness, InputReachesTheGameAndCapturesShowTheScreen) {
  // The probe fills the screen with red, green, white or blue for buttons 0, 1, 2, 3
  // and draws the pointer as a black dot.
  const Result r = harness(
      "move 100 240\nframes 2\n"
      "expect-pixel 0 0 255 0 0\n"
      "expect-pixel 50 100 0 0 0\n"  // the pointer at (100, 240) lands on (50, 100)
      "down left\nframes 2\ncapture left\nexpect-pixel 0 0 0 255 0\n"
      "down right\nframes 2\ncapture both.bmp\n"
      "up all\nframes 2\nexpect-pixel 319 199 255 0 0\n"
      "move 2000 2000\nframes 2\nexpect-pixel 303 186 0 0 0\n"  // clamped to (607, 447)
      // Two buttons pressed one after the other before one poll: the very next frame shows
      // both; released so, each release shows in a frame of its own.
      "down right left\nframes 1\nexpect-pixel 0 0 0 0 255\n"
      "up left right\nframes 1\nexpect-pixel 0 0 255 255 255\nframes 1\nexpect-pixel 0 0 255 0 0\n"
      "key esc\n");
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string dir = scratch();
  const std::string ppm = slurp(dir + "/left.ppm");
  ASSERT_EQ(ppm.size(), std::string("P6\n320 200\n255\n").size() + 320 * 200 * 3);
  EXPECT_EQ(ppm.substr(0, 15), "P6\n320 200\n255\n");
  EXPECT_EQ(uint8_t(ppm[15]), 0);
  EXPECT_EQ(uint8_t(ppm[16]), 255);
  const std::string bmp = slurp(dir + "/both.bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(uint8_t(bmp[54]), 255) << "buttons 3: colour 4 is blue";
  const Result bad = harness("frames 2\nexpect-pixel 0 0 1 2 3\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("pixel (0, 0) is (255, 0, 0), expected (1, 2, 3)"), std::string::npos) << bad.err;
}

}  // namespace
