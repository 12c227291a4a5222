// The new-game, placement, piece-set and about screens played through checkers-headless: hit
// areas, exits, release waits, the picture each animation ends on, and the game afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/checkAI.h"
#include "child.h"
#include "media/bmp.h"
#include "rules/board.h"
#include "scratch.h"
#include "test_assets.h"

namespace {

const std::string kBin = CHECKERS_BINARY_DIR;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

long filesize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(size_t)(y * w + x) * 3]; }
  bool white(int x, int y) const {
    const unsigned char* p = at(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  bool black(int x, int y) const {
    const unsigned char* p = at(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
  }
};

bool readppm(const std::string& path, Picture& p) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(f >> magic >> p.w >> p.h >> maxval) || magic != "P6" || maxval != 255) return false;
  f.get();
  p.rgb.resize((size_t)p.w * p.h * 3);
  return (bool)f.read((char*)p.rgb.data(), (std::streamsize)p.rgb.size());
}

struct Box {
  int x, y, w, h;
  bool has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The pixels of `r` in a and b that differ, leaving out `skip` (a drawn cursor).
int differing(const Picture& a, const Picture& b, Box r, Box skip = {0, 0, 0, 0}) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++)
      if (!skip.has(x, y) && std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) n++;
  return n;
}

// The mean absolute difference of the channels of `r` in a and b.
double meandifference(const Picture& a, const Picture& b, Box r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++)
      for (int c = 0; c < 3; c++) sum += std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
  return sum / (3.0 * r.w * r.h);
}

const Box kBoard = {0, 0, 480, 480};
const Box kLoadButton = {496, 192, 128, 32};

// Leaves the start-up sequence behind and captures a game frame with the pointer off the board.
const char* kPrelude =
    "wait 8000\n"
    "move 620 10\n"
    "frames 3\n"
    "capture start.ppm\n";

// A left click held for two polls; the screen it opens or acts on then runs a few frames.
std::string leftclick(int x, int y, int after = 3) {
  std::ostringstream s;
  s << "move " << x << " " << y << "\nframes 2\ndown left\nframes 2\nup left\nframes " << after
    << "\n";
  return s.str();
}

// The build's test assets, copied into each test's directory; empty when they are not built.
std::string g_assets;

class ScreensE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"checkers-headless", "checkers-engine"})
      if (!exists(kBin + "/" + tool)) return;
    g_assets = test_assets();
  }
  void SetUp() override {
    if (g_assets.empty())
      GTEST_SKIP() << "checkers-headless, checkers-engine or the test assets are not built in "
                   << kBin;
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path();
    ASSERT_EQ(std::system(("cp -r " + shellquote(g_assets + "/.") + " " + shellquote(dir_)).c_str()), 0);
  }

  // Runs the game in `outmode` (linear frame buffer, timed start-up pauses) with a script on
  // the virtual clock; returns its exit status.
  int play(int outmode, const std::string& script) {
    const unsigned char cfg[3] = {(unsigned char)outmode, 1, 0};
    std::FILE* f = std::fopen((dir_ + "/checkers.cfg").c_str(), "wb");
    if (!f) return -1;
    std::fwrite(cfg, 1, 3, f);
    std::fclose(f);
    std::ofstream(dir_ + "/script.txt") << script << "quit\n";
    std::string cmd = "'" + kBin + "/checkers-headless' --run-dir '" + dir_ + "' --script '" +
                      dir_ + "/script.txt' --captures '" + dir_ + "' --clock virtual --time-limit 600";
    return exit_status(std::system(cmd.c_str()));
  }
  Picture cap(const std::string& name) {
    Picture p;
    EXPECT_TRUE(readppm(dir_ + "/" + name, p)) << "capture " << name;
    if (p.rgb.empty()) p.rgb.resize(640 * 480 * 3), p.w = 640, p.h = 480;
    return p;
  }
  void writesave(const unsigned char b[8][8]) {
    std::FILE* f = std::fopen((dir_ + "/Save.csg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b, 1, 64, f);
    std::fclose(f);
  }
  bool readsave(unsigned char b[8][8]) {
    std::FILE* f = std::fopen((dir_ + "/Save.csg").c_str(), "rb");
    if (!f) return false;
    bool ok = std::fread(b, 1, 64, f) == 64;
    std::fclose(f);
    return ok;
  }
  // checkers-engine's answer to the first white move (5, fy) -> (4, ty) at a depth and
  // personality; false when it cannot be run.
  bool engine(int fy, int ty, int skill, int type, unsigned char out[8][8]) {
    unsigned char pos[8][8];
    set_start_position(pos);
    pos[5][fy] = 0;
    pos[4][ty] = 2;
    std::string in = dir_ + "/engine-in.csg", res = dir_ + "/engine-out.csg";
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return false;
    std::fwrite(pos, 1, 64, f);
    std::fclose(f);
    std::string cmd = "'" + kBin + "/checkers-engine' --skill " + std::to_string(skill) +
                      " --type " + std::to_string(type) + " --write '" + res + "' '" + in +
                      "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    f = std::fopen(res.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fread(out, 1, 64, f) == 64;
    std::fclose(f);
    return ok;
  }
  const ScratchDir scratch_{"checkers-screens-run"};
  std::string dir_;
};

Box icon(int i) { return {80 + 352 * (i / 3), 168 + 80 * (i % 3), 128, 40}; }

// Every pixel of icon i in `dim` is the one in `lit` halved: (0 x 127 + c x 128) / 256.
int notdimmed(const Picture& lit, const Picture& dim, int i, Box skip = {0, 0, 0, 0}) {
  Box r = icon(i);
  int n = 0;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++) {
      if (skip.has(x, y)) continue;
      for (int c = 0; c < 3; c++)
        if (dim.at(x, y)[c] != lit.at(x, y)[c] >> 1) n++;
    }
  return n;
}

// The depth marker of depth d: white rows 116 + 28 d .. +7, black just outside them.
void expect_marker(const Picture& p, int d) {
  int top = 116 + 28 * d;
  EXPECT_TRUE(p.white(290, top)) << "depth " << d;
  EXPECT_TRUE(p.white(350, top + 7)) << "depth " << d;
  EXPECT_TRUE(p.black(290, top - 1)) << "depth " << d;
  EXPECT_TRUE(p.black(290, top + 8)) << "depth " << d;
}

bool menucolumnblack(const Picture& p) {
  for (int y = 0; y < 480; y++)
    for (int x = 480; x < 640; x++)
      if (!p.black(x, y)) return false;
  return true;
}

// Black's answer to the first white move (5, fy) -> (4, ty) as the search gives it.
ai_choice answer(int fy, int ty, int skill, void (*eval)(BOARD&)) {
  unsigned char pos[8][8];
  set_start_position(pos);
  pos[5][fy] = 0;
  pos[4][ty] = 2;
  int saved_skill = AI_SKILL;
  void (*saved_eval)(BOARD&) = calcBOARD;
  AI_SKILL = skill;
  calcBOARD = eval;
  ai_choice c = choose_move(pos, false);
  AI_SKILL = saved_skill;
  calcBOARD = saved_eval;
  return c;
}

// The script of that move: drag the man from its square centre to the target's.
std::string whitemove(int fy, int ty) {
  std::ostringstream s;
  s << "move 330 " << 60 * fy + 30 << "\nframes 2\ndown left\nframes 2\nmove 270 " << 60 * ty + 30
    << "\nframes 2\nup left\nframes 5\n";
  return s.str();
}

}  // namespace

TEST_F(ScreensE2E, ChoiceScreenHitAreasThenFuzzyPlacementEndsOnTheStartingBoard) {
  std::string s = kPrelude;
  s += leftclick(550, 140, 4) + "capture open.ppm\n";
  s += "key f10\nframes 2\n";
  s += leftclick(208, 330, 2) + "capture fuzzy.ppm\n";    // last pixel of the icon column
  s += leftclick(500, 260, 2) + "capture right.ppm\n";    // a locked icon
  s += leftclick(320, 143, 2) + "capture above.ppm\n";    // one row above the bar
  s += leftclick(320, 400, 2) + "capture deepest.ppm\n";  // the bar's last row: depth 10
  s += "move 300 430\nframes 2\ndown right\ncapture animend.ppm\nup right\n";
  s += "move 620 10\nframes 3\ncapture after.ppm\n";
  ASSERT_EQ(play(1, s), 0);
  Picture start = cap("start.ppm"), open = cap("open.ppm"), fuzzy = cap("fuzzy.ppm"),
          right = cap("right.ppm"), above = cap("above.ppm"), deepest = cap("deepest.ppm"),
          animend = cap("animend.ppm"), after = cap("after.ppm");

  // Opens on the default personality and depth 2.
  EXPECT_EQ(notdimmed(fuzzy, open, 2), 0) << "icon 2 is dimmed at first";
  EXPECT_EQ(notdimmed(open, fuzzy, 0), 0) << "icon 0 is dimmed once icon 2 is chosen";
  expect_marker(open, 2);
  EXPECT_EQ(filesize(dir_ + "/check0.bmp"), 54 + 640 * 480 * 3) << "F10 on the choice screen";

  // The locked icon changes nothing.
  Box cursor = {500, 260, 32, 32};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(differing(fuzzy, right, icon(i), cursor), 0) << "icon " << i;
  expect_marker(above, 2);
  expect_marker(deepest, 10);
  EXPECT_TRUE(deepest.black(290, 172));

  // The right button leaves at once; the last animation frame is the bare starting board.
  EXPECT_EQ(differing(start, animend, kBoard), 0);
  EXPECT_TRUE(menucolumnblack(animend));
  EXPECT_EQ(differing(start, after, kBoard), 0);
  EXPECT_EQ(differing(start, after, kLoadButton), 0);
}

TEST_F(ScreensE2E, AggressorWaitsForTheReleaseEndsExactlyAndPlaysAsTheSearchDoes) {
  std::string s = kPrelude;
  s += leftclick(550, 140, 4);
  s += leftclick(150, 260, 2);  // the aggressor
  s += leftclick(320, 200, 2);  // depth 3
  s += "move 300 430\nframes 2\ndown left\nframes 20\ncapture held.ppm\nup left\n";
  s += "capture animend.ppm\nmove 620 10\nframes 3\ncapture after.ppm\n";
  // White's man on (5, 3) steps to (4, 2); black answers; the position is saved.
  s += whitemove(3, 2) + leftclick(550, 272, 3);
  ASSERT_EQ(play(1, s), 0);
  Picture start = cap("start.ppm"), held = cap("held.ppm"), animend = cap("animend.ppm"),
          after = cap("after.ppm");

  // While the left button stays down on done, the choice screen is still shown.
  expect_marker(held, 3);
  EXPECT_FALSE(menucolumnblack(held) && differing(start, held, kBoard) == 0);
  EXPECT_EQ(differing(start, animend, kBoard), 0);
  EXPECT_TRUE(menucolumnblack(animend));
  EXPECT_EQ(differing(start, after, kBoard), 0);

  ai_choice want = answer(3, 2, 3, calcBOARD2);
  ASSERT_TRUE(want.ok);
  // The position tells the aggressor from the other two personalities.
  ASSERT_NE(std::memcmp(want.after, answer(3, 2, 3, calcBOARD1).after, 64), 0);
  ASSERT_NE(std::memcmp(want.after, answer(3, 2, 3, calcBOARD0).after, 64), 0);
  unsigned char saved[8][8];
  ASSERT_TRUE(readsave(saved));
  EXPECT_EQ(std::memcmp(saved, want.after, 64), 0) << "black's answer at depth 3, aggressor";
  unsigned char cli[8][8];
  ASSERT_TRUE(engine(3, 2, 3, 1, cli));
  EXPECT_EQ(std::memcmp(saved, cli, 64), 0) << "checkers-engine --skill 3 --type 1";
}

TEST_F(ScreensE2E, DefaultPlacementApproachesTheBoardFromBelow) {
  std::string s = kPrelude;
  s += leftclick(550, 140, 4);
  s += leftclick(150, 180, 2);  // the default personality
  s += leftclick(320, 200, 2);  // depth 3
  s += "move 300 430\nframes 2\ndown left\nframes 2\nup left\n";
  s += "capture animend.ppm\nmove 620 10\nframes 3\ncapture after.ppm\n";
  s += whitemove(3, 4) + leftclick(550, 272, 3);
  ASSERT_EQ(play(1, s), 0);
  Picture start = cap("start.ppm"), animend = cap("animend.ppm"), after = cap("after.ppm");
  int worst = 0, above = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 480; x++)
      for (int c = 0; c < 3; c++) {
        int d = start.at(x, y)[c] - animend.at(x, y)[c];
        if (d < 0) above++;
        if (d > worst) worst = d;
      }
  EXPECT_LE(worst, 3);
  EXPECT_EQ(above, 0);
  EXPECT_TRUE(menucolumnblack(animend));
  EXPECT_EQ(differing(start, after, kBoard), 0);

  ai_choice want = answer(3, 4, 3, calcBOARD1);
  ASSERT_TRUE(want.ok);
  // The position tells depth 3 from depths 2 and 4, and the default from the aggressor.
  for (ai_choice other :
       {answer(3, 4, 2, calcBOARD1), answer(3, 4, 4, calcBOARD1), answer(3, 4, 3, calcBOARD2)})
    ASSERT_NE(std::memcmp(want.after, other.after, 64), 0);
  unsigned char saved[8][8];
  ASSERT_TRUE(readsave(saved));
  EXPECT_EQ(std::memcmp(saved, want.after, 64), 0) << "black's answer at depth 3, default";
  unsigned char cli[8][8];
  ASSERT_TRUE(engine(3, 4, 3, 0, cli));
  EXPECT_EQ(std::memcmp(saved, cli, 64), 0) << "checkers-engine --skill 3 --type 0";
}

TEST_F(ScreensE2E, PieceSetCellsAndTheChosenKingOnTheBoard) {
  unsigned char pos[8][8];
  set_start_position(pos);
  pos[3][3] = 12;  // a white king on a square that is empty at the start
  writesave(pos);
  std::string s = kPrelude;
  s += leftclick(550, 208, 3) + "move 620 10\nframes 3\ncapture king0.ppm\n";
  // The opening click lies over design 9's cell; it must not choose it.
  s += leftclick(550, 336, 3) + "capture opened.ppm\n";
  s += leftclick(169, 301, 2) + "capture c0.ppm\n";
  s += leftclick(170, 302, 2) + "capture c6.ppm\n";
  s += leftclick(590, 362, 2) + "capture c9.ppm\n";
  s += leftclick(591, 200, 2) + "capture c9b.ppm\n";
  s += leftclick(300, 363, 2) + "capture c9c.ppm\n";
  s += "key f10\nframes 2\n";
  s += leftclick(300, 430, 3) + "move 620 10\nframes 3\ncapture king9.ppm\n";
  ASSERT_EQ(play(1, s), 0);

  const int expect_mark[6] = {0, 0, 6, 9, 9, 9};
  const char* names[6] = {"opened.ppm", "c0.ppm", "c6.ppm", "c9.ppm", "c9b.ppm", "c9c.ppm"};
  for (int k = 0; k < 6; k++) {
    Picture p = cap(names[k]);
    for (int i = 0; i < 10; i++) {
      int x = (i % 5) * 120 + 50 + 58, y = (i / 5) * 120 + 182 + 58;  // a corner the king leaves
      EXPECT_EQ(p.white(x, y), i == expect_mark[k]) << names[k] << " design " << i;
    }
  }
  EXPECT_EQ(filesize(dir_ + "/check0.bmp"), 54 + 640 * 480 * 3) << "F10 on the piece-set screen";

  // The king square: the empty square of the start blended with the design through its mask.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  int w, h;
  _BGR* k0 = loadBMP("QORV\\whiteK0.ckr", &w, &h);
  unsigned char* m0 = loadBMP8("QORV\\whiteK02.ckr", &w, &h);
  _BGR* k9 = loadBMP("QORV\\whitek9.ckr", &w, &h);
  unsigned char* m9 = loadBMP8("QORV\\whitek92.ckr", &w, &h);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(k0 && m0 && k9 && m9);
  Picture start = cap("start.ppm"), king0 = cap("king0.ppm"), king9 = cap("king9.ppm");
  auto wrong = [&](const Picture& got, const _BGR* k, const unsigned char* m) {
    int n = 0;
    for (int i = 0; i < 60; i++)
      for (int j = 0; j < 60; j++) {
        const unsigned char* under = start.at(180 + j, 180 + i);  // red, green, blue
        int l = i * 60 + j, mm = m[l];
        const unsigned char sprite[3] = {k[l].r, k[l].g, k[l].b};
        for (int c = 0; c < 3; c++) {
          int want = mm == 255 ? under[c] : (under[c] * mm + sprite[c] * (255 - mm)) / 256;
          if (got.at(180 + j, 180 + i)[c] != want) n++;
        }
      }
    return n;
  };
  EXPECT_EQ(wrong(king0, k0, m0), 0) << "the king before the piece-set screen";
  EXPECT_EQ(wrong(king9, k9, m9), 0) << "the king in design 9";
  std::free(k0);
  std::free(m0);
  std::free(k9);
  std::free(m9);
}

TEST_F(ScreensE2E, AboutLeavesOnALeftClickOrEscButNotOnARightClick) {
  std::string s = kPrelude;
  s += leftclick(550, 400, 30);
  s += "down right\nframes 3\nup right\nframes 3\ncapture rightclick.ppm\n";
  s += "key f10\nframes 3\n";
  // The left click lands on the about button itself; it must not open the screen again.
  s += "down left\nframes 2\nup left\nframes 5\ncapture left.ppm\n";
  s += leftclick(550, 400, 10) + "key esc\nframes 5\ncapture esc.ppm\n";
  ASSERT_EQ(play(1, s), 0);
  Picture start = cap("start.ppm"), rightclick = cap("rightclick.ppm"), left = cap("left.ppm"),
          esc = cap("esc.ppm");
  EXPECT_GT(differing(start, rightclick, kLoadButton), 0) << "still on the about screen";
  EXPECT_EQ(filesize(dir_ + "/check0.bmp"), 54 + 640 * 480 * 3) << "F10 on the about screen";
  EXPECT_EQ(differing(start, left, kBoard), 0);
  EXPECT_EQ(differing(start, left, kLoadButton), 0);
  EXPECT_EQ(differing(start, esc, kBoard), 0);
  EXPECT_EQ(differing(start, esc, kLoadButton), 0);
}

TEST_F(ScreensE2E, EightBitModesGetTheGamePaletteBackAfterEachScreen) {
  for (int mode : {4, 5}) {
    SCOPED_TRACE(mode);
    std::string s = kPrelude;
    s += leftclick(550, 400, 20) + "key esc\nframes 3\nmove 620 10\nframes 3\ncapture a.ppm\n";
    s += leftclick(550, 336, 3) + leftclick(300, 430, 3) + "move 620 10\nframes 3\ncapture d.ppm\n";
    s += leftclick(550, 140, 4) + leftclick(150, 260, 2) + leftclick(300, 430, 2) +
         "move 620 10\nframes 3\ncapture n.ppm\n";
    ASSERT_EQ(play(mode, s), 0);
    Picture start = cap("start.ppm");
    for (const char* name : {"a.ppm", "d.ppm", "n.ppm"}) {
      Picture p = cap(name);
      if (mode == 5) {
        EXPECT_EQ(differing(start, p, kBoard), 0) << name;
        EXPECT_EQ(differing(start, p, kLoadButton), 0) << name;
      } else {
        // Error diffusion carries the error of the animated menu column across the rows, so
        // the same board comes out slightly differently; another palette is far off.
        EXPECT_LT(meandifference(start, p, kBoard), 3.0) << name;
      }
    }
  }
}
