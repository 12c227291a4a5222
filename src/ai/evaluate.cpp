// The three static evaluations of a position, from black's side, and the selector in force.
// They run on every leaf of the search, so they count pieces on whole-board masks.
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

using namespace sqmask;

// Edge squares: a man's own promotion column does not count, a king's every border does.
constexpr uint64_t EDGE_BLACK_MAN = row(0) | row(7) | column(0);
constexpr uint64_t EDGE_WHITE_MAN = row(0) | row(7) | column(7);
constexpr uint64_t EDGE_KING = BORDER;

// Squares that can anchor a formation: (x + 1, y + 1), (x - 1, y - 1) and (x + 2, y) are all
// on the board, i.e. x in 1 .. 5 and y in 1 .. 6.
constexpr uint64_t anchors() {
  uint64_t m = 0;
  for (int x = 1; x <= 5; ++x)
    for (int y = 1; y <= 6; ++y) m |= uint64_t(1) << (8 * x + y);
  return m;
}
constexpr uint64_t ANCHOR = anchors();

constexpr int sq(int x, int y) { return 8 * x + y; }
inline bool has(uint64_t m, int x, int y) { return (m >> sq(x, y)) & 1; }

// Anchors of the formations of one colour: the square and three squares around it taken.
inline int formations(uint64_t side) {
  return count(side & ANCHOR & ahead(side, 9) & ahead(side, -9) & ahead(side, 16));
}

// The trade term: for the same difference it grows as material leaves the board. Computed in
// int: weight x difference exceeds 16 bits before the division.
inline int trade(int weight, int B, int W) { return B + W ? weight * (B - W) / (B + W) : 0; }

inline int corner_penalty(const masks& m) {
  int s = 0;
  if (has(m.bm | m.bk, 0, 0)) s -= SCORNER1;
  if (has(m.bk, 7, 7)) s -= SCORNER1;
  return s;
}

// The home-column guards: white men on (7, 1) and (7, 5); black men on (0, 2) and (0, 6).
inline bool white_guard(const masks& m) { return has(m.wm, 7, 1) && has(m.wm, 7, 5); }
inline bool black_guard(const masks& m) { return has(m.bm, 0, 2) && has(m.bm, 0, 6); }

inline int black_edges(const masks& m) { return count(m.bm & EDGE_BLACK_MAN) + count(m.bk & EDGE_KING); }
inline int white_edges(const masks& m) { return count(m.wm & EDGE_WHITE_MAN) + count(m.wk & EDGE_KING); }

}  // namespace

void calcBOARD1(BOARD& p) {
  const masks m = of(&p.b[0][0]);
  int s = (SCHECKER + 1) * count(m.bm) + (SKING + 1) * count(m.bk) - SCHECKER * count(m.wm) -
          SKING * count(m.wk);
  s += EDGERANK * (black_edges(m) - white_edges(m));
  p.s = static_cast<int16_t>(s + corner_penalty(m));
}

void calcBOARD0(BOARD& p) {
  const masks m = of(&p.b[0][0]);
  const int B = SCHECKER * count(m.bm) + SKING * count(m.bk);
  const int W = SCHECKER * count(m.wm) + SKING * count(m.wk);
  int s = count(m.bm | m.bk) + EDGERANK * (black_edges(m) - white_edges(m));
  s += FOURRANK * (formations(m.bm | m.bk) - formations(m.wm | m.wk));
  s += corner_penalty(m);
  if (white_guard(m) && B > SKING) s -= BACKRANK;
  if (black_guard(m) && W > SKING) s += BACKRANK;
  s += trade(225, B, W);
  s += B - W;
  p.s = static_cast<int16_t>(s);
}

void calcBOARD2(BOARD& p) {
  const masks m = of(&p.b[0][0]);
  const int B = SCHECKER * count(m.bm) + SKING * count(m.bk);
  const int W = SCHECKER * count(m.wm) + SKING * count(m.wk);
  int s = 0;
  if (white_guard(m) && count(m.bm) > 1) s = -BACKRANK;
  if (black_guard(m) && count(m.wm) > 1) s += BACKRANK;
  s += trade(200, B, W);
  s += B - W;
  p.s = static_cast<int16_t>(s);
}
