// Seeded games at depth 7 with the full-width search, long enough for the timer redraw to draw
// during the computer's turns: they end cleanly and (in the ThreadSanitizer build) without a
// report, on the virtual clock and on the real one, where the timer thread keeps the host's time.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {
using namespace e2e;

// The new-game screen at depth 7; the player of white starts once the script is through.
const std::string kDepth7 = std::string(kStarted) + "click 550 140\nframes 10\nclick 320 317\nframes 3\n" +
                            "click 300 430\nframes 60\n";
const char* kGame = "--white random:3 --white-delay 150 --full-width --think-captures 3";

void expect_clean(const Result& r) {
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("game over: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST(ThreadedGame, WholeGameWithTheThinkingRedraw) {
  Game g;
  const Result r = g.play(kDepth7, kGame);
  expect_clean(r);
  // The redraw ran during the game's searches, on the same ticks in every run.
  EXPECT_TRUE(g.capture("think-000").valid());
  EXPECT_TRUE(g.capture("think-001").valid());
  EXPECT_TRUE(g.capture("think-002").valid());
}

TEST(ThreadedGame, WholeGameOnTheRealClock) {
  // How many redraws a search gets here depends on the host's speed, so only the game's end is
  // checked; the point is the timer thread running on the host's time beside the search.
  Game g;
  expect_clean(g.play(kDepth7, std::string(kGame) + " --clock real"));
}
}  // namespace
