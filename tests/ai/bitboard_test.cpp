// The bitboard forms the search works on against the plain ones: the squares read into a
// position by either reader, each evaluation of a successor from its node's terms against the
// whole evaluation of it, and the counted moves against the listed ones, on positions of random
// games and on random squares only a damaged saved game holds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ai/bitboard.h"
#include "ai/checkAI.h"
#include "ai/evaluation.h"
#include "fixed_positions.h"

namespace {

struct squares {
  unsigned char b[8][8];
};

// Positions of random games (either side to move), then random codes on every square.
std::vector<squares> sample(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<squares> out;
  for (int i = 0; i < 300; ++i) {
    const test_position p = random_game(rng, int(rng() % 70));
    squares s;
    std::memcpy(s.b, p.b, sizeof s.b);
    out.push_back(s);
  }
  const unsigned char common[] = {0, 0, 0, 1, 2, 11, 12, 7};
  for (int i = 0; i < 300; ++i) {
    squares s;
    for (int k = 0; k < 64; ++k)
      (&s.b[0][0])[k] = i % 3 == 0 ? static_cast<unsigned char>(rng()) : common[rng() % 8];
    out.push_back(s);
  }
  return out;
}

bool same(const bb::position& a, const bb::position& b) {
  return std::memcmp(a.piece, b.piece, sizeof a.piece) == 0 && a.blocked == b.blocked;
}

TEST(Bitboard, BothReadersGiveTheSquaresOwnBits) {
  for (const squares& s : sample(11)) {
    const bb::position p = bb::from_squares(&s.b[0][0]);
    ASSERT_TRUE(same(p, bb::from_squares_portable(&s.b[0][0])));
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) {
        const unsigned char c = s.b[x][y];
        const uint64_t at = bb::square(x, y);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(c == bb::CODE_OF[k], (p.piece[k] & at) != 0) << x << "," << y;
        ASSERT_EQ(c != 0 && c != 1 && c != 2 && c != 11 && c != 12, (p.blocked & at) != 0);
      }
  }
}

// Each calcBOARD (whatever order it reads the squares in) gives its bitboard form's value.
TEST(Bitboard, EvaluationsAgreeWithTheirNodeForms) {
  for (const squares& s : sample(12)) {
    BOARD n{};
    std::memcpy(n.b, s.b, sizeof n.b);
    const bb::position p = bb::from_squares(&s.b[0][0]);
    calcBOARD0(n);
    EXPECT_EQ(n.s, bb::evaluate0(p));
    calcBOARD1(n);
    EXPECT_EQ(n.s, bb::evaluate1(p));
    calcBOARD2(n);
    EXPECT_EQ(n.s, bb::evaluate2(p));
  }
}

template <bool White>
void check_successors(const bb::position& p) {
  bb::move moves[bb::LIST_SIZE];
  const int n = bb::generate<White>(p, moves);
  ASSERT_EQ(n, bb::count_moves<White>(p));
  const bb::evaluate0_node e0(p);
  const bb::evaluate2_node e2(p);
  int best = White ? 1 << 30 : -(1 << 30);
  for (int i = 0; i < n; ++i) {
    bb::position q = p;
    bb::flip(q, moves[i]);
    ASSERT_EQ(bb::evaluate0(q), e0.successor<White>(q, moves[i])) << i;
    ASSERT_EQ(bb::evaluate2(q), e2.successor<White>(q, moves[i])) << i;
    const int v = bb::evaluate1(q);
    ASSERT_EQ(v, bb::evaluate1(p) + bb::change(bb::EVALUATE1_WEIGHTS, moves[i])) << i;
    best = White ? std::min(best, v) : std::max(best, v);
    bb::flip(q, moves[i]);
    ASSERT_TRUE(same(p, q)) << "a second flip takes the move back";
  }
  int counted = 0;
  const int change = bb::best_change<White>(p, &counted);
  ASSERT_EQ(n, counted);
  if (n) {
    ASSERT_EQ(best, bb::evaluate1(p) + change);
  }
}

TEST(Bitboard, SuccessorScoresEqualTheWholeEvaluation) {
  for (const squares& s : sample(13)) {
    const bb::position p = bb::from_squares(&s.b[0][0]);
    check_successors<false>(p);
    check_successors<true>(p);
  }
}

}  // namespace
