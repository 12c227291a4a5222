// One seeded game at depth 7 with the full-width search, long enough for the timer redraw to
// draw during the computer's turns: it ends cleanly and (in the ThreadSanitizer build) without
// a report.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {
using namespace e2e;

TEST(ThreadedGame, WholeGameWithTheThinkingRedraw) {
  Game g;
  // The new-game screen at depth 7; the player of white starts once the script is through.
  const std::string script = std::string(kStarted) + "click 550 140\nframes 10\nclick 320 317\nframes 3\n" +
                             "click 300 430\nframes 60\n";
  const Result r = g.play(script, "--white random:3 --white-delay 150 --full-width --think-captures 3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("game over: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // The redraw ran during the game's searches.
  EXPECT_TRUE(g.capture("think-000").valid());
  EXPECT_TRUE(g.capture("think-001").valid());
}
}  // namespace
