// On the virtual clock a script replays exactly: the tour (every screen, then a whole game on the
// thinking redraw, with the seeded random placement and personality) run twice at once writes the
// same files with the same bytes, whatever else the host is doing meanwhile.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <tuple>

#include "e2e.h"

namespace {
using namespace e2e;

// The tour, with the depth chosen on the new-game screen's bar at `bar_row`.
std::string tour(int bar_row) {
  std::string s = readtext(std::string(CHECKERS_SOURCE_DIR) + "/scripts/replay/tour.script");
  const std::string depth = "move 320 370\n";
  const size_t at = s.find(depth);
  if (at == std::string::npos) return "";
  return s.replace(at, depth.size(), "move 320 " + std::to_string(bar_row) + "\n");
}

// Every file under `dir`, by its path below it.
std::map<std::string, Bytes> files(const std::string& dir) {
  std::map<std::string, Bytes> all;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) all[fs::relative(e.path(), dir).string()] = readbytes(e.path().string());
  return all;
}

TEST(Replay, TheTourWritesTheSameBytesTwice) {
  // The sanitizer builds are unoptimised, and there the full-width search at depth 9 takes
  // minutes a game: they choose a shallower depth. The thinking frames come all the same, since
  // the virtual clock counts the search's work, not the host's time.
  const std::string script = tour(CHECKERS_REPLAY_BAR_ROW);
  ASSERT_FALSE(script.empty()) << "scripts/replay/tour.script is missing or chooses no depth";
  const std::string args = "--white random:2026 --white-delay 3000 --full-width --think-captures 40 --time-limit 3600";
  Game first, second;
  // The two runs at once: each one is the other's load.
  Result a, b;
  std::thread other([&] { b = second.play(script, args); });
  a = first.play(script, args);
  other.join();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(a.err.find("game over"), std::string::npos) << a.err;
  EXPECT_EQ(a.err, b.err);

  // The run actually went everywhere: the tour's captures, the thinking redraw's frames, the
  // screenshot from the piece-set screen and the save.
  const auto caps_a = files(first.cap()), caps_b = files(second.cap());
  EXPECT_TRUE(caps_a.count("05-about.ppm") && caps_a.count("12-placed.ppm"));
  EXPECT_TRUE(caps_a.count("think-000.ppm")) << "the search drew no frame";
  EXPECT_TRUE(fs::exists(first.run("check0.bmp")));
  EXPECT_TRUE(fs::exists(first.run("Save.csg")));

  for (const auto& [a_files, b_files, what] :
       {std::tuple{caps_a, caps_b, "captures"}, std::tuple{files(first.run()), files(second.run()), "run directory"}}) {
    EXPECT_EQ(a_files.size(), b_files.size()) << what;
    for (const auto& [name, bytes] : a_files) {
      const auto other = b_files.find(name);
      if (other == b_files.end())
        ADD_FAILURE() << what << ": " << name << " only in the first run";
      else
        EXPECT_TRUE(bytes == other->second) << what << ": " << name << " differs";
    }
  }
}
}  // namespace
