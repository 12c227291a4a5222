// Seeded games from the start to their end, played by the harness through the mouse: each ends
// cleanly, says how it ended, and leaves no sanitizer report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

#ifndef CHECKERS_SOAK_GAMES
#define CHECKERS_SOAK_GAMES 100
#endif

namespace {
using namespace e2e;

// "game over: white won after N half-moves" -> "white won".
std::string ending(const std::string& err) {
  const std::string key = "game over: ";
  const size_t at = err.find(key);
  if (at == std::string::npos) return "";
  const size_t end = err.find(" after ", at);
  return err.substr(at + key.size(), end - at - key.size());
}

TEST(Soak, SeededGamesEndCleanly) {
  const int games = CHECKERS_SOAK_GAMES;
  std::atomic<int> next{0};
  std::mutex mu;
  std::map<std::string, int> endings;
  std::vector<std::string> failures;
  auto worker = [&] {
    for (int seed = next++; seed < games; seed = next++) {
      Game g;
      const Result r = g.play("", "--white random:" + std::to_string(seed) + " --time-limit 3000");
      const std::string how = ending(r.err);
      std::lock_guard<std::mutex> lock(mu);
      const bool report = r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos;
      if (r.status != 0 || how.empty() || report)
        failures.push_back("seed " + std::to_string(seed) + ": status " + std::to_string(r.status) + "\n" + r.err);
      else
        endings[how]++;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; i++) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::string summary = std::to_string(games) + " games:";
  for (const auto& [how, n] : endings) summary += " " + std::to_string(n) + " " + how + ";";
  std::printf("%s\n", summary.c_str());
  RecordProperty("endings", summary);
  int total = 0;
  for (const auto& e : endings) total += e.second;
  EXPECT_EQ(total, games);
}

TEST(Soak, FirstMovePlayerIsDeterministic) {
  // The same choices give the same game: two runs of the first-move player end alike.
  Game a, b;
  const Result ra = a.play("", "--white first"), rb = b.play("", "--white first");
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  EXPECT_FALSE(ending(ra.err).empty()) << ra.err;
  EXPECT_EQ(ra.err, rb.err);
}
}  // namespace
