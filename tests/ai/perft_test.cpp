// Perft: the number of move sequences of each length from fixed positions, so that any change
// in which successors the generator lists (not only in what the search then plays) shows up.
// The counts were taken once from a generator the rules tests and the full-width search agree
// with; a new generator must give them all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ai/fastsearch.h"
#include "fixed_positions.h"

namespace {

struct perft_case {
  const char* what;
  test_position pos;
  std::vector<uint64_t> counts;  // perft 1, 2, ...
};

TEST(Perft, CountsOfFixedPositions) {
  const perft_case cases[] = {
      {"the opening", opening_position(), {7, 49, 302, 1469, 7361, 36768, 180018, 844361, 3923504}},
      {"middle game with kings", middle_game_with_kings(),
       {10, 44, 173, 620, 2692, 10182, 40645, 150465, 619650, 2424036}},
      {"king ending", king_ending(), {12, 57, 327, 1698, 10005, 61075, 385907, 2480463}},
      {"captures and crownings on both sides", captures_and_crownings(),
       {2, 6, 8, 17, 43, 89, 333, 1059, 3641, 14126}},
      {"damaged position", damaged_position(), {12, 23, 214, 1711, 16658, 140957, 1397817}},
      // Black takes the last white piece: the line ends there and counts nothing further.
      {"white has no reply", pieces({{3, 3, 1}, {4, 4, 2}}), {1, 0, 0, 0}},
      {"black has no move", pieces({{7, 1, 1}, {3, 3, 2}}), {0, 0, 0}},
  };
  for (const perft_case& c : cases) {
    EXPECT_EQ(1u, perft(c.pos.b, 0)) << c.what;
    for (size_t d = 1; d <= c.counts.size(); ++d)
      EXPECT_EQ(c.counts[d - 1], perft(c.pos.b, int(d))) << c.what << ", depth " << d;
  }
}

}  // namespace
