// The three evaluations: the table of known scores, the damaged-position corner cases, and a
// second, naive form of each (square by square) compared with the game's on many random
// positions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ai/checkAI.h"
#include "positions.h"
#include "rules/board.h"

namespace {

BOARD node_of(const test_position& p) {
  BOARD n{};
  std::memcpy(n.b, p.b, sizeof n.b);
  return n;
}

int16_t score(void (*eval)(BOARD&), const test_position& p) {
  BOARD n = node_of(p);
  n.s = -32768;
  eval(n);
  return n.s;
}

struct eval_case {
  const char* what;
  std::vector<piece> pieces;
  int s1, s2, s0;  // calcBOARD1, calcBOARD2, calcBOARD0
};

TEST(Evaluation, KnownScores) {
  test_position start;
  set_start_position(start.b);
  EXPECT_EQ(9, score(calcBOARD1, start));
  EXPECT_EQ(0, score(calcBOARD2, start));
  EXPECT_EQ(9, score(calcBOARD0, start));

  const eval_case cases[] = {
      {"black king in the far corner", {{7, 7, 11}, {3, 3, 2}}, 30, 47, 55},
      {"black formation", {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 2, 1}, {6, 6, 2}}, 304, 420, 451},
      {"white formation", {{4, 4, 2}, {5, 5, 2}, {6, 6, 2}, {7, 5, 2}, {1, 1, 1}}, -306, -420, -453},
      {"white home-column guard", {{7, 1, 2}, {7, 5, 2}, {2, 2, 1}, {2, 4, 1}}, -12, -10, -22},
      {"guard against a lone king", {{7, 1, 2}, {7, 5, 2}, {2, 2, 11}}, -88, -121, -139},
      {"black home-column guard", {{0, 2, 1}, {0, 6, 1}, {5, 3, 2}, {5, 5, 2}}, 16, 10, 26},
      {"black man in the single corner", {{0, 0, 1}, {5, 5, 2}}, 5, 0, 5},
      // A man on its own promotion column (a damaged game) has no edge bonus from that column.
      {"black man on column 7", {{7, 3, 1}, {3, 3, 2}}, 1, 0, 1},
      {"white man on column 0", {{0, 3, 2}, {4, 4, 1}}, 1, 0, 1},
      {"unknown codes count for nobody", {{0, 3, 7}, {4, 4, 1}, {3, 3, 2}, {5, 5, 200}}, 1, 0, 1},
  };
  for (const eval_case& c : cases) {
    test_position p = pieces(c.pieces);
    EXPECT_EQ(c.s1, score(calcBOARD1, p)) << c.what;
    EXPECT_EQ(c.s2, score(calcBOARD2, p)) << c.what;
    EXPECT_EQ(c.s0, score(calcBOARD0, p)) << c.what;
  }
}

TEST(Evaluation, PersonalitiesAndDefault) {
  EXPECT_EQ(calcBOARD1, calcBOARD);
  EXPECT_EQ(calcBOARD1, calcboard_of_type(0));
  EXPECT_EQ(calcBOARD2, calcboard_of_type(1));
  EXPECT_EQ(calcBOARD0, calcboard_of_type(2));
  EXPECT_EQ(nullptr, calcboard_of_type(3));
  EXPECT_EQ(nullptr, calcboard_of_type(-1));
}

// A second, deliberately naive form of each evaluation term, square by square through v(), to
// compare the game's evaluation with.
namespace literal {
bool black(unsigned char c) { return c == 1 || c == 11; }
bool white(unsigned char c) { return c == 2 || c == 12; }
bool edge(unsigned char c, int x, int y) {
  if (c == 1) return y == 0 || y == 7 || x == 0;
  if (c == 2) return y == 0 || y == 7 || x == 7;
  return x == 0 || x == 7 || y == 0 || y == 7;
}
int material(unsigned char c) { return c == 1 || c == 2 ? 100 : 125; }

int eval1(const BOARD& p) {
  int s = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (c == 1) s += edge(c, x, y) ? 108 : 101;
      if (c == 11) s += edge(c, x, y) ? 133 : 126;
      if (c == 2) s -= edge(c, x, y) ? 107 : 100;
      if (c == 12) s -= edge(c, x, y) ? 132 : 125;
    }
  if (black(p.v(0, 0))) s -= 3;
  if (p.v(7, 7) == 11) s -= 3;
  return int16_t(s);
}

int eval0(const BOARD& p) {
  int s = 0, B = 0, W = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (black(c)) {
        s += 1 + (edge(c, x, y) ? 7 : 0);
        B += material(c);
      }
      if (white(c)) {
        s -= edge(c, x, y) ? 7 : 0;
        W += material(c);
      }
      for (auto same : {black, white})
        if (same(c) && same(p.v(y + 1, x + 1)) && same(p.v(y - 1, x - 1)) && same(p.v(y, x + 2)))
          s += same == black ? 12 : -12;
    }
  if (black(p.v(0, 0))) s -= 3;
  if (p.v(7, 7) == 11) s -= 3;
  if (p.v(1, 7) == 2 && p.v(5, 7) == 2 && B > 125) s -= 10;
  if (p.v(2, 0) == 1 && p.v(6, 0) == 1 && W > 125) s += 10;
  s += 225 * (B - W) / (B + W);
  s += B - W;
  return int16_t(s);
}

int eval2(const BOARD& p) {
  int B = 0, W = 0, bm = 0, wm = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (black(c)) B += material(c), bm += c == 1;
      if (white(c)) W += material(c), wm += c == 2;
    }
  int s = 0;
  if (p.v(1, 7) == 2 && p.v(5, 7) == 2 && bm > 1) s = -10;
  if (p.v(2, 0) == 1 && p.v(6, 0) == 1 && wm > 1) s += 10;
  s += 200 * (B - W) / (B + W);
  s += B - W;
  return int16_t(s);
}
}  // namespace literal

TEST(Evaluation, MatchesTheNaiveFormOnRandomPositions) {
  std::mt19937 rng(4242);
  const unsigned char codes[] = {0, 0, 0, 1, 2, 11, 12, 1, 2, 5};
  for (int i = 0; i < 20000; ++i) {
    BOARD n{};
    // Dense or sparse, any square, now and then a code of no side.
    const unsigned density = 1 + rng() % 4;
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y)
        n.b[x][y] = rng() % 4 < density ? codes[rng() % (i % 7 == 0 ? 10 : 9)] : 0;
    n.b[rng() % 8][rng() % 8] = 1;  // a side that has just moved is never empty
    BOARD m = n;
    calcBOARD1(m);
    ASSERT_EQ(literal::eval1(n), m.s) << i;
    calcBOARD0(m);
    ASSERT_EQ(literal::eval0(n), m.s) << i;
    calcBOARD2(m);
    ASSERT_EQ(literal::eval2(n), m.s) << i;
    ASSERT_EQ(0, std::memcmp(m.b, n.b, sizeof n.b));  // the position is only read
  }
}

}  // namespace
