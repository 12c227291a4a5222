// The blitters and the board drawing: clipping, shading, the mask blend and square placement.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/bgr.h"
#include "rules/board.h"
#include "screens/images.h"
#include "screens/loading.h"
#include "screens/sprites.h"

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

// The shaded copy pixel by pixel, straight from disteffect, clipping each pixel on its own.
void shaded_reference(int x, int y, const _BGR* bmp, int w, int h) {
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++) {
      const int X = x + j, Y = y + i;
      if (X < 0 || X >= 640 || Y < 0 || Y >= 480) continue;
      int k = 958 - X - Y;
      k = k < 0 ? 0 : k > 959 ? 959 : k;
      const _BGR& s = bmp[i * w + j];
      bbuffer[Y * 640 + X] = _BGR{disteffect[s.b * 960 + k], disteffect[s.g * 960 + k], disteffect[s.r * 960 + k]};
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
    shaded_reference(p[0], p[1], sprite.data(), 60, 60);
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
}  // namespace
