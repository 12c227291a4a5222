// The fast search against the full-width search, which it must equal, on positions of random
// games: same move, same root value, same forecast, for every evaluation and depth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "ai/checkAI.h"
#include "ai/fastsearch.h"
#include "rules/board.h"

namespace {

struct position { unsigned char b[8][8]; };

// Positions reached by 0 to 80 random half-moves from the start, white first; a walk stops early
// when the side to move is stuck.
std::vector<position> random_positions(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<position> out;
  for (int i = 0; i < count; ++i) {
    BOARD node{};
    set_start_position(node.b);
    int half_moves = static_cast<int>(rng() % 81);
    for (int h = 0; h < half_moves; ++h) {
      if (h % 2 == 0) buildboardW(node); else buildboardB(node);
      if (node.n == 0) break;
      unsigned pick = rng() % node.n;
      BOARD* c = node.c;
      std::memcpy(node.b, c[pick].b, sizeof node.b);
      std::free(c);
      node.n = 0;
    }
    position p;
    std::memcpy(p.b, node.b, sizeof p.b);
    out.push_back(p);
  }
  return out;
}

constexpr int kPositions = 2000;
constexpr unsigned kSeed = 20261222;
constexpr uint64_t kLeafLimit = 2000000;

// Shards run as separate tests so that CTest can spread them over cores.
#ifdef CHECKERS_DIFF_SLICE
constexpr int kShards = 1;
constexpr int kSliceStep = 4;  // every 4th position, depths 1 to 5
constexpr int kMaxDepth = 5;
#else
constexpr int kShards = 8;
constexpr int kSliceStep = 1;
constexpr int kMaxDepth = 7;
#endif

const std::vector<position>& positions() {
  static const std::vector<position> all = random_positions(kPositions, kSeed);
  return all;
}

class Differential : public ::testing::TestWithParam<int> {};

TEST_P(Differential, FastSearchMatchesFullWidth) {
  const int shard = GetParam();
  const auto& all = positions();
  int compared = 0, skipped = 0;
  for (int i = shard * kSliceStep; i < kPositions; i += kShards * kSliceStep) {
    const position& p = all[i];
    for (int depth = 1; depth <= kMaxDepth; ++depth) {
      if (depth >= 6 && fullwidth_leaf_count(p.b, depth) > kLeafLimit) {
        skipped += 3;
        continue;
      }
      for (int type = 0; type < 3; ++type) {
        AI_SKILL = depth;
        calcBOARD = calcboard_of_type(type);
        ai_choice full = choose_move(p.b, true);
        ai_choice fast = choose_move(p.b, false);
        ++compared;
        ASSERT_TRUE(full.ok && fast.ok);
        SCOPED_TRACE(testing::Message() << "position " << i << " depth " << depth << " type " << type);
        ASSERT_EQ(full.moves, fast.moves);
        ASSERT_EQ(full.searched, fast.searched);
        ASSERT_EQ(full.value, fast.value);
        ASSERT_EQ(full.chosen, fast.chosen);
        ASSERT_EQ(0, std::memcmp(full.after, fast.after, sizeof full.after));
        ASSERT_EQ(full.forecast, fast.forecast);
        ASSERT_EQ(full.signal, fast.signal);
      }
    }
  }
  AI_SKILL = 2;
  calcBOARD = calcBOARD1;
  std::printf("shard %d: %d searches compared, %d skipped over %llu leaves\n", shard, compared,
              skipped, static_cast<unsigned long long>(kLeafLimit));
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, Differential, ::testing::Range(0, kShards));

}  // namespace
