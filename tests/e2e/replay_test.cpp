// On the virtual clock a script replays exactly: the tour (every screen, then a whole game on the
// thinking redraw, with the seeded random placement and personality) run twice writes the same
// files with the same bytes, whatever else the host is doing meanwhile (ctest runs other tests
// beside it).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "e2e.h"

namespace {
using namespace e2e;

std::string tour() {
  return readtext(std::string(CHECKERS_SOURCE_DIR) + "/scripts/replay/tour.script");
}

// Every file under `dir`, by its path below it.
std::map<std::string, Bytes> files(const std::string& dir) {
  std::map<std::string, Bytes> all;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) all[fs::relative(e.path(), dir).string()] = readbytes(e.path().string());
  return all;
}

TEST(Replay, TheTourWritesTheSameBytesTwice) {
  const std::string script = tour();
  ASSERT_FALSE(script.empty()) << "scripts/replay/tour.script is missing";
  const std::string args = "--white random:2026 --white-delay 3000 --full-width --think-captures 40 --time-limit 3600";
  Game first, second;
  const Result a = first.play(script, args), b = second.play(script, args);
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
