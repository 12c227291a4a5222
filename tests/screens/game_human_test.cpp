// The crowning scan of the human's pieces.
#include <gtest/gtest.h>

#include <cstring>

#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "rules/board.h"
#include "screens/human.h"

namespace {
// With no button down, one checkhuman call crowns the 2 at first index 0, but neither the 1 beside
// it nor the 2 at index 1.
TEST(Crowning, HappensOnEveryCallWithoutAPress) {
  headless_install();
  std::memset(board, 0, sizeof board);
  board[0][2] = 2;
  board[0][4] = 1;
  board[1][3] = 2;
  mouseb = 0;
  checkhuman();
  EXPECT_EQ(board[0][2], 12);
  EXPECT_EQ(board[0][4], 1);
  EXPECT_EQ(board[1][3], 2);
  // The board is global, so leftover pieces would reach later tests.
  std::memset(board, 0, sizeof board);
}
}  // namespace
