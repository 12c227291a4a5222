// The piece-set screen's design cells.
#include "screens/deck.h"

#include <gtest/gtest.h>

// Probes deck_cell on both sides of its cell edges; -1 is expected outside x 50..590, y 182..362.
TEST(DeckCells, EachCellIsTheDesignAndTheSpaceRightAndBelowIt) {
  struct Case {
    unsigned x, y;
    int want;
  };
  // Cells repeat every 120 pixels: (300, 362) is column 2, row 1, so 5 + 2 = 7.
  const Case cases[] = {
      {50, 182, 0},   {169, 301, 0}, {170, 182, 1},  {290, 200, 2}, {410, 240, 3},  {530, 182, 4},
      {50, 302, 5},   {170, 302, 6}, {300, 362, 7},  {589, 361, 9}, {590, 362, 9},  {591, 200, -1},
      {300, 363, -1}, {49, 200, -1}, {300, 181, -1}, {0, 0, -1},    {639, 479, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(deck_cell(c.x, c.y), c.want) << c.x << "," << c.y;
}
