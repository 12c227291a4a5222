// The blitters and the board drawing: clipping, shading, the mask blend and square placement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/bgr.h"
#include "rules/board.h"
#include "screens/images.h"
#include "screens/loading.h"
#include "screens/sprites.h"
#include "sprites_literal.h"

namespace {
_BGR px(int x, int y) { return bbuffer[y * 640 + x]; }
bool same(_BGR a, _BGR b) { return a.b == b.b && a.g == b.g && a.r == b.r; }

class SpritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_.assign(640 * 480, _BGR{0, 0, 0});
    shade_.assign(256 * 960, 0);
    bbuffer = frame_.data();
    disteffect = shade_.data();
    initdisteffect();
  }
  void TearDown() override {
    bbuffer = nullptr;
    disteffect = nullptr;
  }
  std::vector<_BGR> frame_;
  std::vector<unsigned char> shade_;
};

// A w x h sprite whose pixel (j, i) encodes its own column and row.
std::vector<_BGR> numbered(int w, int h) {
  std::vector<_BGR> s(w * h);
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++) s[i * w + j] = _BGR{static_cast<unsigned char>(j), static_cast<unsigned char>(i), 7};
  return s;
}

TEST_F(SpritesTest, OpaqueCopyClipsAndKeepsSpriteIndex) {
  std::vector<_BGR> s = numbered(60, 60);
  showbmp(-10, 470, s.data(), 60, 60);
  // Columns 10..59 land on screen columns 0..49, rows 0..9 on screen rows 470..479.
  EXPECT_TRUE(same(px(0, 470), (_BGR{10, 0, 7})));
  EXPECT_TRUE(same(px(49, 479), (_BGR{59, 9, 7})));
  EXPECT_TRUE(same(px(50, 470), (_BGR{0, 0, 0})));
  EXPECT_TRUE(same(px(0, 469), (_BGR{0, 0, 0})));
  // Far off screen: nothing drawn, nothing read out of range.
  showbmp(700, 10, s.data(), 60, 60);
  showbmp(-100, -100, s.data(), 60, 60);
  EXPECT_TRUE(same(px(639, 10), (_BGR{0, 0, 0})));
}

TEST_F(SpritesTest, MaskBlend) {
  struct Case {
    unsigned char m, buf, spr, want;
  };
  const Case cases[] = {
      {255, 200, 100, 200},  // transparent
      {0, 50, 255, 254},     // opaque comes out one step darker
      {0, 50, 0, 0},
      {128, 200, 100, 149},  // (200 * 128 + 100 * 127) / 256
  };
  for (const Case& c : cases) {
    bbuffer[0] = _BGR{c.buf, c.buf, c.buf};
    _BGR s{c.spr, c.spr, c.spr};
    unsigned char m = c.m;
    showbmp3(0, 0, &s, &m, 1, 1);
    EXPECT_EQ(px(0, 0).r, c.want) << int(c.m);
    EXPECT_EQ(px(0, 0).b, c.want) << int(c.m);
  }
}

TEST_F(SpritesTest, ShadedCopyDarkensTowardTopLeft) {
  _BGR s{200, 200, 200};
  struct Case {
    int x, y;
    unsigned char want;
  };
  // Inside the board, and beyond it where the table has no column: the nearest one is used.
  const Case cases[] = {{0, 0, 103}, {240, 240, 136}, {479, 479, 200}, {639, 479, 200}, {600, 400, 200}};
  for (const Case& c : cases) {
    showbmp2(c.x, c.y, &s, 1, 1);
    EXPECT_EQ(px(c.x, c.y).g, c.want) << c.x << "," << c.y;
  }
}

TEST_F(SpritesTest, ShadedCopyMatchesThePixelByPixelFormOnAndOffTheScreen) {
  unsigned seed = 12345;
  auto next = [&] { return static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16); };
  std::vector<_BGR> sprite(60 * 60);
  for (_BGR& p : sprite) p = _BGR{next(), next(), next()};
  const int at[][2] = {{0, 0}, {-30, 10}, {610, 450}, {-59, -59}, {639, 479}, {500, -20}, {-100, 50}, {700, 10}, {420, 420}};
  for (const auto& p : at) {
    std::vector<_BGR> want = frame_;
    bbuffer = want.data();
    showbmp2_literal(p[0], p[1], sprite.data(), 60, 60);
    bbuffer = frame_.data();
    showbmp2(p[0], p[1], sprite.data(), 60, 60);
    EXPECT_EQ(0, std::memcmp(want.data(), frame_.data(), frame_.size() * sizeof(_BGR))) << p[0] << "," << p[1];
  }
  // A table put in place without initdisteffect is read as it is.
  std::vector<unsigned char> other(256 * 960, 7);
  disteffect = other.data();
  showbmp2(100, 100, sprite.data(), 60, 60);
  EXPECT_TRUE(same(px(130, 130), (_BGR{7, 7, 7})));
}

TEST_F(SpritesTest, ShadingTable) {
  EXPECT_EQ(disteffect[0 * 960 + 500], 0);
  EXPECT_EQ(disteffect[255 * 960 + 0], 255);
  EXPECT_EQ(disteffect[255 * 960 + 959], 131);
}

TEST_F(SpritesTest, BoardSquaresAndPieces) {
  // Each picture a flat colour of its own, with fully opaque masks.
  std::vector<_BGR> red(3600, _BGR{0, 0, 255}), blue(3600, _BGR{255, 0, 0});
  std::vector<_BGR> wman(3600, _BGR{0, 201, 0}), bman(3600, _BGR{0, 101, 0});
  std::vector<_BGR> wking(3600, _BGR{0, 221, 0}), bking(3600, _BGR{0, 121, 0});
  std::vector<unsigned char> opaque(3600, 0);
  redbmp = red.data();
  bluebmp = blue.data();
  whitebmp = wman.data();
  blackbmp = bman.data();
  whiteKbmp = wking.data();
  blackKbmp = bking.data();
  whitemsk = blackmsk = whiteKmsk = blackKmsk = opaque.data();
  std::memset(board, 0, sizeof board);
  board[1][1] = 1;
  board[3][5] = 2;
  board[7][7] = 11;
  board[0][0] = 12;
  board[2][2] = 5;  // a code of no side draws only its square

  showboard();
  // Square (0, 1) is odd: red, shaded, at screen (0, 60); (1, 1) holds the black man.
  EXPECT_GT(px(0, 60).r, 0);
  EXPECT_EQ(px(0, 60).b, 0);
  EXPECT_EQ(px(60, 60).g, 100);
  EXPECT_EQ(px(60 * 3 + 30, 60 * 5 + 30).g, 200);
  EXPECT_EQ(px(60 * 7 + 59, 60 * 7 + 59).g, 120);
  EXPECT_EQ(px(0, 0).g, 220);
  // The unknown code: an even (blue) square with nothing on it.
  EXPECT_EQ(px(150, 150).g, 0);
  EXPECT_GT(px(150, 150).b, 0);
  // The menu column is not touched.
  EXPECT_TRUE(same(px(480, 0), (_BGR{0, 0, 0})));
  redbmp = bluebmp = whitebmp = blackbmp = whiteKbmp = blackKbmp = nullptr;
  whitemsk = blackmsk = whiteKmsk = blackKmsk = nullptr;
  std::memset(board, 0, sizeof board);
}

unsigned lcg(unsigned& seed) { return (seed = seed * 1103515245u + 12345u) >> 16; }

// Drawn into a copy of the frame by the reference form and into the frame by the fast one.
template <class Fast, class Literal>
void expect_alike(std::vector<_BGR>& frame, Fast fast, Literal literal, const std::string& what) {
  std::vector<_BGR> want = frame;
  bbuffer = want.data();
  literal();
  bbuffer = frame.data();
  fast();
  EXPECT_EQ(0, std::memcmp(want.data(), frame.data(), frame.size() * sizeof(_BGR))) << what;
}

TEST_F(SpritesTest, MaskedBlendMatchesThePixelByPixelForm) {
  unsigned seed = 99;
  for (_BGR& p : frame_) p = _BGR{(unsigned char)lcg(seed), (unsigned char)lcg(seed), (unsigned char)lcg(seed)};
  // Masks as the pictures have them (mostly 0 and 255 with soft edges), random ones, and flat.
  enum Kind { pictured, random, opaque, clear };
  const struct { int w, h; } sizes[] = {{60, 60}, {128, 40}, {1, 1}, {17, 3}, {5, 30}};
  const int at[][2] = {{0, 0}, {-7, 5}, {600, 460}, {-59, -39}, {639, 479}, {300, -2}, {-200, 10}, {700, 500}, {123, 77}};
  for (const auto& sz : sizes)
    for (Kind k : {pictured, random, opaque, clear}) {
      std::vector<_BGR> sprite(sz.w * sz.h);
      std::vector<unsigned char> mask(sz.w * sz.h);
      for (_BGR& p : sprite) p = _BGR{(unsigned char)lcg(seed), (unsigned char)lcg(seed), (unsigned char)lcg(seed)};
      for (unsigned char& m : mask) {
        const unsigned r = lcg(seed);
        m = k == opaque ? 0 : k == clear ? 255 : k == random ? (unsigned char)r : r % 4 == 0 ? (unsigned char)(r >> 4) : r % 2 ? 0 : 255;
      }
      for (const auto& p : at)
        expect_alike(
            frame_, [&] { showbmp3(p[0], p[1], sprite.data(), mask.data(), sz.w, sz.h); },
            [&] { showbmp3_literal(p[0], p[1], sprite.data(), mask.data(), sz.w, sz.h); },
            std::to_string(sz.w) + "x" + std::to_string(sz.h) + " mask " + std::to_string(k) + " at " +
                std::to_string(p[0]) + "," + std::to_string(p[1]));
    }
}

// A mask drawn again after it changed in place (the piece-set screen replaces the king's mask
// where it lies) blends by its new weights; the same address at another size too.
TEST_F(SpritesTest, AMaskChangedInPlaceBlendsByItsNewWeights) {
  unsigned seed = 31;
  for (_BGR& p : frame_) p = _BGR{(unsigned char)lcg(seed), (unsigned char)lcg(seed), (unsigned char)lcg(seed)};
  std::vector<_BGR> sprite(60 * 60);
  std::vector<unsigned char> mask(60 * 60);
  for (_BGR& p : sprite) p = _BGR{(unsigned char)lcg(seed), (unsigned char)lcg(seed), (unsigned char)lcg(seed)};
  for (unsigned char& m : mask) m = (unsigned char)lcg(seed);
  auto draw = [&](int w, int h, const std::string& what) {
    expect_alike(
        frame_, [&] { showbmp3(100, 100, sprite.data(), mask.data(), w, h); },
        [&] { showbmp3_literal(100, 100, sprite.data(), mask.data(), w, h); }, what);
  };
  draw(60, 60, "first draw");
  draw(60, 60, "the same again");
  mask[0] = 255;
  mask[3599] = 0;
  draw(60, 60, "first and last weights changed");
  for (unsigned char& m : mask) m = 255 - m;
  draw(60, 60, "every weight changed");
  draw(59, 61, "the same address at another size");
}

// Squares drawn again and again: what the fast form keeps from one draw must follow the
// sprite's pixels, the place and the table, never only the sprite's address.
TEST_F(SpritesTest, ShadedSquaresDrawnAgainFollowTheirPixelsPlaceAndTable) {
  unsigned seed = 7;
  std::vector<_BGR> sprite(60 * 60);
  for (_BGR& p : sprite) p = _BGR{(unsigned char)lcg(seed), (unsigned char)lcg(seed), (unsigned char)lcg(seed)};
  auto draw = [&](int x, int y, int w, int h, const std::string& what) {
    expect_alike(
        frame_, [&] { showbmp2(x, y, sprite.data(), w, h); },
        [&] { showbmp2_literal(x, y, sprite.data(), w, h); }, what);
  };
  draw(60, 120, 60, 60, "first draw");
  draw(60, 120, 60, 60, "the same again");
  draw(120, 60, 60, 60, "another square on the same diagonal");
  draw(180, 120, 60, 60, "another diagonal");
  sprite[0].g ^= 0x55;
  sprite[3599].r ^= 0x0F;
  draw(60, 120, 60, 60, "the sprite's first and last pixels changed in place");
  draw(60, 120, 30, 60, "the same address at another width");
  draw(60, 120, 60, 30, "the same address at another height");
  draw(420, 420, 60, 60, "the bottom-right square");
  draw(450, 451, 60, 60, "past the table's last column");
  for (int d = 0; d < 15; d++) draw(60 * (d % 8), 60 * (d - d % 8 > 7 ? 7 : d - d % 8), 60, 60, "square " + std::to_string(d));
  // Another table filled in place of the first.
  for (size_t i = 0; i < shade_.size(); i++) shade_[i] = (unsigned char)(i * 31 + 5);
  shadetable_filled();
  draw(60, 120, 60, 60, "after the table was filled anew");
}

}  // namespace
