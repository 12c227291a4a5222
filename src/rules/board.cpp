// The shared position, the white capture tests on it, the drop check of the human's move,
// white's legal moves, the piece count and the starting position.
#include "rules/board.h"

#include <cstring>

// Holds the one shared position and applies the rules of white's moves to it. The tests that take
// a board parameter work on any position, while ifdies, ifdiesall and humandrop read the global.
// White's duty to capture appears twice: white_moves drops its steps once a capture exists, and
// humandrop refuses a step when ifdiesall finds one. The two must stay in agreement.
unsigned char board[8][8];

namespace {

bool on_board(int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 8; }

// A jump by a white piece on (x, y) over (x + dx, y + dy) onto (x + 2dx, y + 2dy).
bool white_jump(const unsigned char b[8][8], int x, int y, int dx, int dy) {
  // Checking the landing square is enough: with (x, y) on the board, the jumped square lies
  // between two valid ones.
  if (!on_board(x + 2 * dx, y + 2 * dy)) return false;
  return is_black_piece(b[x + dx][y + dy]) && b[x + 2 * dx][y + 2 * dy] == 0;
}

inline int absi(int v) { return v < 0 ? -v : v; }

bool black_at(const unsigned char b[8][8], int x, int y) { return on_board(x, y) && is_black_piece(b[x][y]); }
bool empty_at(const unsigned char b[8][8], int x, int y) { return on_board(x, y) && b[x][y] == 0; }

// Captures as (dx, dy) from the origin; men only toward column 0.
bool capture(int x, int y, int x2, int y2, int dx, int dy) {
  // The distance test comes first, so the jumped square is read only for a true two-square
  // diagonal; (5, 1) to (3, 3) with (-1, 1) removes the piece on (4, 2).
  if (x2 - x != 2 * dx || y2 - y != 2 * dy) return false;
  if (!is_black_piece(board[x + dx][y + dy])) return false;
  board[x + dx][y + dy] = 0;
  return true;
}

}  // namespace

int white_can_capture_at(const unsigned char b[8][8], int x, int y) {
  switch (b[x][y]) {
    case 2:  // a man captures only leftwards, its forward direction
      return white_jump(b, x, y, -1, -1) || white_jump(b, x, y, -1, 1);
    case 12:
      return white_jump(b, x, y, -1, -1) || white_jump(b, x, y, -1, 1) ||
             white_jump(b, x, y, 1, -1) || white_jump(b, x, y, 1, 1);
    default:
      return 0;
  }
}

std::vector<WhiteMove> white_moves(const unsigned char b[8][8]) {
  std::vector<WhiteMove> steps, captures;
  // The two leftward directions must stay first, because a man uses just the first two entries.
  static const int dirs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      const unsigned char c = b[x][y];
      if (!is_white_piece(c)) continue;
      const int ndirs = c == 12 ? 4 : 2;  // men only toward column 0
      for (int d = 0; d < ndirs; d++) {
        const int dx = dirs[d][0], dy = dirs[d][1];
        if (black_at(b, x + dx, y + dy) && empty_at(b, x + 2 * dx, y + 2 * dy))
          captures.push_back({x, y, x + 2 * dx, y + 2 * dy});
        if (empty_at(b, x + dx, y + dy)) steps.push_back({x, y, x + dx, y + dy});
      }
    }
  }
  return captures.empty() ? steps : captures;
}

int ifdies(int x, int y) { return white_can_capture_at(board, x, y) ? 1 : 0; }

// During a drop the lifted piece is missing from board, so c is put back on its origin in the
// copy; otherwise its own captures would be overlooked.
int ifdiesall(int a, int b, int c) {
  unsigned char copy[8][8];
  std::memcpy(copy, board, sizeof copy);
  copy[a][b] = static_cast<unsigned char>(c);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (white_can_capture_at(copy, x, y)) return 1;
  return 0;
}

void count_pieces(const unsigned char b[8][8], unsigned char* white, unsigned char* black) {
  // A byte is enough, as a board has 64 squares.
  unsigned char w = 0, k = 0;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      if (is_white_piece(b[x][y])) ++w;
      if (is_black_piece(b[x][y])) ++k;
    }
  if (white) *white = w;
  if (black) *black = k;
}

game_state game_end_state(const unsigned char b[8][8]) {
  unsigned char w, k;
  count_pieces(b, &w, &k);
  if (w == 0) return GAME_HUMAN_LOST;
  if (k == 0) return GAME_HUMAN_WON;
  return GAME_GOES_ON;
}

void set_start_position(unsigned char b[8][8]) {
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      unsigned char code = 0;
      // Each side gets 12 men, four in each of three columns; (5, 1) has the even sum 6 and x >=
      // 5, so it holds code 2.
      if ((x + y) % 2 == 0 && x <= 2) code = 1;
      if ((x + y) % 2 == 0 && x >= 5) code = 2;
      b[x][y] = code;
    }
}

int humandrop(int x, int y, int x2, int y2, unsigned char piece) {
  if (x2 < 0 || x2 > 7 || y2 < 0 || y2 > 7) return 0;
  if (board[x2][y2] != 0 || ((x2 + y2) & 1) != 0) return 0;
  bool legal = false;
  if (piece == 2) {
    if (x - x2 == 1 && absi(y - y2) == 1) {
      legal = ifdiesall(x, y, 2) == 0;
    } else {
      // The || chain stops at the first match, so one drop removes at most one black piece.
      legal = capture(x, y, x2, y2, -1, -1) || capture(x, y, x2, y2, -1, 1);
    }
  } else if (piece == 12) {
    if (absi(x - x2) == 1 && absi(y - y2) == 1) {
      legal = ifdiesall(x, y, 12) == 0;
    } else {
      legal = capture(x, y, x2, y2, -1, -1) || capture(x, y, x2, y2, -1, 1) ||
              capture(x, y, x2, y2, 1, -1) || capture(x, y, x2, y2, 1, 1);
    }
  }
  // The code is written unchanged, so a man reaching column 0 is still 2 here.
  if (legal) board[x2][y2] = piece;
  return legal ? 1 : 0;
}
