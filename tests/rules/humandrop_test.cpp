// The drop check of the human's move: the cases that matter, one by one.
#include <gtest/gtest.h>

#include <cstring>

#include "rules/board.h"

namespace {
// Plays one drop per table row on the global board and checks both the verdict and the squares
// afterwards. trydrop() builds the position, takes the piece off its square as a drag would, and
// hands its code to humandrop(), which must see the origin empty. The table then compares the
// resulting board with one built separately from the same pieces: a legal drop has to move the
// piece and remove what it jumped, a refused one has to leave no trace.
struct Piece {
  int x, y;
  unsigned char code;
};

// Sets up the pieces, lifts the one at (fx, fy) as the drag does, and tries the drop.
int trydrop(std::initializer_list<Piece> pieces, int fx, int fy, int tx, int ty, unsigned char after[8][8]) {
  // The board is global and keeps the result of the previous row, so it is emptied first.
  std::memset(board, 0, sizeof board);
  for (const Piece& p : pieces) board[p.x][p.y] = p.code;
  // The code has to be read before the square is cleared; afterwards it exists only in this
  // variable.
  const unsigned char code = board[fx][fy];
  board[fx][fy] = 0;
  const int ok = humandrop(fx, fy, tx, ty, code);
  // Putting a refused piece back is the caller's part, as it was the caller who lifted it.
  if (!ok) board[fx][fy] = code;
  std::memcpy(after, board, 64);
  return ok;
}

TEST(HumanDrop, Table) {
  struct Case {
    const char* what;
    std::initializer_list<Piece> pieces;
    int fx, fy, tx, ty;
    int legal;
    Piece emptied;  // a square that must be empty afterwards (code 0: none checked)
  };
  // White's codes are 2 and 12, black's 1 and 11. In the row with a step refused, the man on (3,
  // 1) could jump (2, 2) and land on (1, 3), so the man on (5, 5) may not make a plain step.
  const Case cases[] = {
      {"man steps toward column 0", {{5, 5, 2}}, 5, 5, 4, 4, 1, {0, 0, 0}},
      {"man steps the other diagonal", {{5, 5, 2}}, 5, 5, 4, 6, 1, {0, 0, 0}},
      {"man never steps toward column 7", {{5, 5, 2}}, 5, 5, 6, 6, 0, {0, 0, 0}},
      {"back on its own square", {{5, 5, 2}}, 5, 5, 5, 5, 0, {0, 0, 0}},
      {"onto a light square", {{5, 5, 2}}, 5, 5, 4, 5, 0, {0, 0, 0}},
      {"onto an occupied square", {{5, 5, 2}, {4, 4, 1}}, 5, 5, 4, 4, 0, {0, 0, 0}},
      {"two squares without a piece between", {{5, 5, 2}}, 5, 5, 3, 3, 0, {0, 0, 0}},
      {"step refused while a capture exists", {{5, 5, 2}, {3, 1, 2}, {2, 2, 1}}, 5, 5, 4, 4, 0, {0, 0, 0}},
      {"the lifted piece's own capture counts", {{5, 5, 2}, {4, 4, 11}}, 5, 5, 4, 6, 0, {0, 0, 0}},
      {"man captures up", {{5, 5, 2}, {4, 4, 1}}, 5, 5, 3, 3, 1, {4, 4, 1}},
      {"man captures down, a king", {{5, 5, 2}, {4, 6, 11}}, 5, 5, 3, 7, 1, {4, 6, 1}},
      {"capture accepted while another exists", {{5, 5, 2}, {4, 4, 1}, {3, 1, 2}, {2, 2, 1}}, 5, 5, 3, 3, 1, {4, 4, 1}},
      {"man never captures backwards", {{3, 3, 2}, {4, 4, 1}}, 3, 3, 5, 5, 0, {0, 0, 0}},
      {"no capture of its own side", {{5, 5, 2}, {4, 4, 2}}, 5, 5, 3, 3, 0, {0, 0, 0}},
      {"king steps backwards", {{3, 3, 12}}, 3, 3, 4, 4, 1, {0, 0, 0}},
      {"king steps forwards", {{3, 3, 12}}, 3, 3, 2, 2, 1, {0, 0, 0}},
      {"king captures backwards", {{3, 3, 12}, {4, 4, 1}}, 3, 3, 5, 5, 1, {4, 4, 1}},
      {"king captures backwards down", {{3, 3, 12}, {4, 2, 1}}, 3, 3, 5, 1, 1, {4, 2, 1}},
      {"king never moves two squares freely", {{3, 3, 12}}, 3, 3, 5, 5, 0, {0, 0, 0}},
      {"king step refused while it can capture", {{3, 3, 12}, {2, 2, 1}}, 3, 3, 4, 4, 0, {0, 0, 0}},
      {"blocked by a piece that belongs to no side", {{5, 5, 2}, {4, 4, 5}}, 5, 5, 3, 3, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    unsigned char after[8][8];
    // Built from the table and not from the board, with the moving piece still on its origin.
    unsigned char before[8][8] = {};
    for (const Piece& p : c.pieces) before[p.x][p.y] = p.code;
    const int ok = trydrop(c.pieces, c.fx, c.fy, c.tx, c.ty, after);
    EXPECT_EQ(ok, c.legal) << c.what;
    if (c.legal) {
      // The piece must arrive with the code it left with.
      EXPECT_EQ(after[c.tx][c.ty], before[c.fx][c.fy]) << c.what;
      EXPECT_EQ(after[c.fx][c.fy], 0) << c.what;
      if (c.emptied.code != 0) {
        EXPECT_EQ(after[c.emptied.x][c.emptied.y], 0) << c.what;
      }
    } else {
      // Compares all 64 squares, so a piece captured or moved in spite of the refusal would show.
      EXPECT_EQ(std::memcmp(after, before, 64), 0) << c.what;
    }
  }
}

}  // namespace
