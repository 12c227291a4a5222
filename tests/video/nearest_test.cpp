// The nearest-colour table and the colour ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "levels.h"
#include "frames.h"
#include "video/gengcpp.h"
#include "literal.h"

namespace {

using Pal = std::vector<_BGRA>;

std::vector<unsigned char> fast(const Pal& p) {
  std::vector<unsigned char> t(NEARESTTAB_SIZE, 0xEE);
  buildnearesttab(p.data(), t.data());
  return t;
}
std::vector<unsigned char> literal(const Pal& p) {
  std::vector<unsigned char> t(NEARESTTAB_SIZE, 0xEE);
  buildnearesttab_literal(p.data(), t.data());
  return t;
}
unsigned idx(int r6, int g6, int b5) { return (r6 << 11) | (g6 << 5) | b5; }

// Whether the float nearest sqrt(d2) lies above it.
bool roundsup(int d2) {
  double d = std::sqrt((double)d2);
  return (double)(float)d > d;
}

TEST_P(EachLevel, MatchesTheReferenceOnAllKindsOfPalettes) {
  struct Case {
    const char* name;
    Pal pal;
  };
  std::vector<Case> cases;
  cases.push_back({"random", vframes::randompalette(21)});
  cases.push_back({"random 2", vframes::randompalette(22)});
  cases.push_back({"cube and greys", vframes::cubepalette()});
  Pal blackwhite(256, _BGRA{0, 0, 0, 0});
  blackwhite[255] = {255, 255, 255, 0};
  cases.push_back({"all black but the last", blackwhite});
  cases.push_back({"all white (far colours map to 0)", Pal(256, _BGRA{255, 255, 255, 0})});
  // Repeated colours scattered through the palette: ties at every kind of distance.
  Pal dup = vframes::randompalette(23);
  for (int k = 0; k < 256; k++) dup[k] = dup[(k * 7) % 16];
  cases.push_back({"sixteen colours repeated", dup});
  // Pairs mirrored around grid colours: two different colours at the same distance.
  Pal mirror(256);
  std::mt19937 rng(24);
  for (int k = 0; k < 256; k += 2) {
    int R = 4 * (int)(rng() % 64), G = 4 * (int)(rng() % 64), B = 8 * (int)(rng() % 32);
    int dr = (int)(rng() % 9) - 4, dg = (int)(rng() % 9) - 4, db = (int)(rng() % 9) - 4;
    auto c = [](int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); };
    mirror[k] = {c(B + db), c(G + dg), c(R + dr), 0};
    mirror[k + 1] = {c(B - db), c(G - dg), c(R - dr), 0};
  }
  cases.push_back({"mirrored pairs", mirror});
  Pal grid(256);
  for (int k = 0; k < 256; k++)
    grid[k] = {(unsigned char)(8 * (k % 32)), (unsigned char)(4 * ((k / 32) * 9)), 128, 0};
  cases.push_back({"entries on the grid itself", grid});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = fast(c.pal), b = literal(c.pal);
    int diff = 0;
    for (unsigned i = 0; i < NEARESTTAB_SIZE; i++) diff += a[i] != b[i];
    EXPECT_EQ(0, diff) << "entries that differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EachLevel, kAllLevels, levelname);

TEST(NearestTable, BlackPaletteWithOneWhiteEntry) {
  Pal p(256, _BGRA{0, 0, 0, 0});
  p[255] = {255, 255, 255, 0};
  auto t = fast(p);
  EXPECT_EQ(0, t[idx(0, 0, 0)]) << "all black entries at distance 0: the lowest index";
  EXPECT_EQ(255, t[idx(63, 63, 31)]) << "(252, 252, 248)";
}

TEST(NearestTable, FarColoursMapToZero) {
  // Every entry at (255, 255, 255): black is sqrt(3) x 255 = 441.7 away, beyond 336.0.
  Pal p(256, _BGRA{255, 255, 255, 0});
  auto t = fast(p);
  EXPECT_EQ(0, t[idx(0, 0, 0)]);
  // (252, 252, 248) is sqrt(67) away from all 256: the first, or the last if the best rounded up.
  EXPECT_EQ(roundsup(67) ? 255 : 0, t[idx(63, 63, 31)]);
}

TEST(NearestTable, TiesGoByHowTheSinglePrecisionBestRounds) {
  // Two identical entries, 3 and 200, at integer squared distance D from the grid colour
  // (0, 0, 0): the first stays when sqrt(D) is held exactly or rounded down, the later one
  // takes over when the stored best was rounded up.
  int up = -1, down = -1;
  for (int r = 1; r < 60 && (up < 0 || down < 0); r++)
    for (int g = 0; g <= r && (up < 0 || down < 0); g++) {
      int d2 = r * r + g * g;
      if (std::sqrt((double)d2) == std::floor(std::sqrt((double)d2))) continue;
      if (roundsup(d2) && up < 0) up = r * 256 + g;
      if (!roundsup(d2) && down < 0) down = r * 256 + g;
    }
  ASSERT_GE(up, 0);
  ASSERT_GE(down, 0);
  const struct { int rg; int want; const char* what; } cases[] = {
      {up, 200, "rounded up: the later entry"},
      {down, 3, "rounded down: the first entry"},
      {1 * 256 + 0, 3, "whole-number distance: the first entry"}};
  for (auto c : cases) {
    Pal p(256, _BGRA{255, 255, 255, 0});
    p[3] = p[200] = {0, (unsigned char)(c.rg & 255), (unsigned char)(c.rg >> 8), 0};
    EXPECT_EQ(c.want, fast(p)[idx(0, 0, 0)]) << c.what;
    EXPECT_EQ(c.want, literal(p)[idx(0, 0, 0)]) << c.what;
  }
}

TEST(ShadePal, RampsInSinglePrecision) {
  std::vector<_BGR> pal(640, _BGR{7, 7, 7});
  Shade_Pal(0, 63, pal.data(), 0, 0, 0, 127, 0, 0);
  const int at[] = {0, 9, 18, 27, 36, 45, 54, 63};
  const int want[] = {0, 18, 36, 54, 72, 90, 108, 127};
  for (int i = 0; i < 8; i++) EXPECT_EQ(want[i], pal[at[i]].r) << "entry " << at[i];
  EXPECT_EQ(0, pal[63].g);
  EXPECT_EQ(7, pal[64].r) << "nothing past e";

  const struct { int n; int last; } ends[] = {{41, 254}, {63, 255}, {255, 255}, {639, 255}};
  for (auto c : ends) {
    Shade_Pal(0, c.n, pal.data(), 0, 0, 0, 0, 255, 0);
    EXPECT_EQ(c.last, pal[c.n].g) << "e - s = " << c.n;
    EXPECT_EQ(0, pal[0].g);
  }
  // A falling ramp with an offset start.
  Shade_Pal(10, 20, pal.data(), 200, 100, 50, 100, 100, 150);
  EXPECT_EQ(200, pal[10].r);
  EXPECT_EQ(100, pal[20].r);
  EXPECT_EQ(150, pal[20].b);
}

TEST(ShadePal, EmptyAndSingleRanges) {
  std::vector<_BGR> pal(8, _BGR{7, 7, 7});
  Shade_Pal(5, 4, pal.data(), 1, 2, 3, 4, 5, 6);
  for (auto& e : pal) EXPECT_EQ(7, e.r);
  Shade_Pal(3, 3, pal.data(), 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(1, pal[3].r);
  EXPECT_EQ(2, pal[3].g);
  EXPECT_EQ(3, pal[3].b);
  EXPECT_EQ(7, pal[4].r);
}

}  // namespace
