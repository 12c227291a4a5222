// The computer's move: the root rule, the decided scores, the forecast, the single forced move,
// the pass without moves, and a clean failure when memory runs out; for the fast search and the
// full-width search, which it must equal, alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/checkAI.h"
#include "fixed_positions.h"
#include "positions.h"
#include "rules/board.h"
#include "rules/savegame.h"

namespace {

// Every test sets the depth and evaluation it needs and restores the defaults.
class Search : public ::testing::Test {
 protected:
  void TearDown() override {
    AI_SKILL = 2;
    calcBOARD = calcBOARD1;
    ai_alloc = std::malloc;
    g_s_dura = 0;
    g_signal = 0;
  }
  static void play(const test_position& p) {
    std::memcpy(board, p.b, sizeof board);
    compumove();
  }
};

// Both searches on one position; they must agree before anything else is checked.
ai_choice both(const test_position& p) {
  ai_choice full = choose_move(p.b, true);
  ai_choice fast = choose_move(p.b, false);
  EXPECT_EQ(full.ok, fast.ok);
  EXPECT_EQ(full.value, fast.value);
  EXPECT_EQ(full.chosen, fast.chosen);
  EXPECT_EQ(full.forecast, fast.forecast);
  EXPECT_EQ(full.signal, fast.signal);
  return fast;
}

TEST_F(Search, TwoCapturesOfTheLastPieceTakeTheFirst) {
  AI_SKILL = 1;
  // Black men on (3, 3) and (3, 5) can both take the white man on (4, 4).
  test_position p = pieces({{3, 3, 1}, {3, 5, 1}, {4, 4, 2}});
  ai_choice r = both(p);
  EXPECT_EQ(2, r.moves);
  EXPECT_EQ(10000, r.value);
  EXPECT_EQ(0, r.chosen);
  EXPECT_EQ(-1, r.signal);
  play(p);
  EXPECT_EQ(1, board[5][5]);
  EXPECT_EQ(0, board[4][4]);
  EXPECT_EQ(1, board[3][5]);
  EXPECT_EQ(-1, g_signal);
  EXPECT_EQ(100, g_s_dura);
}

TEST_F(Search, SingleLegalMoveIsPlayedWithoutSearchOrForecast) {
  AI_SKILL = 10;
  // One forced capture; the capture leaves white without a piece, yet no forecast follows.
  test_position p = pieces({{3, 3, 1}, {4, 4, 2}, {0, 0, 1}, {0, 6, 11}});
  ai_choice r = both(p);
  EXPECT_EQ(1, r.moves);
  EXPECT_FALSE(r.searched);
  EXPECT_FALSE(r.forecast);
  g_s_dura = 0;
  play(p);
  EXPECT_EQ(1, board[5][5]);
  EXPECT_EQ(0, board[4][4]);
  EXPECT_EQ(0, g_s_dura);
}

TEST_F(Search, NoBlackMoveLeavesTheBoardAndPasses) {
  const test_position cases[] = {
      pieces({{7, 1, 1}, {7, 3, 1}, {2, 2, 2}}),  // black men stuck on the far column
      pieces({{3, 3, 2}}),                         // no black piece at all
  };
  for (const test_position& p : cases) {
    for (int skill : {1, 2, 5}) {
      AI_SKILL = skill;
      ai_choice r = both(p);
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(0, r.moves);
      EXPECT_EQ(-1, r.chosen);
      EXPECT_EQ(-10000 - skill, r.value);  // black without a move at the root
      g_s_dura = 7;
      play(p);
      EXPECT_EQ(0, std::memcmp(board, p.b, sizeof board));
      EXPECT_EQ(7, g_s_dura);
    }
  }
}

TEST_F(Search, HorizonSuccessorsAreScoredNotDecided) {
  // Both black moves lose the last black man to a white capture.
  test_position p = pieces({{3, 3, 1}, {5, 5, 2}, {5, 1, 2}});
  AI_SKILL = 1;  // the capture is a successor of the horizon: scored, -200
  EXPECT_EQ(-200, both(p).value);
  AI_SKILL = 2;  // now black is to move without a piece at depth 2: decided
  EXPECT_EQ(-10000, both(p).value);
}

TEST_F(Search, ForecastCountsTheHalfMovesToTheWin) {
  struct forecast_case {
    int skill;
    std::vector<std::string> rows;
    int signal;
  };
  const forecast_case cases[] = {
      {3, {"........", ".b.W....", "........", "........", "..B.....", "........", "........", "...B...."}, 1},
      {3, {"..b.....", "........", "......b.", ".b.....B", "........", "...w....", "b.......", "........"}, 1},
      {5, {"........", "........", "........", "........", "........", ".......W", "....B...", ".......B"}, 3},
      {7, {"........", "........", "..W.....", "........", "........", ".b...B.B", "......b.", "........"}, 5},
  };
  for (const forecast_case& c : cases) {
    test_position p = diagram(c.rows);
    AI_SKILL = c.skill;
    ai_choice r = both(p);
    EXPECT_TRUE(r.forecast);
    EXPECT_EQ(c.signal, r.signal);
    EXPECT_EQ(SGAMEEND + c.skill - (c.signal + 2), r.value);
    // A search too shallow to see the win arms nothing.
    AI_SKILL = c.signal + 1;
    EXPECT_FALSE(both(p).forecast) << c.skill;
    AI_SKILL = c.skill;
    play(p);
    EXPECT_EQ(c.signal, g_signal);
    EXPECT_EQ(100, g_s_dura);
  }
}

TEST_F(Search, EqualMovesGoByRowThenColumnThenTable) {
  // calcBOARD2 counts only material here: every move is worth the same.
  calcBOARD = calcBOARD2;
  AI_SKILL = 2;
  struct tie_case { std::vector<piece> pieces; int from_x, from_y, to_x, to_y; };
  const tie_case cases[] = {
      {{{1, 5, 1}, {3, 1, 1}, {7, 7, 2}}, 3, 1, 4, 0},   // the higher row first
      {{{3, 3, 1}, {1, 3, 1}, {7, 7, 2}}, 1, 3, 2, 2},   // same row: further left first
      {{{3, 3, 11}, {7, 7, 2}}, 3, 3, 4, 2},             // one piece: the table's first entry
  };
  for (const tie_case& c : cases) {
    test_position p = pieces(c.pieces);
    ai_choice r = both(p);
    EXPECT_EQ(0, r.chosen);
    EXPECT_EQ(c.from_x, r.from_x);
    EXPECT_EQ(c.from_y, r.from_y);
    EXPECT_EQ(c.to_x, r.to_x);
    EXPECT_EQ(c.to_y, r.to_y);
  }
}

TEST_F(Search, FullWidthScansKeepTheFirstOfEqualValues) {
  BOARD p{};
  BOARD kids[3] = {};
  kids[0].s = 5;
  kids[1].s = -2;
  kids[2].s = 5;
  p.n = 3;
  p.c = kids;
  gamma_max = -AI_INFINITY;
  EXPECT_EQ(5, max_board_scr(p));
  gamma_min = AI_INFINITY;
  EXPECT_EQ(-2, min_board_scr(p));
  // The l-forms evaluate each successor first.
  for (auto& k : kids) std::memset(k.b, 0, sizeof k.b);
  kids[1].b[3][3] = 1;
  kids[0].b[3][3] = 2;
  kids[2].b[3][3] = 11;
  calcBOARD = calcBOARD1;
  gamma_max = -AI_INFINITY;
  EXPECT_EQ(126, lmax_board_scr(p));
  gamma_min = AI_INFINITY;
  EXPECT_EQ(-100, lmin_board_scr(p));
  EXPECT_EQ(101, kids[1].s);
}

// Fails every allocation after the first `budget`.
int g_budget = 0;
void* limited(std::size_t bytes) { return g_budget-- > 0 ? std::malloc(bytes) : nullptr; }

TEST_F(Search, OutOfMemoryLeavesTheBoardUnchanged) {
  test_position start;
  set_start_position(start.b);
  start.b[5][1] = 0;
  start.b[4][0] = 2;  // white has opened
  AI_SKILL = 3;
  // The full-width search fails at every possible point in turn; the fast one at its root.
  for (int budget = 0; budget < 400; budget += 7) {
    g_budget = budget;
    ai_alloc = limited;
    ai_choice r = choose_move(start.b, true);
    ai_alloc = std::malloc;
    if (g_budget >= 0) {
      EXPECT_TRUE(r.ok);  // enough memory after all
      break;
    }
    EXPECT_FALSE(r.ok) << budget;
    EXPECT_EQ(-1, r.chosen);
  }
  g_budget = 0;
  ai_alloc = limited;
  g_s_dura = 3;
  play(start);
  ai_alloc = std::malloc;
  EXPECT_EQ(0, std::memcmp(board, start.b, sizeof board));
  EXPECT_EQ(3, g_s_dura);
  // A later search with memory starts afresh.
  compumove();
  EXPECT_EQ(0, g_ai_nomem);
  EXPECT_NE(0, std::memcmp(board, start.b, sizeof board));
}

TEST_F(Search, DepthOutsideItsRangeSearchesNothing) {
  // A depth of 0 would make the root its own horizon and free the list the move is taken from.
  test_position start;
  set_start_position(start.b);
  for (int skill : {0, -3, 201}) {
    AI_SKILL = skill;
    EXPECT_FALSE(choose_move(start.b, false).ok) << skill;
    EXPECT_FALSE(choose_move(start.b, true).ok) << skill;
    play(start);
    EXPECT_EQ(0, std::memcmp(board, start.b, sizeof board)) << skill;
  }
}

TEST_F(Search, RepeatedSearchesGiveTheSameAnswer) {
  // The fast search keeps tables between calls; they must never leak one search into another.
  test_position p = diagram({"b.b.....", ".b...b..", "........", "...b.w..", "........",
                             ".....w.w", "......w.", ".B...w.."});
  for (int type = 0; type < 3; ++type) {
    calcBOARD = calcboard_of_type(type);
    for (int skill = 1; skill <= 6; ++skill) {
      AI_SKILL = skill;
      ai_choice a = both(p);
      ai_choice b = choose_move(p.b, false);
      EXPECT_EQ(a.value, b.value);
      EXPECT_EQ(a.chosen, b.chosen);
    }
  }
}

}  // namespace

// The full-width tree, level by level: at each depth setting the nodes it expands and the leaves
// it evaluates (the levels are shared between settings, so the table pins every level's count).
TEST_F(Search, FullWidthTreeIsNodeForNode) {
  struct level { int skill; uint64_t nodes, leaves; };
  struct tree_case { const char* what; test_position pos; std::vector<level> levels; };
  const tree_case cases[] = {
      {"the opening", opening_position(),
       {{1, 8, 49}, {2, 57, 302}, {3, 359, 1469}, {4, 1828, 7361}, {5, 9189, 36768}, {6, 45957, 180018},
        {7, 225975, 844361}}},
      {"middle game with kings", middle_game_with_kings(),
       {{1, 11, 44}, {2, 55, 173}, {3, 228, 620}, {4, 848, 2692}, {5, 3540, 10182}, {6, 13722, 40645},
        {7, 54367, 150465}, {8, 204832, 619650}}},
      {"king ending", king_ending(),
       {{1, 13, 57}, {2, 70, 327}, {3, 397, 1698}, {4, 2095, 10005}, {5, 12100, 61075}, {6, 73175, 385907}}},
      {"captures and crownings", captures_and_crownings(),
       {{1, 3, 6}, {2, 9, 8}, {3, 17, 17}, {4, 34, 43}, {5, 77, 89}, {6, 166, 333}, {7, 499, 1059},
        {8, 1558, 3641}, {9, 5199, 14126}, {10, 19325, 45788}}},
      {"damaged position", damaged_position(),
       {{1, 13, 23}, {2, 36, 214}, {3, 250, 1711}, {4, 1961, 16658}, {5, 18619, 140957}}},
  };
  for (const tree_case& c : cases)
    for (const level& l : c.levels) {
      AI_SKILL = l.skill;
      const uint64_t nodes = g_fullwidth_nodes, leaves = g_fullwidth_leaves;
      ASSERT_TRUE(choose_move(c.pos.b, true).ok);
      EXPECT_EQ(l.nodes, g_fullwidth_nodes - nodes) << c.what << ", skill " << l.skill;
      EXPECT_EQ(l.leaves, g_fullwidth_leaves - leaves) << c.what << ", skill " << l.skill;
    }
}

// An evaluation other than the three reads the squares of each leaf, unknown codes included,
// and the fast search still equals the full-width one with it.
void by_square(BOARD& p) {
  int s = 0;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      const int c = p.b[x][y], at = 8 * x + y;
      if (c == 1) s += 10 + at;
      if (c == 11) s += 30 + 2 * y;
      if (c == 2) s -= 10 + (63 - at);
      if (c == 12) s -= 30 + 3 * x;
      if (c == 7) s += 5 * at;  // constant along a game, but only when the code is kept
    }
  p.s = static_cast<int16_t>(s);
}

TEST_F(Search, AnyOtherEvaluationReadsTheLeafSquares) {
  calcBOARD = by_square;
  int differing = 0;
  for (const test_position& p : {opening_position(), middle_game_with_kings(), damaged_position()})
    for (int skill = 1; skill <= 5; ++skill) {
      AI_SKILL = skill;
      const ai_choice r = both(p);
      EXPECT_TRUE(r.searched) << skill;
      // The value is no calcBOARD1 value: the search did use this evaluation.
      calcBOARD = calcBOARD1;
      differing += choose_move(p.b, false).value != r.value;
      calcBOARD = by_square;
    }
  EXPECT_GT(differing, 0);
}
