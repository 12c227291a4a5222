// Search-tree nodes: the capture tests and the two successor generators, in their fixed order.
#include <cstdlib>
#include <cstring>

#include "ai/checkAI.h"
#include "ai/squares.h"

int g_ai_nomem = 0;
void* (*ai_alloc)(std::size_t bytes) = std::malloc;

void BOARD::f() {
  if (n != 0) std::free(c);
}

namespace {

// The two sides as the generators see them.
struct side_rules {
  unsigned char man, king;        // own codes
  unsigned char enemy_man, enemy_king;
  int forward;                    // F: the direction of the side's men along x
  int promotion_x;                // the column on which a man is crowned
};
constexpr side_rules WHITE_SIDE{2, 12, 1, 11, -1, 0};
constexpr side_rules BLACK_SIDE{1, 11, 2, 12, +1, 7};

// One entry of a piece's move table, resolved for one square: squares are 8x + y.
struct candidate {
  int8_t over;  // the jumped square, -1 for a step
  int8_t to;
};

// Move tables of every piece on every square, with the off-board entries already dropped.
// Captures come before steps in both tables, which the generators rely on.
struct move_tables {
  candidate man[2][64][4];   // [0] white, [1] black
  uint8_t man_count[2][64];
  candidate king[64][8];
  uint8_t king_count[64];

  static bool on(int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 8; }

  static void add(candidate* list, uint8_t& n, int x, int y, int dx, int dy, bool jump) {
    const int tx = x + (jump ? 2 : 1) * dx, ty = y + (jump ? 2 : 1) * dy;
    if (!on(tx, ty)) return;
    list[n++] = candidate{int8_t(jump ? 8 * (x + dx) + (y + dy) : -1), int8_t(8 * tx + ty)};
  }

  move_tables() {
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) {
        const int i = 8 * x + y;
        for (int s = 0; s < 2; ++s) {
          const int F = s == 0 ? WHITE_SIDE.forward : BLACK_SIDE.forward;
          uint8_t& n = man_count[s][i];
          n = 0;
          add(man[s][i], n, x, y, F, 1, true);
          add(man[s][i], n, x, y, F, -1, true);
          add(man[s][i], n, x, y, F, -1, false);
          add(man[s][i], n, x, y, F, 1, false);
        }
        uint8_t& n = king_count[i];
        n = 0;
        add(king[i], n, x, y, 1, 1, true);
        add(king[i], n, x, y, 1, -1, true);
        add(king[i], n, x, y, -1, 1, true);
        add(king[i], n, x, y, -1, -1, true);
        add(king[i], n, x, y, 1, -1, false);
        add(king[i], n, x, y, 1, 1, false);
        add(king[i], n, x, y, -1, 1, false);
        add(king[i], n, x, y, -1, -1, false);
      }
  }
};
const move_tables M;

bool is_enemy(const side_rules& s, unsigned char c) { return c == s.enemy_man || c == s.enemy_king; }

// Any capture for the side anywhere on the board; the scan order does not change the result.
int side_must_capture(const BOARD& p, const side_rules& s) {
  const unsigned char* q = &p.b[0][0];
  const int si = s.man == WHITE_SIDE.man ? 0 : 1;
  for (uint64_t m = sqmask::holding(q, s.man, s.king); m; m &= m - 1) {
    const int i = sqmask::lowest(m);
    const unsigned char c = q[i];
    const candidate* list = c == s.man ? M.man[si][i] : M.king[i];
    const unsigned count = c == s.man ? M.man_count[si][i] : M.king_count[i];
    for (unsigned k = 0; k < count && list[k].over >= 0; ++k)
      if (q[list[k].to] == 0 && is_enemy(s, q[list[k].over])) return 1;
  }
  return 0;
}

struct found_move {
  uint8_t from;
  int8_t over;
  uint8_t to;
};

// Most moves one position can hold: 64 squares of four moves each.
constexpr unsigned MAX_FOUND = 256;

// Counting pass: the side's moves in generation order (rows top to bottom, columns left to right,
// per piece its move table); only captures when forced, only steps otherwise.
unsigned find_moves(const BOARD& p, const side_rules& s, int forced, found_move* out) {
  const unsigned char* q = &p.b[0][0];
  const int si = s.man == WHITE_SIDE.man ? 0 : 1;
  unsigned n = 0;
  // Bits in scan order: bit 8y + x for square (x, y).
  for (uint64_t m = sqmask::transpose(sqmask::holding(q, s.man, s.king)); m; m &= m - 1) {
    const int t = sqmask::lowest(m);
    const int i = 8 * (t & 7) + (t >> 3);
    const unsigned char c = q[i];
    const candidate* list = c == s.man ? M.man[si][i] : M.king[i];
    const unsigned count = c == s.man ? M.man_count[si][i] : M.king_count[i];
    for (unsigned k = 0; k < count; ++k) {
      const candidate& mv = list[k];
      if (q[mv.to] != 0) continue;
      if (mv.over >= 0) {
        if (forced && is_enemy(s, q[mv.over])) out[n++] = found_move{uint8_t(i), mv.over, uint8_t(mv.to)};
      } else if (!forced) {
        out[n++] = found_move{uint8_t(i), -1, uint8_t(mv.to)};
      }
    }
  }
  return n;
}

void build(BOARD& p, const side_rules& s, int forced) {
  p.n = 0;
  found_move moves[MAX_FOUND];
  const unsigned n = find_moves(p, s, forced, moves);
  if (n == 0) return;
  // A damaged position can hold more pieces than a game ever does; the list is sized by the
  // count, never by a guess.
  BOARD* c = static_cast<BOARD*>(ai_alloc(n * sizeof(BOARD)));
  if (!c) {
    p.c = nullptr;
    g_ai_nomem = 1;
    return;
  }
  // Generating pass: each successor starts as a copy of the whole node, then its squares move.
  for (unsigned k = 0; k < n; ++k) {
    BOARD& q = c[k];
    std::memcpy(&q, &p, sizeof q);
    unsigned char* sq = &q.b[0][0];
    unsigned char code = sq[moves[k].from];
    sq[moves[k].from] = 0;
    if (moves[k].over >= 0) sq[moves[k].over] = 0;
    if (code == s.man && moves[k].to / 8 == s.promotion_x) code = s.king;
    sq[moves[k].to] = code;
  }
  p.c = c;
  p.n = static_cast<uint16_t>(n);
}

}  // namespace

int Wmustdie(const BOARD& p) { return side_must_capture(p, BLACK_SIDE); }
int Bmustdie(const BOARD& p) { return side_must_capture(p, WHITE_SIDE); }

void buildboardW(BOARD& p) { build(p, WHITE_SIDE, Bmustdie(p)); }
void buildboardB(BOARD& p) { build(p, BLACK_SIDE, Wmustdie(p)); }
