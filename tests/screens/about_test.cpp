// The about screen's tables and frame work: light fall-off, palettes, flash timer, moon, fire,
// meteors, the lit picture, and the fast frame against the literal one.
#include "screens/about.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "levels.h"

namespace {

// A clock that moves on by a fixed amount at every reading.
int64_t g_ticks;
int64_t g_tick_step;
int64_t fixedclock() {
  g_ticks += g_tick_step;
  return g_ticks;
}

// A state with made-up maps from the rand() sequence, as about() would prepare it.
void makestate(about_state& st) {
  ASSERT_TRUE(about_init(st));
  for (int i = 0; i < 256 * 128; i++) {
    st.bmp[i].r = (unsigned char)std::rand();
    st.bmp[i].g = (unsigned char)std::rand();
    st.bmp[i].b = std::rand() % 3 ? (unsigned char)std::rand() : 0;
  }
  st.cloud1 = (unsigned char*)std::malloc(1024 * 128);
  st.cloud2 = (unsigned char*)std::malloc(1024 * 160);
  for (int i = 0; i < 1024 * 128; i++) st.cloud1[i] = (unsigned char)std::rand();
  for (int i = 0; i < 1024 * 160; i++) st.cloud2[i] = (unsigned char)std::rand();
  // Clear sky between the clouds, in stretches of 50 columns, so runs of it start and end
  // anywhere in a vector.
  for (int i = 0; i < 1024 * 128; i++)
    if ((i % 1024) / 50 % 2 == 0) st.cloud1[i] = 0;
  for (int i = 0; i < 1024 * 160; i++)
    if ((i % 1024 + 25) / 50 % 3 == 0) st.cloud2[i] = 0;
  st.l1w = 40, st.l1h = 300, st.l2w = 57, st.l2h = 210;
  st.light1 = (unsigned char*)std::malloc(st.l1w * st.l1h);
  st.light2 = (unsigned char*)std::malloc(st.l2w * st.l2h);
  for (int i = 0; i < st.l1w * st.l1h; i++) st.light1[i] = (unsigned char)std::rand();
  for (int i = 0; i < st.l2w * st.l2h; i++) st.light2[i] = (unsigned char)std::rand();
  about_prepare(st);
  about_start(st, 0);
}

struct rgb {
  int r, g, b;
};
void expect_entry(const _BGR* pal, int i, rgb want) {
  EXPECT_EQ(pal[i].r, want.r) << "entry " << i;
  EXPECT_EQ(pal[i].g, want.g) << "entry " << i;
  EXPECT_EQ(pal[i].b, want.b) << "entry " << i;
}

}  // namespace

TEST(AboutTables, LightFallOff) {
  struct Case {
    int r, c, want;
  };
  const Case cases[] = {{255, 255, 255}, {255, 256, 253}, {256, 255, 253},
                        {255, 265, 170}, {245, 255, 170}, {255, 275, 85},
                        {0, 0, 0},       {511, 511, 0},   {235, 235, 51}};
  for (const Case& c : cases)
    EXPECT_EQ(about_lighttable_entry(c.r, c.c), c.want) << c.r << "," << c.c;
  std::vector<unsigned char> lt(512 * 512);
  about_fill_lighttable(lt.data());
  EXPECT_EQ(lt[255 * 512 + 255], 255);
  EXPECT_EQ(lt[255 * 512 + 275], 85);
  EXPECT_EQ(lt[275 * 512 + 255], 85);
}

TEST(AboutPalette, BaseRamps) {
  std::vector<_BGR> pal(4096, _BGR{9, 9, 9});
  about_base_palette(pal.data());
  expect_entry(pal.data(), 0, {0, 0, 0});
  expect_entry(pal.data(), 63, {127, 31, 0});
  expect_entry(pal.data(), 64, {127, 31, 0});
  expect_entry(pal.data(), 127, {255, 127, 0});
  expect_entry(pal.data(), 128, {255, 127, 0});
  expect_entry(pal.data(), 383, {255, 255, 0});
  expect_entry(pal.data(), 384, {255, 255, 0});
  expect_entry(pal.data(), 1023, {255, 255, 255});
  expect_entry(pal.data(), 1024, {9, 9, 9});  // the white tail is set once, elsewhere
}

TEST(AboutPalette, FlashRampsForEachIntensity) {
  struct Case {
    int a, v, w, m1, m2;
  };
  const Case cases[] = {
      {1, 15, 7, 71, 23}, {2, 31, 15, 79, 31}, {3, 47, 23, 87, 39}, {4, 63, 31, 95, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    std::vector<_BGR> pal(4096, _BGR{9, 9, 9});
    about_flash_palette(pal.data(), c.a);
    expect_entry(pal.data(), 0, {c.v, c.v, c.v});
    expect_entry(pal.data(), 63, {c.m1, c.m2, c.w});
    expect_entry(pal.data(), 64, {c.m1, c.m2, c.w});
    expect_entry(pal.data(), 127, {255, c.m1, c.w});
    expect_entry(pal.data(), 383, {255, 255, c.w});
    expect_entry(pal.data(), 1023, {255, 255, 255});
    expect_entry(pal.data(), 1024, {9, 9, 9});
  }
}

TEST(AboutLightning, FlashLevelOverNineSteps) {
  const int want[] = {1, 2, 3, 4, 4, 4, 3, 2, 1, 0, 0};
  for (int ph = 0; ph < 11; ph++) EXPECT_EQ(about_flash_level(ph), want[ph]) << ph;
  EXPECT_EQ(about_flash_level(255), 0);
}

TEST(AboutLightning, NextTimerMaskFromThreeRandCalls) {
  for (unsigned seed = 1; seed < 40; seed++) {
    std::srand(seed);
    int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    int next = std::rand();
    int q = ((r1 % 4) * (r2 % 4) + r3 % 4) >> 2;
    const int masks[] = {255, 127, 63, 31};
    std::srand(seed);
    EXPECT_EQ(about_next_lfrq(), masks[q]) << seed;
    EXPECT_EQ(std::rand(), next);
  }
}

TEST(AboutMoon, CrescentShapeOpacityAndRandUse) {
  std::vector<_BGRA> moon(64 * 64);
  // s = 0: the shadow covers the disc, an invisible new moon, and no rand() is used.
  std::srand(3);
  int first = std::rand();
  std::srand(3);
  about_build_moon(moon.data(), 0);
  for (const _BGRA& p : moon) ASSERT_EQ(p.a, 0);
  EXPECT_EQ(std::rand(), first);

  std::srand(3);
  about_build_moon(moon.data(), 10);
  int lit = 0;
  for (const _BGRA& p : moon)
    if (p.a) {
      lit++;
      EXPECT_TRUE(p.r == p.g && p.g == p.b && p.r >= 192 && p.r <= 223);
    }
  // One rand() per lit pixel.
  std::srand(3);
  for (int i = 0; i < lit; i++) std::rand();
  int after = std::rand();
  std::srand(3);
  about_build_moon(moon.data(), 10);
  EXPECT_EQ(std::rand(), after);

  // Lit down-left: (i, j) = (50, 20) is in the disc and outside the shadow.
  EXPECT_EQ(moon[50 * 64 + 20].a, 71);  // (625 - 19^2 - 11^2) / 2
  EXPECT_EQ(moon[31 * 64 + 31].a, 0);   // the centre lies in the shadow
  EXPECT_EQ(moon[10 * 64 + 50].a, 0);   // up-right lies in the shadow
  EXPECT_EQ(moon[31 * 64 + 6].a, 0);    // (i, j) = (31, 6): 625 from the centre, off the disc
  EXPECT_EQ(moon[31 * 64 + 7].a, 24);   // left of the centre: lit, faint near the rim
}

TEST(AboutFire, OneHotCellSpreadsOverItsFifteenNeighboursAndWrapsAtTheEdge) {
  const int cells = 640 * 500;
  for (int hot : {300 * 640 + 100, 300 * 640 + 0, 300 * 640 + 639}) {
    SCOPED_TRACE(hot);
    std::vector<uint16_t> buf(cells), map(cells, 0);
    buf[hot] = 4095;
    std::vector<_BGR> pal(4096);
    for (int i = 0; i < 4096; i++) pal[i] = _BGR{(unsigned char)i, (unsigned char)(i >> 8), 7};
    std::vector<_BGR> screen(640 * 480);
    about_fire_literal(buf.data(), map.data(), screen.data(), pal.data());
    const int off[15][2] = {{-1, 0}, {1, 0},  {-1, 1}, {1, 1}, {-2, 2}, {-1, 2}, {0, 2}, {1, 2},
                            {2, 2},  {-2, 3}, {-1, 3}, {0, 3}, {1, 3},  {2, 3},  {0, 4}};
    std::vector<uint16_t> want(cells, 0);
    for (const auto& o : off) want[hot - o[0] - 640 * o[1]] = 256;  // (4095 + 15) >> 4
    EXPECT_TRUE(map == want);
    EXPECT_TRUE(buf == want) << "the next field is copied back";
    for (int n = 0; n < 640 * 480; n++) {
      ASSERT_EQ(screen[n].b, (unsigned char)want[n]);
      ASSERT_EQ(screen[n].g, want[n] >> 8);
    }
  }
}

TEST(AboutFire, FullHeatCoolsTo3840AndTheUnwrittenCellsStayZero) {
  const int cells = 640 * 500;
  std::vector<uint16_t> buf(cells, 4095), map(cells, 0), buf2 = buf;
  std::vector<_BGR> pal(4096, _BGR{1, 2, 3}), screen(640 * 480), screen2(640 * 480);
  std::vector<uint32_t> pal32(4096, 0x030201);
  about_fire_literal(buf.data(), map.data(), screen.data(), pal.data());
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[2], 3840);
  EXPECT_EQ(map[317439], 3840);
  for (int n = 317440; n < cells; n++) ASSERT_EQ(map[n], 0) << n;

  about_fire_fast(buf2.data(), screen2.data(), pal32.data());
  EXPECT_EQ(std::memcmp(buf2.data(), buf.data(), cells * 2), 0);
  EXPECT_EQ(std::memcmp(screen2.data(), screen.data(), 640 * 480 * 3), 0);
}

namespace {

}  // namespace

TEST(AboutFire, TheFastStepsAreTheLiteralOnesInEachInstructionSet) {
  // Fields: random heat; full heat; heat only in the first cells and in the rows below the
  // screen (the edges the step reads and the cells it must leave at 0); the steady sky, small
  // values with a few hot cells, so that runs of 64 pixels below 256 meet runs above it, at
  // the first and last columns and on the first and last screen rows; and values just either
  // side of 128 and 256. Each is stepped three times so the stepped field is read again.
  // Every palette entry differs from every other.
  const int cells = 640 * 500;
  std::vector<_BGR> pal(4096);
  std::vector<uint32_t> pal32(4096);
  for (int i = 0; i < 4096; i++) {
    pal[i] = _BGR{(unsigned char)i, (unsigned char)(i >> 4), (unsigned char)(i * 7)};
    pal32[i] = (uint32_t)pal[i].b | (uint32_t)pal[i].g << 8 | (uint32_t)pal[i].r << 16;
  }
  std::vector<std::vector<uint16_t>> fields(6, std::vector<uint16_t>(cells, 0));
  std::srand(11);
  for (int n = 0; n < cells; n++) fields[0][n] = (uint16_t)(std::rand() % 4096);
  std::fill(fields[1].begin(), fields[1].end(), 4095);
  for (int n = 0; n < 3 * 640; n++) fields[2][n] = (uint16_t)(4095 - n % 97);
  for (int n = 480 * 640; n < cells; n++) fields[3][n] = (uint16_t)((n * 37) % 4096);
  for (int n = 0; n < cells; n++) fields[4][n] = (uint16_t)(4 + std::rand() % 12);
  for (int n :
       {0, 1, 2, 639, 640, 700, 1279, 478 * 640 + 5, 479 * 640 + 639, 482 * 640 + 320, 495 * 640 + 639})
    fields[4][n] = 4095;
  for (int n = 0; n < cells; n++) fields[5][n] = (uint16_t)(120 + (n * 7) % 150);
  for (const pixels::Level level : levels::all()) {
    levels::At at(level);
    for (size_t f = 0; f < fields.size(); f++) {
      std::vector<uint16_t> buf = fields[f], map(cells, 0), buf2 = fields[f];
      std::vector<_BGR> screen(640 * 480), screen2(640 * 480);
      for (int step = 0; step < 3; step++) {
        about_fire_literal(buf.data(), map.data(), screen.data(), pal.data());
        about_fire_fast(buf2.data(), screen2.data(), pal32.data());
        ASSERT_EQ(std::memcmp(buf2.data(), buf.data(), cells * 2), 0)
            << pixels::level_name(level) << ", field " << f << ", step " << step;
        ASSERT_EQ(std::memcmp(screen2.data(), screen.data(), 640 * 480 * 3), 0)
            << pixels::level_name(level) << ", field " << f << ", step " << step;
      }
    }
  }
}

TEST(AboutMeteors, DotsOnlyInsideTheFireFieldAndRestartsAboveTheScreen) {
  about_state st;
  std::srand(1);
  makestate(st);
  std::vector<uint16_t> before(st.buf, st.buf + 640 * 500);
  struct Case {
    float x, y, sx, sy;
    int cell;  // -1: nothing written
  };
  const Case cases[] = {
      {100.5f, 200.7f, 0.5f, 5.0f, 200 * 640 + 100},
      {-0.5f, 10.0f, 1.0f, 5.0f, 10 * 640 + 0},
      {639.9f, 0.2f, -1.0f, 5.0f, 0 * 640 + 639},
      {640.0f, 10.0f, -1.0f, 5.0f, -1},
      {100.0f, -1.0f, 0.0f, 5.0f, -1},
      {100.0f, 499.9f, 0.0f, 5.0f, 499 * 640 + 100},
      {100.0f, 500.0f, 0.0f, 5.0f, -1},
      {100.0f, 100000.0f, 0.0f, 5.0f, -1},
  };
  for (const Case& c : cases) {
    for (int p = 0; p < 10; p++) {
      st.px[p] = -5000;  // out of the field, drifting away: restarted at once
      st.py[p] = 100;
      st.psx[p] = -1;
      st.psy[p] = 0;
    }
    st.px[0] = c.x, st.py[0] = c.y, st.psx[0] = c.sx, st.psy[0] = c.sy;
    std::memcpy(st.buf, before.data(), before.size() * 2);
    about_move_meteors(st, 0.0f);
    for (int n = 0; n < 640 * 500; n++) {
      uint16_t want = n == c.cell ? 4095 : before[n];
      ASSERT_EQ(st.buf[n], want) << "meteor at " << c.x << "," << c.y << " cell " << n;
    }
    for (int p = 1; p < 10; p++) {
      EXPECT_GE(st.px[p], -320);
      EXPECT_LE(st.px[p], 959);
      EXPECT_GE(st.py[p], -272);
      EXPECT_LE(st.py[p], 0);
    }
  }
  about_free(st);
}

TEST(AboutPicture, InvisibleWithoutAFlashOrANearMeteorAndNeverItsTopRowOrBlackPixels) {
  about_state st;
  std::srand(2);
  makestate(st);
  std::vector<_BGR> screen(640 * 480, _BGR{5, 6, 7});
  for (int p = 0; p < 10; p++) st.px[p] = 50, st.py[p] = 50;
  st.lht = 0;
  about_draw_picture(st, screen.data());
  for (const _BGR& p : screen) ASSERT_TRUE(p.b == 5 && p.g == 6 && p.r == 7);

  // A flash lights the picture, but not its top row and not its black pixels.
  for (int i = 0; i < 256 * 128; i++) st.bmp[i].a = 255;
  st.bmp[5 * 256 + 7] = _BGRA{0, 0, 0, 255};
  st.lht = 1;
  st.l1x = st.l2x = 300;
  about_draw_picture(st, screen.data());
  EXPECT_EQ(st.lx, 1);  // ((600 + 40 + 600 + 57 + 3840) >> 4) - 320
  int changed = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const _BGR& p = screen[y * 640 + x];
      bool same = p.b == 5 && p.g == 6 && p.r == 7;
      bool inside = x >= 192 && x < 448 && y >= 177 && y < 304;
      if (!inside) {
        ASSERT_TRUE(same) << x << "," << y;
      }
      if (!same) changed++;
    }
  EXPECT_GT(changed, 0);
  const _BGR& black = screen[(176 + 5) * 640 + 192 + 7];
  EXPECT_TRUE(black.b == 5 && black.g == 6 && black.r == 7);
  about_free(st);
}

TEST(AboutPicture, TheFastFormIsTheLiteralOneForEveryLightAndAfterThePictureChanges) {
  about_state st;
  std::srand(5);
  makestate(st);
  // Alphas at both ends and black pixels on the rows' ends.
  for (int i = 0; i < 128; i++) {
    st.bmp[i * 256].a = 255;
    st.bmp[i * 256 + 255].a = 0;
    if (i % 3 == 0) st.bmp[i * 256 + 255] = _BGRA{0, 0, 0, 200};
  }
  struct Light {
    int lht;
    float x, y;   // meteor 0 (the others stay outside) or, with lht, the bolts' columns
    bool all;     // every meteor at (x, y) plus steps
  } lights[] = {
      {0, 128, 112, false}, {0, 512, 368, false}, {0, 127.9f, 200, false}, {0, 300, 368.5f, false},
      {0, 320, 240, false}, {0, 191.5f, 175.5f, false}, {0, 140, 120, true}, {1, 10, 10, false},
      {1, 563, 563, false}, {1, 300, 20, false},
  };
  std::vector<_BGR> s1(640 * 480), s2;
  const std::vector<_BGRA> original(st.bmp, st.bmp + 256 * 128);
  for (const pixels::Level level : levels::all()) {
    levels::At at(level);
    std::copy(original.begin(), original.end(), st.bmp);
    for (int round = 0; round < 2; round++) {
      if (round == 1) {
        // The picture changed in place: the fast form must not draw the old one.
        st.bmp[40 * 256 + 100] = _BGRA{0, 0, 0, 9};
        st.bmp[41 * 256 + 101].a = 3;
        st.bmp[127 * 256 + 255].r = 77;
      }
      for (const Light& l : lights) {
        for (_BGR& p : s1) p = _BGR{(unsigned char)std::rand(), (unsigned char)std::rand(), (unsigned char)std::rand()};
        s2 = s1;
        st.lht = l.lht;
        st.l1w = 40, st.l2w = 57;
        st.l1x = (int)l.x, st.l2x = (int)l.y;
        for (int p = 0; p < 10; p++) st.px[p] = -100, st.py[p] = -100;
        for (int p = 0; p < (l.all ? 10 : 1); p++) st.px[p] = l.x + 35 * p, st.py[p] = l.y + 24 * p;
        st.lx = 12345;
        about_draw_picture(st, s1.data());
        const int lx = st.lx;
        st.lx = 12345;
        about_draw_picture_fast(st, s2.data());
        EXPECT_EQ(st.lx, lx);
        ASSERT_EQ(std::memcmp(s1.data(), s2.data(), 640 * 480 * 3), 0)
            << pixels::level_name(level) << ", round " << round << ", light " << l.lht << " at " << l.x << "," << l.y;
      }
    }
  }
  about_free(st);
}

TEST(AboutFrame, FastFrameIsBitForBitTheLiteralOneOverAHundredFrames) {
  about_state lit, fast;
  std::srand(77);
  makestate(lit);
  std::srand(77);
  makestate(fast);
  // Some meteors over the picture, so the frames light it.
  for (about_state* st : {&lit, &fast})
    for (int p = 0; p < 4; p++) st->px[p] = 200.0f + 60 * p, st->py[p] = 150.0f + 40 * p;
  std::vector<_BGR> s1(640 * 480), s2(640 * 480);
  int flashes = 0;
  // 1200 ticks a reading: about seven readings a frame, so the step counter passes a flash.
  g_tick_step = 1200;
  int64_t start = 0;
  for (int f = 0; f < 100; f++) {
    unsigned seed = (unsigned)std::rand();
    std::srand(seed);
    g_ticks = start;
    about_frame(lit, s1.data(), fixedclock, true);
    int64_t end = g_ticks;
    std::srand(seed);
    g_ticks = start;
    about_frame(fast, s2.data(), fixedclock, false);
    ASSERT_EQ(g_ticks, end);
    start = end;
    flashes += lit.lht;
    ASSERT_EQ(std::memcmp(s1.data(), s2.data(), 640 * 480 * 3), 0) << "frame " << f;
    ASSERT_EQ(std::memcmp(lit.buf, fast.buf, 640 * 500 * 2), 0) << "frame " << f;
  }
  EXPECT_GT(flashes, 0);
  EXPECT_LT(flashes, 100);
  about_free(lit);
  about_free(fast);
}

TEST(AboutFrame, FastFramesAreTheLiteralOnesInEachInstructionSetAndWhereTheCloudsWrap) {
  // Clock readings where the cloud layers' columns run past column 1023 of their maps and back
  // to column 0 within the screen, and where they do not.
  for (const pixels::Level level : levels::all()) {
    levels::At at(level);
    for (int64_t start : {int64_t(0), int64_t(39000000), int64_t(70000000), int64_t(102300000)}) {
      about_state lit, fast;
      std::srand(9);
      makestate(lit);
      std::srand(9);
      makestate(fast);
      std::vector<_BGR> s1(640 * 480), s2(640 * 480);
      g_tick_step = 5000;
      for (int f = 0; f < 3; f++) {
        const unsigned seed = (unsigned)std::rand();
        std::srand(seed);
        g_ticks = start + f * 20000;
        about_frame(lit, s1.data(), fixedclock, true);
        std::srand(seed);
        g_ticks = start + f * 20000;
        about_frame(fast, s2.data(), fixedclock, false);
        ASSERT_EQ(std::memcmp(s1.data(), s2.data(), 640 * 480 * 3), 0)
            << pixels::level_name(level) << ", clock " << start << ", frame " << f;
      }
      about_free(lit);
      about_free(fast);
    }
  }
}
