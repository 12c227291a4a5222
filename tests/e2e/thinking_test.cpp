// While the computer thinks (a full-width search of depth 9, over a second), the timer redraw
// keeps the board, the animated menu and the busy cursor on screen, and menu clicks do nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "media/bgr.h"
#include "media/bmp.h"

namespace {
using namespace e2e;

// The new-game screen at depth 9 and back to the board.
const std::string kDepth9 = std::string(kStarted) + "click 550 140\nframes 10\nclick 320 370\nframes 3\n" +
                            "click 300 430\nframes 60\n";

struct Cursor {
  std::vector<_BGR> colour;
  std::vector<unsigned char> mask;
};
// A 32 x 32 cursor picture and its mask (red byte), as the game loads them.
Cursor loadcursor(const Game& g, const char* colour, const char* mask) {
  Cursor c;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir(g.run().c_str()) != 0) return c;
  int w = 0, h = 0;
  _BGR* cp = loadBMP(colour, &w, &h);
  _BGR* mp = loadBMP(mask, &w, &h);
  if (chdir(cwd) != 0 || cp == nullptr || mp == nullptr) {
    free(cp);
    free(mp);
    return c;
  }
  c.colour.assign(cp, cp + 32 * 32);
  for (int i = 0; i < 32 * 32; i++) c.mask.push_back(mp[i].r);
  free(cp);
  free(mp);
  return c;
}

// Every opaque cursor pixel is in the picture at (x, y) as the blend draws it.
bool cursor_at(const Picture& p, const Cursor& c, int x, int y) {
  if (!p.valid() || c.colour.empty()) return false;
  int opaque = 0;
  for (int i = 0; i < 32; i++)
    for (int j = 0; j < 32; j++) {
      if (c.mask[i * 32 + j] != 0) continue;
      opaque++;
      const _BGR& s = c.colour[i * 32 + j];
      const unsigned char* q = p.at(x + j, y + i);
      if (q[0] != (s.r * 255) >> 8 || q[1] != (s.g * 255) >> 8 || q[2] != (s.b * 255) >> 8) return false;
    }
  return opaque > 20;
}

bool same_region(const Picture& a, const Picture& b, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++)
      for (int k = 0; k < 3; k++)
        if (a.at(x, y)[k] != b.at(x, y)[k]) return false;
  return true;
}

TEST(Thinking, RedrawShowsBusyCursorAndAnimatedMenuAndIgnoresClicks) {
  Game g;
  // The player holds the left button on save during the first ticks of the search.
  Result r = g.play(kDepth9 + "capture before\n" + drag(5, 1, 4, 2) + "frames 2\ncapture after\n",
                    "--full-width --think-captures 12 --think-press 520 265");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Picture> think;
  for (int i = 0; i < 12; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "think-%03d", i);
    Picture p = g.capture(name);
    if (p.valid()) think.push_back(p);
  }
  ASSERT_GE(think.size(), 2u) << "the search drew fewer than two frames";
  const Cursor busy = loadcursor(g, "QORV\\mousecur2.ckr", "QORV\\mousemas2.ckr");
  const Cursor normal = loadcursor(g, "QORV\\mousecur.ckr", "QORV\\mousemas.ckr");
  ASSERT_FALSE(busy.colour.empty());
  for (size_t i = 0; i < think.size(); i++) {
    EXPECT_TRUE(cursor_at(think[i], busy, 520, 265)) << "frame " << i;
    EXPECT_FALSE(cursor_at(think[i], normal, 520, 265)) << "frame " << i;
  }
  // The logo keeps moving from redraw to redraw.
  bool moved = false;
  for (size_t i = 1; i < think.size(); i++) moved = moved || !same_region(think[0], think[i], 480, 0, 160, 32);
  EXPECT_TRUE(moved);
  // The board of the redraws is the position after white's move: the moved man is on (4, 2).
  const Picture before = g.capture("before"), after = g.capture("after");
  ASSERT_TRUE(before.valid() && after.valid());
  EXPECT_FALSE(same_region(before, think[0], 4 * 60, 2 * 60, 60, 60));
  EXPECT_TRUE(same_region(before, think[0], 0, 0, 60, 60));
  // Back in the game loop the normal cursor returns; the press on save wrote nothing.
  EXPECT_TRUE(cursor_at(after, normal, 520, 265));
  EXPECT_FALSE(fs::exists(g.run("Save.csg")));
}

// Searches shorter than the hold (a tick or a few on the virtual clock, where they take the
// same ticks every time): the press ends with the search at the latest, so the menu does not act
// on it after the reply (save would write Save.csg).
TEST(Thinking, PressEndsWithAShortSearch) {
  for (int y : {322, 350}) {  // depth 7 (shorter than the hold) and 8 on the new-game screen's bar
    const std::string depth = std::string(kStarted) + "click 550 140\nframes 10\nclick 320 " + std::to_string(y) +
                              "\nframes 3\nclick 300 430\nframes 60\n";
    Game g;
    Result r = g.play(depth + drag(5, 1, 4, 2) + "frames 30\ncapture after\n",
                      "--clock virtual --full-width --think-press 520 265");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(g.capture("after").valid());
    EXPECT_FALSE(fs::exists(g.run("Save.csg"))) << "bar at y " << y;
  }
}

TEST(Thinking, ExitDuringTheSearchDoesNotLeave) {
  Game g;
  Result r = g.play(kDepth9 + drag(5, 1, 4, 2) + "frames 3\ncapture after\n",
                    "--full-width --think-captures 2 --think-press 520 440");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(g.capture("think-001").valid());
  // Still in the game afterwards: the board, not the closing picture.
  const Picture after = g.capture("after");
  ASSERT_TRUE(after.valid());
  EXPECT_TRUE(cursor_at(after, loadcursor(g, "QORV\\mousecur.ckr", "QORV\\mousemas.ckr"), 520, 440));
}
}  // namespace
