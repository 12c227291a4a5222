// The placement animations' steps, blends and stop conditions.
#include "screens/animate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Checks the arithmetic of three animations without drawing a frame or reading a clock: elapsed
// ticks and positions go in as plain numbers, and the results are compared with worked values. A
// step function turns ticks into a new position or level, a predicate tells whether the animation
// goes on, and two of the three also blend raw bytes. The last group draws its order and entry
// edge from rand(), so those tests reseed and replay the sequence; adding or reordering rand()
// calls in the tested functions breaks them.
TEST(AnimateDef, StepGrowsWithElapsedTimeAndTruncatesTowardZero) {
  EXPECT_EQ(amimate_def_step(-480, 0), -480);
  // (1.1 - cos(1.57)) x 1e6 x 5e-6 = 5.496: -474.504 truncates to -474, not -475.
  EXPECT_EQ(amimate_def_step(-480, 1000000), -474);
  // Any positive step moves a negative d by at least 1; at d >= 0 a step below 1 is lost.
  EXPECT_EQ(amimate_def_step(-3, 20000), -2);
  EXPECT_EQ(amimate_def_step(0, 20000), 0);
  // The cosine's angle is 0.13 plus 0.003 per unit of distance from 0, on either side: -480 gives
  // the 1.57 above, 10 gives 0.16. Here 4000000 ticks scale to 20, so 0 moves to 2 and 10 to 12.
  double f0 = 1.1 - std::cos(0.13);
  EXPECT_EQ(amimate_def_step(0, 4000000), (int)(f0 * 4000000 * 0.000005));
  EXPECT_EQ(amimate_def_step(10, 4000000), (int)(10 + (1.1 - std::cos(10 * 0.003 + 0.13)) * 20));
}

// The limit is "50 or more" because a step can jump over 50: from 49, 4000000 ticks add about
// 2.76, which truncates to 51.
TEST(AnimateDef, StopsAtFifty) {
  EXPECT_FALSE(amimate_def_done(-480));
  EXPECT_FALSE(amimate_def_done(0));
  EXPECT_FALSE(amimate_def_done(49));
  EXPECT_TRUE(amimate_def_done(50));
  EXPECT_TRUE(amimate_def_done(51));
}

// Three parts old byte and one part new, divided by 4 and rounded down: (3 x 100 + 200) / 4 = 125,
// and (3 x 10 + 0) / 4 = 7.
TEST(AnimateDef, TrailKeepsThreeQuarters) {
  unsigned char tmp[] = {100, 255, 0, 0, 10};
  const unsigned char frame[] = {200, 255, 3, 4, 0};
  amimate_def_blend(tmp, frame, 5);
  const unsigned char want[] = {125, 255, 0, 1, 7};
  for (int i = 0; i < 5; i++) EXPECT_EQ(tmp[i], want[i]) << i;
}

TEST(AnimateAgg, LevelStaysZeroForTheFirstHundredThousandTicks) {
  EXPECT_EQ(amimate_agg_step(0, 0), 0);
  EXPECT_EQ(amimate_agg_step(0, 99999), 0);
  EXPECT_EQ(amimate_agg_step(0, 150000), 1);
  // Whole hundred thousands are added to the level passed in: 7 + 12 = 19.
  EXPECT_EQ(amimate_agg_step(7, 1234567), 19);
  EXPECT_TRUE(amimate_agg_more(255));
  EXPECT_FALSE(amimate_agg_more(256));
}

TEST(AnimateAgg, PhaseBlends) {
  struct Case {
    int phase, d;
    unsigned char tmp_before, frame, want;
  };
  // The 50 already in tmp must not show in any result; unlike the trail, these blends depend on
  // the frame alone. In the 400 case an unclamped weight would make white's share negative.
  const Case cases[] = {
      {1, 0, 50, 200, 0},      // black at first
      {1, 128, 50, 200, 100},  // 200 x 128 / 256
      {1, 300, 50, 200, 199},  // weight held at 255 in the phase's last frame
      {2, 0, 50, 200, 200},    // a = 256: the bare board
      {2, 128, 50, 200, 227},  // (255 x 128 + 200 x 128) / 256
      {2, 256, 50, 200, 255},  // white
      {3, 0, 50, 200, 255},    // white
      {3, 128, 50, 100, 177},  // (100 x 128 + 255 x 128) / 256
      {3, 256, 50, 100, 100},  // the last frame is exactly the board
      {3, 400, 50, 0, 0},
  };
  for (const Case& c : cases) {
    unsigned char tmp = c.tmp_before;
    amimate_agg_blend(c.phase, c.d, &tmp, &c.frame, 1);
    EXPECT_EQ(tmp, c.want) << "phase " << c.phase << " d " << c.d;
  }
}

TEST(AnimateFuzzy, OrderIsSixtyFourTranspositionsOfTheRandSequence) {
  std::srand(12345);
  int want[64];
  for (int s = 0; s < 64; s++) want[s] = s;
  // A pair may name the same square twice, which swaps nothing but still uses two draws.
  for (int i = 0; i < 64; i++) {
    int a = std::rand() & 63;
    int b = std::rand() & 63;
    std::swap(want[a], want[b]);
  }
  // The 129th value, compared at the end to count the calls made.
  int next = std::rand();

  std::srand(12345);
  amimate_fuzzy_order();
  for (int s = 0; s < 64; s++) {
    // Only randarry is shuffled; bx and by stay in square order, so square 9 is at (60, 60).
    EXPECT_EQ(randarry[s], want[s]) << s;
    EXPECT_EQ(bx[s], 60 * (s % 8));
    EXPECT_EQ(by[s], 60 * (s / 8));
  }
  EXPECT_EQ(std::rand(), next) << "exactly 128 rand() calls";
}

TEST(AnimateFuzzy, EdgeFromTheTargetsHalfAndOneRandCall) {
  struct Case {
    int x, y, odd, even;
  };
  // Column 4 (x = 240) is in the left half, row 4 (y = 240) in the bottom half.
  const Case cases[] = {
      {0, 0, FUZZY_LEFT, FUZZY_TOP},         {240, 180, FUZZY_LEFT, FUZZY_TOP},
      {240, 240, FUZZY_LEFT, FUZZY_BOTTOM},  {300, 180, FUZZY_RIGHT, FUZZY_TOP},
      {420, 420, FUZZY_RIGHT, FUZZY_BOTTOM},
  };
  for (const Case& c : cases)
    for (unsigned seed = 1; seed < 6; seed++) {
      std::srand(seed);
      int r = std::rand();
      int after = std::rand();
      std::srand(seed);
      // The draw picks the axis, odd for left or right and even for top or bottom; the target's
      // position then picks the side.
      EXPECT_EQ(amimate_fuzzy_edge(c.x, c.y), r % 2 ? c.odd : c.even) << c.x << "," << c.y;
      EXPECT_EQ(std::rand(), after);
    }
}

// The position is an x for the left and right edges and a y for the other two, so only that target
// coordinate counts. Both far starts lie beyond 420, the last column or row.
TEST(AnimateFuzzy, StartsAndStopConditions) {
  EXPECT_EQ(amimate_fuzzy_start(FUZZY_LEFT), 0);
  EXPECT_EQ(amimate_fuzzy_start(FUZZY_TOP), 0);
  EXPECT_EQ(amimate_fuzzy_start(FUZZY_RIGHT), 660);
  EXPECT_EQ(amimate_fuzzy_start(FUZZY_BOTTOM), 460);
  // A square in column 0 from the left, or row 0 from the top, gets no frames.
  EXPECT_FALSE(amimate_fuzzy_moving(FUZZY_LEFT, 0, 0, 120));
  EXPECT_FALSE(amimate_fuzzy_moving(FUZZY_TOP, 0, 120, 0));
  EXPECT_TRUE(amimate_fuzzy_moving(FUZZY_LEFT, 59, 60, 0));
  EXPECT_FALSE(amimate_fuzzy_moving(FUZZY_LEFT, 60, 60, 0));
  EXPECT_FALSE(amimate_fuzzy_moving(FUZZY_LEFT, 75, 60, 0));
  // From the right or the bottom there is always at least one frame.
  EXPECT_TRUE(amimate_fuzzy_moving(FUZZY_RIGHT, 660, 420, 0));
  EXPECT_TRUE(amimate_fuzzy_moving(FUZZY_BOTTOM, 460, 0, 420));
  EXPECT_FALSE(amimate_fuzzy_moving(FUZZY_BOTTOM, 420, 0, 420));
  EXPECT_FALSE(amimate_fuzzy_moving(FUZZY_RIGHT, 419, 420, 0));
}

TEST(AnimateFuzzy, AdvanceIsAThousandthPixelPerTickAndAtLeastOne) {
  struct Case {
    int edge, p;
    long long delta;
    int want;
  };
  // The new position is truncated, not the distance: 460 - 2.999 gives 457, three pixels, while 10
  // + 1.5 gives 11. The minimum of one pixel applies when truncation would leave the position
  // unchanged, as with 7 + 0.999.
  const Case cases[] = {
      {FUZZY_LEFT, 0, 5000, 5},       {FUZZY_TOP, 10, 1500, 11},     {FUZZY_RIGHT, 660, 5000, 655},
      {FUZZY_BOTTOM, 460, 2999, 457}, {FUZZY_LEFT, 0, 0, 1},         {FUZZY_TOP, 7, 999, 8},
      {FUZZY_RIGHT, 660, 0, 659},     {FUZZY_BOTTOM, 300, 999, 299}, {FUZZY_LEFT, 0, 100000, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(amimate_fuzzy_advance(c.edge, c.p, c.delta), c.want)
        << "edge " << c.edge << " p " << c.p << " delta " << c.delta;
}

TEST(AnimateFuzzy, EverySquareArrivesEvenWithInstantFrames) {
  for (int edge : {FUZZY_LEFT, FUZZY_TOP, FUZZY_RIGHT, FUZZY_BOTTOM}) {
    int x = 420, y = 420;
    // The target is the square farthest from the edge, so the right edge needs the most frames:
    // 660 down to 0 at one pixel each.
    if (edge == FUZZY_RIGHT || edge == FUZZY_BOTTOM) x = y = 0;
    int p = amimate_fuzzy_start(edge), frames = 0;
    // The cap of 1000 turns an animation that stops advancing into a failed check instead of an
    // endless loop.
    while (amimate_fuzzy_moving(edge, p, x, y) && frames < 1000) {
      p = amimate_fuzzy_advance(edge, p, 0);
      frames++;
    }
    EXPECT_FALSE(amimate_fuzzy_moving(edge, p, x, y)) << "edge " << edge;
    EXPECT_LE(frames, 660);
  }
}
