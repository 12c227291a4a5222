// Seeded games with the full-width search, long enough for the timer redraw to draw during the
// computer's turns: they end cleanly and (in the ThreadSanitizer build) without a report. A few
// half-moves at depth 7 race the redraw against the search, on the virtual clock on the same
// ticks every run, and on the real clock, where the timer thread keeps the host's time; a whole
// shallow game ends with the timer running.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {
using namespace e2e;

// The new-game screen at a depth chosen on its bar (28 rows a step from row 144); the player of
// white starts once the script is through.
std::string at_depth(int depth) {
  return std::string(kStarted) + "click 550 140\nframes 10\nclick 320 " + std::to_string(144 + 28 * (depth - 1) + 5) +
         "\nframes 3\nclick 300 430\nframes 60\n";
}
const char* kGame = "--white random:3 --white-delay 150 --full-width --think-captures 3";

// Start-up pauses by key (the player of white gives each one): they are not what these check, and
// the timed ones are thousands of clock polls, slow under ThreadSanitizer.
const Bytes kKeyPauses = {1, 1, 1};

void expect_clean(const Result& r, const char* end) {
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(std::string("game over: ") + end), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST(ThreadedGame, TheThinkingRedrawRacesTheSearch) {
  Game g(kKeyPauses);
  // Six half-moves at depth 7: the computer's three searches give the redraw five ticks.
  const Result r = g.play(at_depth(7), std::string(kGame) + " --half-moves 6");
  expect_clean(r, "unfinished: move limit reached after 6 half-moves");
  // The redraw ran during the game's searches, on the same ticks in every run.
  EXPECT_TRUE(g.capture("think-000").valid());
  EXPECT_TRUE(g.capture("think-001").valid());
  EXPECT_TRUE(g.capture("think-002").valid());
}

TEST(ThreadedGame, TheRedrawOnTheRealClock) {
  // How many redraws a search gets here depends on the host's speed, so only the game's end is
  // checked; the point is the timer thread running on the host's time beside the search.
  Game g(kKeyPauses);
  expect_clean(g.play(at_depth(7), std::string(kGame) + " --half-moves 4 --clock real"),
               "unfinished: move limit reached after 4 half-moves");
}

TEST(ThreadedGame, WholeGameEndsWithTheTimerRunning) {
  Game g(kKeyPauses);
  // The search hardly matters here: the game's end, its fade and the closing screen do.
  expect_clean(g.play(at_depth(2), kGame), "white ");
}
}  // namespace
