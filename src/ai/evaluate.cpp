// The three static evaluations of a position, from black's side, and the selector in force.
// They run on every leaf of the search, so they count pieces on the position's bitboards.
#include "ai/bitboard.h"
#include "ai/checkAI.h"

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

using bb::count;
using bb::position;
using bb::squares_where;

// Edge squares: a man's own promotion column does not count, a king's every border does.
constexpr uint64_t EDGE_BLACK_MAN = squares_where([](int x, int y) { return y == 0 || y == 7 || x == 0; });
constexpr uint64_t EDGE_WHITE_MAN = squares_where([](int x, int y) { return y == 0 || y == 7 || x == 7; });
constexpr uint64_t EDGE_KING = squares_where([](int x, int y) { return x == 0 || x == 7 || y == 0 || y == 7; });

// Squares that can anchor a formation: (x + 1, y + 1), (x - 1, y - 1) and (x + 2, y) are all
// on the board, i.e. x in 1 .. 5 and y in 1 .. 6.
constexpr uint64_t ANCHOR = squares_where([](int x, int y) { return x >= 1 && x <= 5 && y >= 1 && y <= 6; });

inline bool has(uint64_t m, int x, int y) { return (m >> bb::bit(x, y)) & 1; }

// Anchors of the formations of one colour: the square and three squares around it taken.
inline int formations(uint64_t side) {
  return count(side & ANCHOR & bb::ahead(side, bb::bit(1, 1)) & bb::ahead(side, -bb::bit(1, 1)) &
               bb::ahead(side, bb::bit(2, 0)));
}

// The trade term: for the same difference it grows as material leaves the board. Computed in
// int: weight x difference exceeds 16 bits before the division.
inline int trade(int weight, int B, int W) { return B + W ? weight * (B - W) / (B + W) : 0; }

inline int corner_penalty(const position& p) {
  int s = 0;
  if (has(p.piece[bb::BLACK_MAN] | p.piece[bb::BLACK_KING], 0, 0)) s -= SCORNER1;
  if (has(p.piece[bb::BLACK_KING], 7, 7)) s -= SCORNER1;
  return s;
}

// The home-column guards: white men on (7, 1) and (7, 5); black men on (0, 2) and (0, 6).
constexpr uint64_t WHITE_GUARD = bb::square(7, 1) | bb::square(7, 5);
constexpr uint64_t BLACK_GUARD = bb::square(0, 2) | bb::square(0, 6);
inline bool white_guard(const position& p) { return (p.piece[bb::WHITE_MAN] & WHITE_GUARD) == WHITE_GUARD; }
inline bool black_guard(const position& p) { return (p.piece[bb::BLACK_MAN] & BLACK_GUARD) == BLACK_GUARD; }

inline int black_edges(const position& p) {
  return count(p.piece[bb::BLACK_MAN] & EDGE_BLACK_MAN) + count(p.piece[bb::BLACK_KING] & EDGE_KING);
}
inline int white_edges(const position& p) {
  return count(p.piece[bb::WHITE_MAN] & EDGE_WHITE_MAN) + count(p.piece[bb::WHITE_KING] & EDGE_KING);
}

inline int material(uint64_t men, uint64_t kings) { return SCHECKER * count(men) + SKING * count(kings); }

}  // namespace

namespace bb {

int evaluate1(const position& p) {
  const int bm = count(p.piece[BLACK_MAN]), bk = count(p.piece[BLACK_KING]);
  int s = (SCHECKER + 1) * bm + (SKING + 1) * bk - material(p.piece[WHITE_MAN], p.piece[WHITE_KING]);
  s += EDGERANK * (black_edges(p) - white_edges(p));
  return int16_t(s + corner_penalty(p));
}

int evaluate0(const position& p) {
  const uint64_t black = p.piece[BLACK_MAN] | p.piece[BLACK_KING];
  const uint64_t white = p.piece[WHITE_MAN] | p.piece[WHITE_KING];
  const int B = material(p.piece[BLACK_MAN], p.piece[BLACK_KING]);
  const int W = material(p.piece[WHITE_MAN], p.piece[WHITE_KING]);
  int s = count(black) + EDGERANK * (black_edges(p) - white_edges(p));
  s += FOURRANK * (formations(black) - formations(white));
  s += corner_penalty(p);
  if (white_guard(p) && B > SKING) s -= BACKRANK;
  if (black_guard(p) && W > SKING) s += BACKRANK;
  s += trade(225, B, W);
  s += B - W;
  return int16_t(s);
}

int evaluate2(const position& p) {
  const int B = material(p.piece[BLACK_MAN], p.piece[BLACK_KING]);
  const int W = material(p.piece[WHITE_MAN], p.piece[WHITE_KING]);
  int s = 0;
  if (white_guard(p) && count(p.piece[BLACK_MAN]) > 1) s = -BACKRANK;
  if (black_guard(p) && count(p.piece[WHITE_MAN]) > 1) s += BACKRANK;
  s += trade(200, B, W);
  s += B - W;
  return int16_t(s);
}

// The weights of evaluate1's terms, piece by piece: material, edges, the corners.
constexpr piece_weights evaluate1_weights() {
  piece_weights p{};
  for (int b = 0; b < 64; ++b) {
    const uint64_t at = uint64_t(1) << b;
    const int corner0 = at == square(0, 0), corner7 = at == square(7, 7);
    const int edge = (EDGE_KING & at) != 0;
    p.w[BLACK_MAN][b] = int16_t(SCHECKER + 1 + EDGERANK * ((EDGE_BLACK_MAN & at) != 0) - SCORNER1 * corner0);
    p.w[BLACK_KING][b] = int16_t(SKING + 1 + EDGERANK * edge - SCORNER1 * (corner0 + corner7));
    p.w[WHITE_MAN][b] = int16_t(-SCHECKER - EDGERANK * ((EDGE_WHITE_MAN & at) != 0));
    p.w[WHITE_KING][b] = int16_t(-SKING - EDGERANK * edge);
  }
  return p;
}
constexpr piece_weights EVALUATE1_WEIGHTS = evaluate1_weights();

int (*evaluation_of(void (*calc)(BOARD&)))(const position&) {
  if (calc == calcBOARD0) return evaluate0;
  if (calc == calcBOARD1) return evaluate1;
  if (calc == calcBOARD2) return evaluate2;
  return nullptr;
}

}  // namespace bb

void calcBOARD1(BOARD& p) { p.s = int16_t(bb::evaluate1(bb::from_squares(&p.b[0][0]))); }
void calcBOARD0(BOARD& p) { p.s = int16_t(bb::evaluate0(bb::from_squares(&p.b[0][0]))); }
void calcBOARD2(BOARD& p) { p.s = int16_t(bb::evaluate2(bb::from_squares(&p.b[0][0]))); }
