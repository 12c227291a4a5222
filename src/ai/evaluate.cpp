// The three static evaluations of a position, from black's side, and the selector in force.
// They run on every leaf of the search, so the per-square terms come from tables built once.
#include "ai/checkAI.h"
#include "ai/squares.h"

void (*calcBOARD)(BOARD& p) = calcBOARD1;

void (*calcboard_of_type(int ai_type))(BOARD& p) {
  switch (ai_type) {
    case 0: return calcBOARD1;
    case 1: return calcBOARD2;
    case 2: return calcBOARD0;
    default: return nullptr;
  }
}

namespace {

// Squares are indexed 8x + y, the memory order of b; every index below is on the board.
enum colour : uint8_t { NONE = 0, BLACK = 1, WHITE = 2 };

// Edge squares: a man's own promotion column does not count, a king's every border does.
bool on_edge(unsigned char c, int x, int y) {
  if (y == 0 || y == 7) return true;
  switch (c) {
    case 1: return x == 0;
    case 2: return x == 7;
    default: return x == 0 || x == 7;
  }
}

struct tables {
  uint8_t side[256];          // colour of a code; codes of no side are NONE
  int16_t term1[64][256];     // calcBOARD1: material + 1 for black, edge bonus or malus
  int16_t term0[64][256];     // calcBOARD0: + 1 for black, edge bonus or malus, no material
  // Material in four 16-bit lanes: B, W, black men, white men.
  uint64_t material[256];
  bool anchor[64];            // (x + 1, y + 1), (x - 1, y - 1), (x + 2, y) all on the board

  tables() {
    for (int c = 0; c < 256; ++c) {
      side[c] = (c == 1 || c == 11) ? BLACK : (c == 2 || c == 12) ? WHITE : NONE;
      uint64_t m = 0;
      if (c == 1) m = uint64_t(SCHECKER) | uint64_t(1) << 32;
      if (c == 11) m = uint64_t(SKING);
      if (c == 2) m = uint64_t(SCHECKER) << 16 | uint64_t(1) << 48;
      if (c == 12) m = uint64_t(SKING) << 16;
      material[c] = m;
    }
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) {
        int i = 8 * x + y;
        anchor[i] = x >= 1 && x <= 5 && y >= 1 && y <= 6;
        for (int c = 0; c < 256; ++c) {
          int t1 = 0, t0 = 0;
          bool edge = on_edge(static_cast<unsigned char>(c), x, y);
          switch (c) {
            case 1: t1 = SCHECKER + 1 + (edge ? EDGERANK : 0); t0 = 1 + (edge ? EDGERANK : 0); break;
            case 11: t1 = SKING + 1 + (edge ? EDGERANK : 0); t0 = 1 + (edge ? EDGERANK : 0); break;
            case 2: t1 = -SCHECKER - (edge ? EDGERANK : 0); t0 = -(edge ? EDGERANK : 0); break;
            case 12: t1 = -SKING - (edge ? EDGERANK : 0); t0 = -(edge ? EDGERANK : 0); break;
            default: break;
          }
          term1[i][c] = static_cast<int16_t>(t1);
          term0[i][c] = static_cast<int16_t>(t0);
        }
      }
  }
};
const tables T;

inline const unsigned char* squares(const BOARD& p) { return &p.b[0][0]; }

// The trade term: for the same difference it grows as material leaves the board. Computed in
// int: weight x difference exceeds 16 bits before the division.
inline int trade(int weight, int B, int W) { return B + W ? weight * (B - W) / (B + W) : 0; }

inline int corner_penalty(const BOARD& p) {
  int s = 0;
  if (T.side[p.v(0, 0)] == BLACK) s -= SCORNER1;
  if (p.v(7, 7) == 11) s -= SCORNER1;
  return s;
}

inline uint64_t material_sum(const unsigned char* q, uint64_t occupied) {
  uint64_t m = 0;
  for (; occupied; occupied &= occupied - 1) m += T.material[q[sqmask::lowest(occupied)]];
  return m;
}

// The home-column guards: white men on (7, 1) and (7, 5); black men on (0, 2) and (0, 6).
inline bool white_guard(const BOARD& p) { return p.v(1, 7) == 2 && p.v(5, 7) == 2; }
inline bool black_guard(const BOARD& p) { return p.v(2, 0) == 1 && p.v(6, 0) == 1; }

}  // namespace

void calcBOARD1(BOARD& p) {
  const unsigned char* q = squares(p);
  int s = 0;
  for (uint64_t m = sqmask::occupied(q); m; m &= m - 1) {
    const int i = sqmask::lowest(m);
    s += T.term1[i][q[i]];
  }
  p.s = static_cast<int16_t>(s + corner_penalty(p));
}

void calcBOARD0(BOARD& p) {
  const unsigned char* q = squares(p);
  int s = 0;
  const uint64_t occupied = sqmask::occupied(q);
  for (uint64_t m = occupied; m; m &= m - 1) {
    const int i = sqmask::lowest(m);
    const unsigned char c = q[i];
    s += T.term0[i][c];
    // A formation: the anchor and three squares around it of the same colour.
    const uint8_t col = T.side[c];
    if (col != NONE && T.anchor[i] && T.side[q[i + 9]] == col && T.side[q[i - 9]] == col &&
        T.side[q[i + 16]] == col)
      s += col == BLACK ? FOURRANK : -FOURRANK;
  }
  const uint64_t m = material_sum(q, occupied);
  const int B = int(m & 0xFFFF), W = int(m >> 16 & 0xFFFF);
  s += corner_penalty(p);
  if (white_guard(p) && B > SKING) s -= BACKRANK;
  if (black_guard(p) && W > SKING) s += BACKRANK;
  s += trade(225, B, W);
  s += B - W;
  p.s = static_cast<int16_t>(s);
}

void calcBOARD2(BOARD& p) {
  const unsigned char* q = squares(p);
  const uint64_t m = material_sum(q, sqmask::occupied(q));
  const int B = int(m & 0xFFFF), W = int(m >> 16 & 0xFFFF);
  const int bmen = int(m >> 32 & 0xFFFF), wmen = int(m >> 48 & 0xFFFF);
  int s = 0;
  if (white_guard(p) && bmen > 1) s = -BACKRANK;
  if (black_guard(p) && wmen > 1) s += BACKRANK;
  s += trade(200, B, W);
  s += B - W;
  p.s = static_cast<int16_t>(s);
}
