// The shared game position, its piece codes, the whole-board white capture test, the drop check
// of the human's move, white's legal moves and the piece count.
#pragma once
#include <vector>

// The game position (codes 0 empty, 1 black man, 2 white man, 11 black king, 12 white king; any
// other non-zero value, which only a damaged saved game can hold, belongs to no side and blocks
// its square): board[x][y], x the column from the left, y the row from the top; the byte
// at offset 8x + y is square (x, y), which is also the order of the saved-game file.
extern unsigned char board[8][8];

inline bool is_black_piece(unsigned char c) { return c == 1 || c == 11; }
inline bool is_white_piece(unsigned char c) { return c == 2 || c == 12; }

// 1 when square (x, y) of `board` holds a white piece that can capture at once, else 0.
// (x, y) must be on the board.
int ifdies(int x, int y);

// 1 when some white piece could capture in a copy of `board` whose square (a, b) holds code c;
// `board` itself is left alone. (a, b) must be on the board.
int ifdiesall(int a, int b, int c);

// The drop check of a piece lifted from (x, y) with code `piece` (2 or 12) onto (x2, y2), on
// `board` with the piece already lifted. Returns 1 and writes the move (step or capture)
// when it is legal, else 0 and leaves `board` as it was.
int humandrop(int x, int y, int x2, int y2, unsigned char piece);

// A white move from square (fx, fy) to (tx, ty), board coordinates (column, row).
struct WhiteMove {
  int fx, fy, tx, ty;
  bool operator==(const WhiteMove& o) const {
    return fx == o.fx && fy == o.fy && tx == o.tx && ty == o.ty;
  }
};

// White's legal moves in a position, the moves the drop check accepts: in scan order (rows from
// the top, columns from the left, per piece: captures and steps toward column 0 first, then a
// king's toward column 7); only captures when any exists.
std::vector<WhiteMove> white_moves(const unsigned char b[8][8]);

// The per-square white capture test on any position (the one `ifdies` applies to `board`).
int white_can_capture_at(const unsigned char b[8][8], int x, int y);

// Counts the white pieces (2, 12) and black pieces (1, 11) of a position; other codes count for
// neither side. Either pointer may be null.
void count_pieces(const unsigned char b[8][8], unsigned char* white, unsigned char* black);

// Result of the game-end test on a position: white is tested first, so a board with no pieces
// at all is a loss for the human.
enum game_state { GAME_GOES_ON = 0, GAME_HUMAN_LOST = 1, GAME_HUMAN_WON = 2 };
game_state game_end_state(const unsigned char b[8][8]);

// Writes the starting position: black men on x <= 2, white men on x >= 5, on squares with
// x + y even; every other square empty.
void set_start_position(unsigned char b[8][8]);
