// Start-up as a player sees it: the two pauses, the configuration message, and missing files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e.h"
#include "media/bgr.h"
#include "media/bmp.h"

namespace {
using namespace e2e;

bool blackpicture(const Picture& p) {
  for (unsigned char c : p.rgb)
    if (c != 0) return false;
  return true;
}

// The scan-out of a full-screen picture in the 32-bit mode is the picture itself.
bool shows(const Picture& p, const Game& g, const char* dosname) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir(g.run().c_str()) != 0) return false;
  int w = 0, h = 0;
  _BGR* pic = loadBMP(dosname, &w, &h);
  const bool chdir_back = chdir(cwd) == 0;
  if (pic == nullptr || !chdir_back || !p.valid() || w != p.width || h != p.height) {
    free(pic);
    return false;
  }
  bool same = true;
  for (int y = 0; y < h && same; y++)
    for (int x = 0; x < w && same; x++) {
      const unsigned char* s = p.at(x, y);
      const _BGR& b = pic[y * w + x];
      same = s[0] == b.r && s[1] == b.g && s[2] == b.b;
    }
  free(pic);
  return same;
}

TEST(Startup, TimedPausesLastTwoSecondsEach) {
  Game g({1, 1, 0});
  Result r = g.play(std::string(kStarted) + "capture game\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture game = g.capture("game");
  ASSERT_TRUE(game.valid());
  // The board and the menu are up: the logo column is drawn.
  EXPECT_FALSE(blackpicture(game));
  // Two pauses of 2 seconds: a run that may not pass 3.5 virtual seconds never gets there.
  Game quick({1, 1, 0});
  r = quick.play(std::string(kStarted) + "capture game\n", "--time-limit 3.5");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("time limit"), std::string::npos) << r.err;
  EXPECT_FALSE(quick.capture("game").valid());
}

TEST(Startup, KeyPausesWaitForKeys) {
  Game g({1, 1, 1});
  // Each pause waits for its key; no time passes meanwhile. What follows a key runs once the
  // game has acted on it: here, at the second pause, with the credits on the screen.
  Result r = g.play("capture intro\nkey space\ncapture credits\nkey x\n" + std::string(kStarted) + "capture game\n",
                    "--time-limit 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows(g.capture("intro"), g, "QORV\\intro.ckr"));
  EXPECT_TRUE(shows(g.capture("credits"), g, "QORV\\Credits.ckr"));
  EXPECT_FALSE(shows(g.capture("game"), g, "QORV\\Credits.ckr"));
  // A function key's two codes end both pauses at once.
  Game f({1, 1, 1});
  r = f.play("key f1\n" + std::string(kStarted) + "capture game\n", "--time-limit 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(f.capture("game").valid());
}

TEST(Startup, MissingOrInvalidConfiguration) {
  enum Kind { none, bytes, pipe, directory };
  struct Case {
    const char* what;
    Kind kind;
    Bytes cfg;
  };
  const Case cases[] = {{"no file", none, {}},
                        {"output mode 0", bytes, {0, 1, 1}},
                        {"output mode 7", bytes, {7, 1, 1}},
                        {"a named pipe", pipe, {}},  // neither waited on nor read
                        {"a directory", directory, {}}};
  for (const Case& c : cases) {
    Game g(Bytes{});
    const std::string cfg = g.run("checkers.cfg");
    if (c.kind == bytes) writebytes(cfg, c.cfg);
    if (c.kind == pipe) {
      ASSERT_EQ(mkfifo(cfg.c_str(), 0666), 0);
    }
    if (c.kind == directory) fs::create_directory(cfg);
    // One key ends the program with status 1; the screen was never switched to graphics.
    Result r = g.play("capture text\nkey x\nframes 1\ncapture after\n");
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("\n\n\r  You have to configure first to run this game"), std::string::npos) << c.what;
    const std::string last = "\n\n\r  Press any key to exit ...";
    const size_t at = r.out.find(last);
    ASSERT_NE(at, std::string::npos) << c.what;
    // The text ends with a line end, so a prompt after it starts on a line of its own.
    EXPECT_EQ(r.out.substr(at + last.size()), "\r\n") << c.what;
    EXPECT_TRUE(blackpicture(g.capture("text"))) << c.what;
    EXPECT_FALSE(g.capture("after").valid()) << c.what;
    EXPECT_EQ(r.err.find("no input is left"), std::string::npos) << c.what;
  }
  // An empty file is usable: output mode 3, banked, key pauses.
  Game e(Bytes{});
  writebytes(e.run("checkers.cfg"), {});
  Result r = e.play("key space\nkey space\n" + std::string(kStarted) + "capture game\n", "--time-limit 1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(blackpicture(e.capture("game")));
  EXPECT_EQ(r.out.find("configure"), std::string::npos);
}

TEST(Startup, MissingOrWrongFileIsNamed) {
  struct Case {
    const char* remove;   // host path under the run directory
    const char* replace;  // a picture of another size copied over it, or null
    Bytes cfg;
    const char* named;    // the name on the console
    bool pipe = false;    // a named pipe put in its place
  };
  const Case cases[] = {
      {"QORV/chkr.rff", nullptr, {1, 1, 0}, "qorV\\chkr.rff"},
      {"QORV/demo.ckr", nullptr, {1, 1, 0}, "QORV\\demo.ckr"},
      {"QORV/check1.pal", nullptr, {5, 1, 0}, "QORV\\check1.pal"},
      {"QORV/check0.pal", nullptr, {6, 0, 0}, "QORV\\check0.pal"},
      {"QORV/intro.ckr", nullptr, {1, 1, 0}, "QORV\\intro.ckr"},
      {"QORV/Gmarb.ckr", nullptr, {2, 0, 0}, "QORV\\Gmarb.ckr"},
      {"QORV/whiteK02.ckr", nullptr, {1, 1, 0}, "QORV\\whiteK02.ckr"},
      {"QORV/mousemas2.ckr", nullptr, {1, 1, 0}, "QORV\\mousemas2.ckr"},
      {"CData/logo17.frm", nullptr, {3, 1, 0}, "CData\\logo17.frm"},
      {"CData/exit20.frm", nullptr, {1, 1, 0}, "CData\\exit20.frm"},
      {"QORV/white.ckr", "QORV/mousecur.ckr", {1, 1, 0}, "QORV\\white.ckr"},
      {"QORV/demo.ckr", "QORV/black.ckr", {1, 1, 0}, "QORV\\demo.ckr"},
      {"CData/menu05.frm", "CData/logo05.frm", {4, 1, 0}, "CData\\menu05.frm"},
      {"QORV/check3.pal", nullptr, {4, 1, 0}, "QORV\\check3.pal", true},
      {"QORV/demo.ckr", nullptr, {1, 1, 0}, "QORV\\demo.ckr", true},
  };
  for (const Case& c : cases) {
    Game g(c.cfg);
    fs::remove(g.run(c.remove));
    if (c.replace != nullptr) fs::copy_file(g.run(c.replace), g.run(c.remove));
    if (c.pipe) {
      ASSERT_EQ(mkfifo(g.run(c.remove).c_str(), 0666), 0);
    }
    Result r = g.play("frames 1\ncapture game\n");
    EXPECT_EQ(r.status, 1) << c.remove << ": " << r.err;
    // One line naming the file, and the game never drew from it.
    const size_t at = r.out.find(c.named);
    ASSERT_NE(at, std::string::npos) << c.remove << ": " << r.out;
    EXPECT_EQ(r.out.find('\n', at), r.out.size() - 1) << c.remove;
    EXPECT_FALSE(g.capture("game").valid()) << c.remove;
  }
  // A stray entry beside QORV that differs only in case makes "qorV" ambiguous: the message
  // says so instead of calling the intact font missing.
  for (bool dir : {false, true}) {
    Game g({1, 1, 0});
    const std::string stray = g.run(dir ? "Qorv" : "qorv");
    if (dir) fs::create_directory(stray);
    else writebytes(stray, {});
    Result r = g.play("frames 1\ncapture game\n");
    EXPECT_EQ(r.status, 1) << stray << ": " << r.err;
    EXPECT_NE(r.out.find("qorV\\chkr.rff (name matches several entries that differ only in case)"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Missing or damaged"), std::string::npos) << r.out;
    EXPECT_FALSE(g.capture("game").valid());
  }
  // A palette matters only in the 8-bit output modes.
  Game direct({1, 1, 0});
  fs::remove(direct.run("QORV/check1.pal"));
  Result r = direct.play(std::string(kStarted) + "capture game\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(direct.capture("game").valid());
}

TEST(Startup, PalettesOfAnyLengthAreRead) {
  // check3.pal (the credits) is loaded before check1.pal: a short check1.pal leaves the entries
  // it does not hold with check3's colours, and a long one is read for its first 256 records.
  const Game assets({4, 1, 0});
  const Bytes first = readbytes(assets.run("QORV/check3.pal")), game = readbytes(assets.run("QORV/check1.pal"));
  ASSERT_EQ(first.size(), 1024u);
  ASSERT_EQ(game.size(), 1024u);
  ASSERT_NE(Bytes(first.begin() + 1000, first.end()), Bytes(game.begin() + 1000, game.end()))
      << "the two palettes must differ where the short file ends";
  Bytes mixture(game.begin(), game.begin() + 1000);
  mixture.insert(mixture.end(), first.begin() + 1000, first.end());
  Bytes longer = game;
  longer.insert(longer.end(), {1, 2, 3, 4});
  struct Case {
    const char* what;
    Bytes file;
    Bytes same_as;  // a 1024-byte palette that must show the same
  };
  const Case cases[] = {{"1000 bytes", Bytes(game.begin(), game.begin() + 1000), mixture},
                        {"1028 bytes", longer, game}};
  // The menu animates with the clock and error diffusion carries its colours into the board, so
  // frames of the two runs are compared where their menus agree.
  std::string script = kStarted;
  constexpr int kFrames = 24;
  for (int i = 0; i < kFrames; i++) script += "capture f" + std::to_string(i) + "\nframes 1\n";
  auto menu_equal = [](const Picture& a, const Picture& b) {
    for (int y = 0; y < 480; y++)
      if (std::memcmp(a.at(480, y), b.at(480, y), 160 * 3) != 0) return false;
    return true;
  };
  for (const Case& c : cases) {
    Game g({4, 1, 0}), want({4, 1, 0});
    writebytes(g.run("QORV/check1.pal"), c.file);
    writebytes(want.run("QORV/check1.pal"), c.same_as);
    const Result r = g.play(script);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
    ASSERT_EQ(want.play(script).status, 0);
    int compared = 0;
    for (int i = 0; i < kFrames; i++) {
      const Picture shown = g.capture("f" + std::to_string(i));
      ASSERT_TRUE(shown.valid()) << c.what;
      for (int j = 0; j < kFrames; j++) {
        const Picture expected = want.capture("f" + std::to_string(j));
        if (!expected.valid() || !menu_equal(shown, expected)) continue;
        ++compared;
        EXPECT_EQ(shown.rgb, expected.rgb) << c.what << ": frame " << i << " against " << j;
      }
    }
    EXPECT_GT(compared, 0) << c.what << ": no two frames with the same menu";
  }
}
}  // namespace
