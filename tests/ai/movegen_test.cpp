// Successor generation: the rules of play, the fixed order of the successors and the node's
// bookkeeping, including positions only a damaged saved game can hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "ai/checkAI.h"
#include "positions.h"
#include "rules/board.h"

namespace {

using square = std::pair<int, int>;
struct step { square from, to; };
bool operator==(const step& a, const step& b) { return a.from == b.from && a.to == b.to; }
std::ostream& operator<<(std::ostream& o, const step& s) {
  return o << "(" << s.from.first << "," << s.from.second << ")->(" << s.to.first << ","
           << s.to.second << ")";
}

BOARD node_of(const test_position& p) {
  BOARD n{};
  std::memcpy(n.b, p.b, sizeof n.b);
  return n;
}

// The move that turned `before` into `after`, read off the squares of the side that moved.
step move_of(const unsigned char before[8][8], const unsigned char after[8][8], bool white) {
  auto own = [white](unsigned char c) { return white ? is_white_piece(c) : is_black_piece(c); };
  step s{{-1, -1}, {-1, -1}};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      if (own(before[x][y]) && after[x][y] == 0) s.from = {x, y};
      if (before[x][y] == 0 && own(after[x][y])) s.to = {x, y};
    }
  return s;
}

std::vector<step> moves(BOARD& n, bool white) {
  if (white) buildboardW(n); else buildboardB(n);
  std::vector<step> out;
  for (unsigned i = 0; i < n.n; ++i) out.push_back(move_of(n.b, n.c[i].b, white));
  n.f();
  return out;
}

TEST(Node, SquareAccessIsRowFirstAndSafeOffTheBoard) {
  BOARD n{};
  n.b[5][2] = 12;
  EXPECT_EQ(12, n.v(2, 5));
  EXPECT_EQ(0, n.v(5, 2));
  for (auto [i, j] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {-2, 9}, {100, 3}, {3, -100}}) {
    unsigned char c = n.v(i, j);
    EXPECT_TRUE(c != 0 && c != 1 && c != 2 && c != 11 && c != 12) << i << "," << j;
  }
}

TEST(Generation, StartPositionOrders) {
  test_position start;
  set_start_position(start.b);
  BOARD n = node_of(start);
  const std::vector<step> white = {{{5, 1}, {4, 0}}, {{5, 1}, {4, 2}}, {{5, 3}, {4, 2}}, {{5, 3}, {4, 4}},
                                   {{5, 5}, {4, 4}}, {{5, 5}, {4, 6}}, {{5, 7}, {4, 6}}};
  const std::vector<step> black = {{{2, 0}, {3, 1}}, {{2, 2}, {3, 1}}, {{2, 2}, {3, 3}}, {{2, 4}, {3, 3}},
                                   {{2, 4}, {3, 5}}, {{2, 6}, {3, 5}}, {{2, 6}, {3, 7}}};
  EXPECT_EQ(white, moves(n, true));
  EXPECT_EQ(black, moves(n, false));
  EXPECT_EQ(0, Wmustdie(n));
  EXPECT_EQ(0, Bmustdie(n));
}

TEST(Generation, SuccessorsStartAsCopiesOfTheParent) {
  test_position start;
  set_start_position(start.b);
  BOARD n = node_of(start);
  n.s = 1234;
  buildboardB(n);
  ASSERT_EQ(7, n.n);
  for (unsigned i = 0; i < n.n; ++i) {
    EXPECT_EQ(1234, n.c[i].s);
    int changed = 0;
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) changed += n.c[i].b[x][y] != start.b[x][y];
    EXPECT_EQ(2, changed);
  }
  n.f();
}

TEST(Generation, KingMoveTableOrder) {
  // Alone, a king steps (+1,-1), (+1,+1), (-1,+1), (-1,-1); both colours alike.
  for (int code : {11, 12}) {
    BOARD n = node_of(pieces({{3, 3, code}}));
    const std::vector<step> steps = {{{3, 3}, {4, 2}}, {{3, 3}, {4, 4}}, {{3, 3}, {2, 4}}, {{3, 3}, {2, 2}}};
    EXPECT_EQ(steps, moves(n, code == 12)) << code;
  }
  // Surrounded by enemies with room behind: captures (+1,+1), (+1,-1), (-1,+1), (-1,-1).
  BOARD n = node_of(pieces({{3, 3, 11}, {4, 4, 2}, {4, 2, 2}, {2, 4, 12}, {2, 2, 2}}));
  const std::vector<step> caps = {{{3, 3}, {5, 5}}, {{3, 3}, {5, 1}}, {{3, 3}, {1, 5}}, {{3, 3}, {1, 1}}};
  EXPECT_EQ(caps, moves(n, false));
}

TEST(Generation, ManMoveTableOrder) {
  // A black man: captures over (x+1,y+1) then (x+1,y-1); steps to (x+1,y-1) then (x+1,y+1).
  BOARD n = node_of(pieces({{3, 3, 1}}));
  EXPECT_EQ((std::vector<step>{{{3, 3}, {4, 2}}, {{3, 3}, {4, 4}}}), moves(n, false));
  n = node_of(pieces({{3, 3, 1}, {4, 4, 2}, {4, 2, 12}}));
  EXPECT_EQ((std::vector<step>{{{3, 3}, {5, 5}}, {{3, 3}, {5, 1}}}), moves(n, false));
  // A white man: the same with x - 1.
  n = node_of(pieces({{4, 4, 2}}));
  EXPECT_EQ((std::vector<step>{{{4, 4}, {3, 3}}, {{4, 4}, {3, 5}}}), moves(n, true));
  n = node_of(pieces({{4, 4, 2}, {3, 5, 1}, {3, 3, 11}}));
  EXPECT_EQ((std::vector<step>{{{4, 4}, {2, 6}}, {{4, 4}, {2, 2}}}), moves(n, true));
  // Men never move backwards.
  n = node_of(pieces({{7, 3, 1}, {0, 3, 2}}));
  EXPECT_TRUE(moves(n, false).empty());
  EXPECT_TRUE(moves(n, true).empty());
}

TEST(Generation, PromotionOnArrival) {
  struct promo_case {
    std::vector<piece> pieces;
    bool white;
    int to_x, to_y, code;
  };
  const promo_case cases[] = {
      {{{1, 3, 2}}, true, 0, 2, 12},                // white step
      {{{2, 3, 2}, {1, 4, 1}}, true, 0, 5, 12},     // white capture
      {{{6, 3, 1}}, false, 7, 2, 11},               // black step
      {{{5, 3, 1}, {6, 4, 2}}, false, 7, 5, 11},    // black capture
      {{{6, 3, 11}}, false, 7, 2, 11},              // a king stays a king
  };
  for (const promo_case& c : cases) {
    BOARD n = node_of(pieces(c.pieces));
    if (c.white) buildboardW(n); else buildboardB(n);
    ASSERT_GE(n.n, 1);
    EXPECT_EQ(c.code, n.c[0].b[c.to_x][c.to_y]) << c.to_x << "," << c.to_y;
    n.f();
  }
}

TEST(Generation, CaptureIsCompulsoryAndSingle) {
  // One black capture among many possible steps: the only successor. The captured piece goes,
  // and the capturing man stops even though it could jump again.
  BOARD n = node_of(pieces({{0, 0, 1}, {0, 4, 11}, {2, 2, 1}, {3, 3, 2}, {5, 5, 2}, {7, 1, 2}}));
  EXPECT_EQ(1, Wmustdie(n));
  buildboardB(n);
  ASSERT_EQ(1, n.n);
  EXPECT_EQ(0, n.c[0].b[2][2]);
  EXPECT_EQ(0, n.c[0].b[3][3]);
  EXPECT_EQ(1, n.c[0].b[4][4]);
  EXPECT_EQ(2, n.c[0].b[5][5]);
  n.f();
}

TEST(Generation, CapturesNeedAnEnemyAndRoom) {
  struct no_capture { const char* what; std::vector<piece> pieces; };
  const no_capture cases[] = {
      {"over own piece", {{3, 3, 1}, {4, 4, 1}}},
      {"over own king", {{3, 3, 11}, {2, 2, 1}}},
      {"over an empty square", {{3, 3, 11}}},
      {"over an unknown code", {{3, 3, 1}, {4, 4, 7}}},
      {"landing occupied", {{3, 3, 1}, {4, 4, 2}, {5, 5, 2}}},
      {"landing off the board", {{6, 6, 1}, {7, 7, 2}}},
  };
  for (const no_capture& c : cases) {
    BOARD n = node_of(pieces(c.pieces));
    EXPECT_EQ(0, Wmustdie(n)) << c.what;
    buildboardB(n);
    for (unsigned i = 0; i < n.n; ++i) {
      unsigned char w = 0, b = 0, w0 = 0, b0 = 0;
      count_pieces(n.c[i].b, &w, &b);
      count_pieces(n.b, &w0, &b0);
      EXPECT_EQ(w0, w) << c.what;  // nothing was taken
    }
    n.f();
  }
  // White's test mirrors black's.
  BOARD n = node_of(pieces({{3, 3, 2}, {2, 2, 1}, {4, 4, 7}}));
  EXPECT_EQ(1, Bmustdie(n));
  EXPECT_EQ(0, Wmustdie(n));
}

TEST(Generation, NoMovesLeavesTheArrayAlone) {
  BOARD sentinel;
  struct stuck { const char* what; std::vector<piece> pieces; };
  const stuck cases[] = {
      {"no black piece", {{4, 4, 2}}},
      {"men blocked at the far column", {{7, 1, 1}, {7, 3, 1}}},
      {"man blocked by pieces", {{3, 3, 1}, {4, 2, 2}, {4, 4, 7}, {5, 1, 2}, {5, 5, 2}}},
  };
  for (const stuck& c : cases) {
    BOARD n = node_of(pieces(c.pieces));
    n.n = 5;
    n.c = &sentinel;
    buildboardB(n);
    EXPECT_EQ(0, n.n) << c.what;
    EXPECT_EQ(&sentinel, n.c) << c.what;
  }
}

TEST(Generation, KingInTheCorner) {
  BOARD n = node_of(pieces({{0, 0, 11}}));
  EXPECT_EQ((std::vector<step>{{{0, 0}, {1, 1}}}), moves(n, false));
  n = node_of(pieces({{0, 0, 11}, {1, 1, 2}}));
  EXPECT_EQ((std::vector<step>{{{0, 0}, {2, 2}}}), moves(n, false));
}

TEST(Generation, DamagedPositionWithMoreThanFortyEightSuccessors) {
  // Kings of both colours on far more squares than a game allows; nothing caps the list.
  test_position p{};
  for (int x = 0; x < 8; x += 2)
    for (int y = 0; y < 8; ++y) p.b[x][y] = 11;
  BOARD n = node_of(p);
  buildboardB(n);
  ASSERT_GT(n.n, 48);
  for (unsigned i = 0; i < n.n; ++i) {
    step s = move_of(p.b, n.c[i].b, false);
    EXPECT_EQ(1, std::abs(s.from.first - s.to.first));
    EXPECT_EQ(1, std::abs(s.from.second - s.to.second));
  }
  n.f();
}

// Allocation failure: the node is left without a list and the failure is flagged.
void* no_memory(std::size_t) { return nullptr; }

TEST(Generation, AllocationFailureIsClean) {
  test_position start;
  set_start_position(start.b);
  BOARD n = node_of(start);
  g_ai_nomem = 0;
  ai_alloc = no_memory;
  buildboardW(n);
  ai_alloc = std::malloc;
  EXPECT_EQ(0, n.n);
  EXPECT_EQ(nullptr, n.c);
  EXPECT_EQ(1, g_ai_nomem);
  g_ai_nomem = 0;
}

}  // namespace
