// The white capture tests on the shared position, the piece count and the starting position.
#include <gtest/gtest.h>

#include <cstring>

#include "positions.h"
#include "rules/board.h"

namespace {

void put(const test_position& p) { std::memcpy(board, p.b, sizeof board); }

struct capture_case {
  const char* what;
  std::vector<piece> pieces;
  int x, y;
  int expected;
};

void PrintTo(const capture_case& c, std::ostream* os) { *os << c.what; }

class IfdiesCases : public ::testing::TestWithParam<capture_case> {};

TEST_P(IfdiesCases, PerSquareTest) {
  const capture_case& c = GetParam();
  put(pieces(c.pieces));
  EXPECT_EQ(c.expected, ifdies(c.x, c.y)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IfdiesCases,
    ::testing::Values(
        capture_case{"man captures up-left", {{2, 2, 2}, {1, 1, 1}}, 2, 2, 1},
        capture_case{"man captures down-left", {{2, 2, 2}, {1, 3, 11}}, 2, 2, 1},
        capture_case{"man with both captures", {{2, 2, 2}, {1, 1, 1}, {1, 3, 1}}, 2, 2, 1},
        capture_case{"man on column 1 never captures", {{1, 1, 2}, {0, 0, 1}, {0, 2, 1}}, 1, 1, 0},
        capture_case{"man does not capture backwards", {{3, 3, 2}, {4, 4, 1}}, 3, 3, 0},
        capture_case{"king captures backwards", {{3, 3, 12}, {4, 4, 1}}, 3, 3, 1},
        capture_case{"king captures down-right", {{3, 3, 12}, {4, 2, 11}}, 3, 3, 1},
        capture_case{"blocked landing square", {{3, 3, 2}, {2, 2, 1}, {1, 1, 1}}, 3, 3, 0},
        capture_case{"landing blocked by own piece", {{3, 3, 2}, {2, 2, 1}, {1, 1, 2}}, 3, 3, 0},
        capture_case{"landing blocked by an unknown code", {{3, 3, 2}, {2, 2, 1}, {1, 1, 7}}, 3, 3, 0},
        capture_case{"landing off the board", {{2, 1, 2}, {1, 0, 1}}, 2, 1, 0},
        capture_case{"king landing off the board", {{6, 6, 12}, {7, 7, 1}}, 6, 6, 0},
        capture_case{"own piece is not jumped", {{3, 3, 2}, {2, 2, 2}}, 3, 3, 0},
        capture_case{"unknown code is not jumped", {{3, 3, 12}, {2, 2, 7}}, 3, 3, 0},
        capture_case{"empty square", {{2, 2, 1}}, 3, 3, 0},
        capture_case{"black piece does not count", {{3, 3, 1}, {2, 2, 2}}, 3, 3, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Ifdiesall, PutsThePieceBackWithoutChangingTheBoard) {
  // The man lifted from (3, 3) could have captured the black man on (2, 2).
  const test_position before = pieces({{2, 2, 1}, {7, 7, 2}});
  put(before);
  EXPECT_EQ(1, ifdiesall(3, 3, 2));
  EXPECT_EQ(0, std::memcmp(board, before.b, sizeof board));
  // As a man it cannot capture backwards; as a king it can.
  put(pieces({{4, 4, 1}}));
  EXPECT_EQ(0, ifdiesall(3, 3, 2));
  EXPECT_EQ(1, ifdiesall(3, 3, 12));
  EXPECT_EQ(0, board[3][3]);
}

TEST(Ifdiesall, FindsACaptureElsewhereOrNone) {
  put(pieces({{6, 6, 2}, {5, 5, 1}, {0, 0, 1}}));
  EXPECT_EQ(1, ifdiesall(1, 1, 2));  // another white piece has the capture
  put(pieces({{6, 6, 2}, {5, 5, 1}, {4, 4, 1}}));
  EXPECT_EQ(0, ifdiesall(1, 1, 2));
  // Storing the piece can also block: (4, 4) filled takes the landing square away.
  put(pieces({{6, 6, 2}, {5, 5, 1}}));
  EXPECT_EQ(0, ifdiesall(4, 4, 2));
}

TEST(StartPosition, TwelveMenEachOnThePlayableSquares) {
  unsigned char b[8][8];
  std::memset(b, 9, sizeof b);
  set_start_position(b);
  const int black[12][2] = {{0, 0}, {0, 2}, {0, 4}, {0, 6}, {1, 1}, {1, 3},
                            {1, 5}, {1, 7}, {2, 0}, {2, 2}, {2, 4}, {2, 6}};
  const int white[12][2] = {{5, 1}, {5, 3}, {5, 5}, {5, 7}, {6, 0}, {6, 2},
                            {6, 4}, {6, 6}, {7, 1}, {7, 3}, {7, 5}, {7, 7}};
  unsigned char expected[8][8] = {};
  for (auto& s : black) expected[s[0]][s[1]] = 1;
  for (auto& s : white) expected[s[0]][s[1]] = 2;
  EXPECT_EQ(0, std::memcmp(b, expected, sizeof b));
  // No capture for white anywhere.
  std::memcpy(board, b, sizeof board);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) EXPECT_EQ(0, ifdies(x, y));
}

TEST(PieceCount, CountsSidesAndIgnoresUnknownCodes) {
  test_position p = pieces({{0, 0, 1}, {1, 1, 11}, {2, 2, 2}, {3, 3, 12}, {4, 4, 12}, {5, 5, 7}, {6, 6, 3}});
  unsigned char w = 99, b = 99;
  count_pieces(p.b, &w, &b);
  EXPECT_EQ(3, w);
  EXPECT_EQ(2, b);
  count_pieces(p.b, nullptr, &b);  // either counter may be left out
  EXPECT_EQ(2, b);
  unsigned char full[8][8];
  std::memset(full, 12, sizeof full);
  count_pieces(full, &w, nullptr);
  EXPECT_EQ(64, w);
}

TEST(PieceCount, GameEnd) {
  unsigned char b[8][8];
  set_start_position(b);
  EXPECT_EQ(GAME_GOES_ON, game_end_state(b));
  // Twelve white pieces and no black: the human has won.
  for (auto& col : b)
    for (auto& sq : col)
      if (sq == 1) sq = 0;
  EXPECT_EQ(GAME_HUMAN_WON, game_end_state(b));
  // No white piece is a loss, also when black has none either: white is tested first.
  test_position none = pieces({{3, 3, 7}});
  EXPECT_EQ(GAME_HUMAN_LOST, game_end_state(none.b));
  test_position black_only = pieces({{3, 3, 11}});
  EXPECT_EQ(GAME_HUMAN_LOST, game_end_state(black_only.b));
}

}  // namespace
