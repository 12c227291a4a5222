// The three static evaluations of a position, from black's side, and the selector in force.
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

inline bool black(unsigned char c) { return c == 1 || c == 11; }
inline bool white(unsigned char c) { return c == 2 || c == 12; }

// Edge squares: a man's own promotion column does not count, a king's every border does.
inline bool on_edge(unsigned char c, int x, int y) {
  if (y == 0 || y == 7) return true;
  switch (c) {
    case 1: return x == 0;
    case 2: return x == 7;
    default: return x == 0 || x == 7;
  }
}

inline int material(unsigned char c) { return (c == 11 || c == 12) ? SKING : SCHECKER; }

// 1 for a formation of black anchored on (x, y), -1 for one of white, else 0.
inline int formation(const BOARD& p, int x, int y) {
  unsigned char c = p.v(y, x);
  bool (*same)(unsigned char) = black(c) ? black : white(c) ? white : nullptr;
  if (!same) return 0;
  if (same(p.v(y + 1, x + 1)) && same(p.v(y - 1, x - 1)) && same(p.v(y, x + 2)))
    return black(c) ? 1 : -1;
  return 0;
}

// The trade term: for the same difference it grows as material leaves the board. Computed in
// int: weight x difference exceeds 16 bits before the division.
inline int trade(int weight, int B, int W) { return B + W ? weight * (B - W) / (B + W) : 0; }

inline int corner_penalty(const BOARD& p) {
  int s = 0;
  if (black(p.v(0, 0))) s -= SCORNER1;
  if (p.v(7, 7) == 11) s -= SCORNER1;
  return s;
}

}  // namespace

void calcBOARD1(BOARD& p) {
  int s = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      int t;
      switch (c) {
        case 1: t = SCHECKER + 1; break;
        case 11: t = SKING + 1; break;
        case 2: t = -SCHECKER; break;
        case 12: t = -SKING; break;
        default: continue;
      }
      if (on_edge(c, x, y)) t += black(c) ? EDGERANK : -EDGERANK;
      s += t;
    }
  p.s = static_cast<int16_t>(s + corner_penalty(p));
}

void calcBOARD0(BOARD& p) {
  int s = 0, B = 0, W = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (black(c)) {
        s += 1;
        if (on_edge(c, x, y)) s += EDGERANK;
        B += material(c);
      } else if (white(c)) {
        if (on_edge(c, x, y)) s -= EDGERANK;
        W += material(c);
      } else {
        continue;
      }
      s += FOURRANK * formation(p, x, y);
    }
  s += corner_penalty(p);
  if (p.v(1, 7) == 2 && p.v(5, 7) == 2 && B > SKING) s -= BACKRANK;
  if (p.v(2, 0) == 1 && p.v(6, 0) == 1 && W > SKING) s += BACKRANK;
  s += trade(225, B, W);
  s += B - W;
  p.s = static_cast<int16_t>(s);
}

void calcBOARD2(BOARD& p) {
  int B = 0, W = 0, bmen = 0, wmen = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (black(c)) {
        B += material(c);
        bmen += c == 1;
      } else if (white(c)) {
        W += material(c);
        wmen += c == 2;
      }
    }
  int s = 0;
  if (p.v(1, 7) == 2 && p.v(5, 7) == 2 && bmen > 1) s = -BACKRANK;
  if (p.v(2, 0) == 1 && p.v(6, 0) == 1 && wmen > 1) s += BACKRANK;
  s += trade(200, B, W);
  s += B - W;
  p.s = static_cast<int16_t>(s);
}
