// The six palettes: how far each screen's pictures move when shown through them, compared with
// a generic colour cube, and the nearest-colour rule the measurement uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/assets.h"
#include "core/palette.h"

namespace {

const ag::AssetSet& assets() {
  static ag::AssetSet set = ag::build_assets();
  return set;
}

// A palette that knows nothing of the pictures: a 6 x 7 x 6 cube and a grey ramp.
std::array<ag::Entry, 256> cube() {
  std::array<ag::Entry, 256> p{};
  int k = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 6; ++b) p[k++] = {(uint8_t)(b * 51), (uint8_t)(g * 42.5), (uint8_t)(r * 51), 0};
  for (int i = 0; k < 256; ++i, ++k) p[k] = {(uint8_t)(i * 255 / 3), (uint8_t)(i * 255 / 3), (uint8_t)(i * 255 / 3), 0};
  return p;
}

TEST(Palettes, EachServesItsPicturesCloselyAndBetterThanACube) {
  ASSERT_EQ(assets().palettes.size(), 6u);
  auto generic = cube();
  auto generic_table = ag::nearest_table(generic);
  std::printf("%-11s %-8s %12s %12s\n", "palette", "picture", "mean error", "cube error");
  for (const ag::PaletteUse& u : assets().palettes) {
    SCOPED_TRACE(u.name);
    auto table = ag::nearest_table(u.pal);
    ASSERT_FALSE(u.pictures.empty());
    for (size_t i = 0; i < u.pictures.size(); ++i) {
      double e = ag::mean_error(table, u.pal, u.pictures[i]);
      double c = ag::mean_error(generic_table, generic, u.pictures[i]);
      std::printf("%-11s %-8zu %12.2f %12.2f\n", u.name.c_str(), i, e, c);
      ::testing::Test::RecordProperty(u.name + "_" + std::to_string(i), std::to_string(e));
      // Mean distance in 8-bit units; the grid of the table alone costs about 2.
      EXPECT_LT(e, 6.0) << "picture " << i;
      EXPECT_LT(e, c * 0.7) << "picture " << i << " is served no better than by a generic cube";
    }
  }
}

TEST(Palettes, BlackAndWhiteAreExactAndEntriesDistinct) {
  for (const ag::PaletteUse& u : assets().palettes) {
    SCOPED_TRACE(u.name);
    EXPECT_EQ(u.pal[0].r + u.pal[0].g + u.pal[0].b, 0);
    EXPECT_EQ(u.pal[1].r & u.pal[1].g & u.pal[1].b, 255);
    int same = 0;
    for (int i = 0; i < 256; ++i)
      for (int j = i + 1; j < 256; ++j)
        if (u.pal[i].r == u.pal[j].r && u.pal[i].g == u.pal[j].g && u.pal[i].b == u.pal[j].b) ++same;
    // Wasted entries mean a poorer picture; a few coincide after rounding.
    EXPECT_LT(same, 8);
  }
}

TEST(Palettes, FileBytesAreThePalette) {
  for (const ag::PaletteUse& u : assets().palettes) {
    const ag::File* f = nullptr;
    for (const ag::File& x : assets().files)
      if (x.name == u.name) f = &x;
    ASSERT_NE(f, nullptr) << u.name;
    ASSERT_EQ(f->bytes.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(f->bytes[4 * i], u.pal[i].b);
      EXPECT_EQ(f->bytes[4 * i + 1], u.pal[i].g);
      EXPECT_EQ(f->bytes[4 * i + 2], u.pal[i].r);
    }
  }
}

TEST(NearestRule, LowestIndexWinsAndGridColoursAreUsed) {
  std::array<ag::Entry, 256> p{};
  p[255] = {255, 255, 255, 0};
  auto t = ag::nearest_table(p);
  EXPECT_EQ(t[0], 0);                                // black: all black entries tie, 0 wins
  EXPECT_EQ(t[(63 << 11) | (63 << 5) | 31], 255);   // (252, 252, 248)
  // Two identical entries: the lower one.
  p[10] = p[20] = {0, 0, 200, 0};
  t = ag::nearest_table(p);
  EXPECT_EQ(t[(50 << 11)], 10);
  // Farther than 336 from every entry: index 0.
  std::array<ag::Entry, 256> far{};
  far[7] = {0, 0, 10, 0};
  auto tf = ag::nearest_table(far);
  EXPECT_EQ(tf[(63 << 11) | (63 << 5) | 31], 0);  // (252, 252, 248) is 430 away from entry 7
  EXPECT_EQ(tf[(3 << 11)], 7);                    // (12, 0, 0) is nearest to entry 7
}

TEST(Fitting, RecoversFewDistinctColoursExactly) {
  ag::ColourSet s;
  const ag::C8 cols[] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {128, 128, 0}};
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < 100 * (k + 1); ++n) s.add(cols[k]);
  auto pal = ag::fit_palette(s, {{0, 0, 0}, {255, 255, 255}});
  auto t = ag::nearest_table(pal);
  for (const ag::C8& c : cols) {
    const ag::Entry& e = pal[t[((c.r >> 2) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)]];
    EXPECT_LE(std::abs(e.r - c.r) + std::abs(e.g - c.g) + std::abs(e.b - c.b), 0);
  }
}

}  // namespace
