// The new-game reset and the choice screen's hit areas.
#include "screens/newgame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/checkAI.h"
#include "media/bgr.h"
#include "rules/board.h"
#include "rules/savegame.h"

TEST(NewgameReset, WritesTheStartingPositionAndClearsTheGameEndState) {
  std::memset(board, 7, sizeof board);
  flg_ani = 1;
  g_s_dura = 100;
  AI_TYPE = 2;
  AI_SKILL = 7;
  calcBOARD = calcBOARD2;
  std::vector<_BGR> frame(640 * 480, _BGR{1, 2, 3});
  _BGR* saved = bbuffer;
  bbuffer = frame.data();

  newgame(0);

  bbuffer = saved;
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++) {
      int want = 0;
      if ((x + y) % 2 == 0 && x <= 2) want = 1;
      if ((x + y) % 2 == 0 && x >= 5) want = 2;
      EXPECT_EQ(board[x][y], want) << "square " << x << "," << y;
    }
  EXPECT_EQ(flg_ani, 0);
  EXPECT_EQ(g_s_dura, 0);
  // The opponent's settings stay as they were, and nothing is drawn.
  EXPECT_EQ(AI_TYPE, 2);
  EXPECT_EQ(AI_SKILL, 7);
  EXPECT_EQ(calcBOARD, &calcBOARD2);
  for (const _BGR& p : frame) ASSERT_TRUE(p.b == 1 && p.g == 2 && p.r == 3);
  AI_TYPE = 0;
  AI_SKILL = 2;
  calcBOARD = calcBOARD1;
}

TEST(NewgameScreen, IconHitAreasIncludeTheirLastPixelAndActOnTheLeftButtonAlone) {
  struct Case {
    unsigned x, y, b;
    int want;  // -1: the highlight stays where it was
  };
  const Case cases[] = {
      {80, 168, 1, 0},
      {208, 208, 1, 0},
      {208, 248, 1, 1},
      {150, 288, 1, 1},
      {80, 328, 1, 2},
      {208, 368, 1, 2},
      {209, 168, 1, -1},
      {79, 200, 1, -1},
      {150, 209, 1, -1},
      {150, 247, 1, -1},
      {150, 369, 1, -1},
      {150, 167, 1, -1},
      // The right-hand column cannot be chosen.
      {432, 168, 1, -1},
      {500, 260, 1, -1},
      {560, 368, 1, -1},
      // Only the left button alone selects.
      {100, 180, 2, -1},
      {100, 180, 3, -1},
      {100, 180, 0, -1},
      {100, 180, 4, -1},
  };
  // 4 marks "no icon chosen in this poll".
  for (const Case& c : cases)
    EXPECT_EQ(newgame_pick(4, c.x, c.y, c.b), c.want < 0 ? 4 : c.want)
        << c.x << "," << c.y << " buttons " << c.b;
  // Starting from another highlight, an icon click moves it there.
  EXPECT_EQ(newgame_pick(0, 208, 330, 1), 2);
}

TEST(NewgameScreen, DepthBarBandsAndBounds) {
  struct Case {
    unsigned x, y, b;
    int want;  // depth after the poll, starting from 5
  };
  const Case cases[] = {
      {304, 144, 1, 1}, {320, 171, 1, 1},  {320, 172, 1, 2},  {320, 199, 1, 2}, {320, 200, 1, 3},
      {336, 395, 1, 9}, {320, 396, 1, 10}, {336, 400, 1, 10}, {320, 143, 1, 5}, {320, 401, 1, 5},
      {303, 200, 1, 5}, {337, 200, 1, 5},  {320, 300, 2, 5},  {320, 300, 3, 5}, {320, 300, 0, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(newgame_depth(5, c.x, c.y, c.b), c.want) << c.x << "," << c.y << " b " << c.b;
}
