// The harness's player of white offers exactly white's legal moves, as the search's own move
// generation lists them, so that every drag it makes is one the game accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ai/checkAI.h"
#include "white_agent.h"

namespace {
// White's moves as (from, to) read off the successor positions of the search's generator.
std::vector<WhiteMove> generator_moves(const unsigned char pos[8][8]) {
  BOARD p{};
  std::memcpy(p.b, pos, sizeof p.b);
  buildboardW(p);
  std::vector<WhiteMove> out;
  for (unsigned i = 0; i < p.n; i++) {
    WhiteMove m{-1, -1, -1, -1};
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++) {
        const unsigned char a = pos[x][y], b = p.c[i].b[x][y];
        if ((a == 2 || a == 12) && b == 0) m.fx = x, m.fy = y;
        if (a == 0 && (b == 2 || b == 12)) m.tx = x, m.ty = y;
      }
    out.push_back(m);
  }
  if (p.n > 0) p.f();
  return out;
}

bool less(const WhiteMove& a, const WhiteMove& b) {
  return std::tie(a.fx, a.fy, a.tx, a.ty) < std::tie(b.fx, b.fy, b.tx, b.ty);
}

TEST(WhiteAgent, OffersExactlyTheLegalMoves) {
  std::mt19937 rng(7);
  const unsigned char codes[] = {0, 0, 0, 1, 2, 11, 12};
  for (int n = 0; n < 3000; n++) {
    unsigned char pos[8][8] = {};
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++)
        if ((x + y) % 2 == 0) pos[x][y] = codes[rng() % sizeof codes];
    std::vector<WhiteMove> a = white_moves(pos), b = generator_moves(pos);
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    ASSERT_EQ(a, b) << "position " << n;
  }
}

TEST(WhiteAgent, ParsesItsChoices) {
  bool random = true;
  uint32_t seed = 9;
  EXPECT_TRUE(parse_white("first", &random, &seed));
  EXPECT_FALSE(random);
  EXPECT_TRUE(parse_white("random:42", &random, &seed));
  EXPECT_TRUE(random);
  EXPECT_EQ(seed, 42u);
  for (const char* bad : {"", "last", "random:", "random:x", "random:-1", "random:1234567890", "First"})
    EXPECT_FALSE(parse_white(bad, &random, &seed)) << bad;
}
}  // namespace
