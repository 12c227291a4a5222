// The three static evaluations on bitboards (calcBOARD0 / 1 / 2 read their squares into a
// position and call these), and the forms the search's horizon uses: from a node's terms and
// what one move changes, each successor's score, the same value the whole evaluation gives.
#pragma once
#include <cstdint>

#include "ai/bitboard.h"
#include "ai/checkAI.h"

namespace bb {

// Edge squares: a man's own promotion column does not count, a king's every border does.
constexpr uint64_t EDGE_BLACK_MAN = squares_where([](int x, int y) { return y == 0 || y == 7 || x == 0; });
constexpr uint64_t EDGE_WHITE_MAN = squares_where([](int x, int y) { return y == 0 || y == 7 || x == 7; });
constexpr uint64_t EDGE_KING = squares_where([](int x, int y) { return x == 0 || x == 7 || y == 0 || y == 7; });

// Squares that can anchor a formation: (x + 1, y + 1), (x - 1, y - 1) and (x + 2, y) are all
// on the board, i.e. x in 1 .. 5 and y in 1 .. 6.
constexpr uint64_t ANCHOR = squares_where([](int x, int y) { return x >= 1 && x <= 5 && y >= 1 && y <= 6; });

// The evaluations' squares in one of two layouts: the search's bit order (8y + x), or the memory
// order of a square array (8x + y), in which SSE2 reads a node's squares: evaluating those masks
// with transposed constants saves transposing them (see calcBOARD0 / 1 / 2).
template <bool Memory>
struct layout {
  static constexpr uint64_t in(uint64_t m) { return Memory ? transpose(m) : m; }
  // The bit distance of a step (dx, dy).
  static constexpr int step(int dx, int dy) { return Memory ? 8 * dx + dy : 8 * dy + dx; }
};

// Anchors of the formations of one colour: the square and three squares around it taken.
template <bool Memory = false>
inline int formations(uint64_t side) {
  using L = layout<Memory>;
  return count(side & L::in(ANCHOR) & ahead(side, L::step(1, 1)) & ahead(side, -L::step(1, 1)) &
               ahead(side, L::step(2, 0)));
}

// The trade term: for the same difference it grows as material leaves the board. Computed in
// int: weight x difference exceeds 16 bits before the division.
inline int trade(int weight, int B, int W) { return B + W ? weight * (B - W) / (B + W) : 0; }

// The home-column guards: white men on (7, 1) and (7, 5); black men on (0, 2) and (0, 6).
constexpr uint64_t WHITE_GUARD = square(7, 1) | square(7, 5);
constexpr uint64_t BLACK_GUARD = square(0, 2) | square(0, 6);
template <bool Memory = false>
inline bool white_guard(const position& p) {
  constexpr uint64_t g = layout<Memory>::in(WHITE_GUARD);
  return (p.piece[WHITE_MAN] & g) == g;
}
template <bool Memory = false>
inline bool black_guard(const position& p) {
  constexpr uint64_t g = layout<Memory>::in(BLACK_GUARD);
  return (p.piece[BLACK_MAN] & g) == g;
}

constexpr int MATERIAL[4] = {SCHECKER, SKING, SCHECKER, SKING};
inline int black_material(const position& p) { return SCHECKER * count(p.piece[BLACK_MAN]) + SKING * count(p.piece[BLACK_KING]); }
inline int white_material(const position& p) { return SCHECKER * count(p.piece[WHITE_MAN]) + SKING * count(p.piece[WHITE_KING]); }

// The terms of an evaluation that are a sum of one weight per piece, by kind and square.
struct piece_weights {
  int16_t w[4][64];  // by kind and bit
};
// evaluate1 whole: material, edges, the corners. Within 16 bits for any position (64 kings
// weigh less than 32767), so a sum of these is its value.
// evaluate0's share of them: the black piece count, edges, the corners and B - W.
constexpr piece_weights linear_weights(bool first) {
  piece_weights p{};
  for (int b = 0; b < 64; ++b) {
    const uint64_t at = uint64_t(1) << b;
    const int corner0 = at == square(0, 0), corner7 = at == square(7, 7);
    const int edge = (EDGE_KING & at) != 0, edge_bm = (EDGE_BLACK_MAN & at) != 0, edge_wm = (EDGE_WHITE_MAN & at) != 0;
    const int bonus = first ? 1 : 0;  // evaluate1 weighs black's pieces one more
    const int counted = first ? 0 : 1;  // evaluate0 counts black's pieces
    p.w[BLACK_MAN][b] = int16_t(SCHECKER + bonus + counted + EDGERANK * edge_bm - SCORNER1 * corner0);
    p.w[BLACK_KING][b] = int16_t(SKING + bonus + counted + EDGERANK * edge - SCORNER1 * (corner0 + corner7));
    p.w[WHITE_MAN][b] = int16_t(-SCHECKER - EDGERANK * edge_wm);
    p.w[WHITE_KING][b] = int16_t(-SKING - EDGERANK * edge);
  }
  return p;
}
inline constexpr piece_weights EVALUATE1_WEIGHTS = linear_weights(true);
inline constexpr piece_weights EVALUATE0_WEIGHTS = linear_weights(false);

// What a move changes in a sum of piece weights.
inline int change(const piece_weights& pw, const move& m) {
  int c = pw.w[m.code][m.to] - pw.w[m.piece][m.from];
  if (m.over != 255) c -= pw.w[m.taken][m.over];
  return c;
}

template <bool Memory = false>
inline int black_edges(const position& p) {
  using L = layout<Memory>;
  return count(p.piece[BLACK_MAN] & L::in(EDGE_BLACK_MAN)) + count(p.piece[BLACK_KING] & L::in(EDGE_KING));
}
template <bool Memory = false>
inline int white_edges(const position& p) {
  using L = layout<Memory>;
  return count(p.piece[WHITE_MAN] & L::in(EDGE_WHITE_MAN)) + count(p.piece[WHITE_KING] & L::in(EDGE_KING));
}
// (0, 0) and (7, 7) are the same bits in both layouts.
inline int corner_penalty(const position& p) {
  int s = 0;
  if ((p.piece[BLACK_MAN] | p.piece[BLACK_KING]) & square(0, 0)) s -= SCORNER1;
  if (p.piece[BLACK_KING] & square(7, 7)) s -= SCORNER1;
  return s;
}

template <bool Memory = false>
inline int evaluate1(const position& p) {
  int s = (SCHECKER + 1) * count(p.piece[BLACK_MAN]) + (SKING + 1) * count(p.piece[BLACK_KING]) - white_material(p);
  s += EDGERANK * (black_edges<Memory>(p) - white_edges<Memory>(p));
  return int16_t(s + corner_penalty(p));
}

template <bool Memory = false>
inline int guards0(const position& p, int B, int W) {
  int s = 0;
  if (white_guard<Memory>(p) && B > SKING) s -= BACKRANK;
  if (black_guard<Memory>(p) && W > SKING) s += BACKRANK;
  return s;
}

template <bool Memory = false>
inline int evaluate0(const position& p) {
  const uint64_t black = p.piece[BLACK_MAN] | p.piece[BLACK_KING];
  const uint64_t white = p.piece[WHITE_MAN] | p.piece[WHITE_KING];
  const int B = black_material(p), W = white_material(p);
  int s = count(black) + EDGERANK * (black_edges<Memory>(p) - white_edges<Memory>(p));
  s += FOURRANK * (formations<Memory>(black) - formations<Memory>(white));
  s += corner_penalty(p);
  s += guards0<Memory>(p, B, W);
  s += trade(225, B, W);
  s += B - W;
  return int16_t(s);
}

template <bool Memory = false>
inline int guards2(const position& p) {
  int s = 0;
  if (white_guard<Memory>(p) && count(p.piece[BLACK_MAN]) > 1) s = -BACKRANK;
  if (black_guard<Memory>(p) && count(p.piece[WHITE_MAN]) > 1) s += BACKRANK;
  return s;
}

template <bool Memory = false>
inline int evaluate2(const position& p) {
  const int B = black_material(p), W = white_material(p);
  return int16_t(guards2<Memory>(p) + trade(200, B, W) + B - W);
}

// A node's material and what a move of the side to move makes of it.
struct material {
  int B, W;
  template <bool White>
  material after(const move& m) const {
    const int taken = m.over != 255 ? MATERIAL[m.taken] : 0;
    const int grown = MATERIAL[m.code] - MATERIAL[m.piece];
    return White ? material{B - taken, W + grown} : material{B + grown, W - taken};
  }
};

// evaluate0 of a node's successors: `q` is the node after move `m`.
struct evaluate0_node {
  int linear, fb, fw, traded;
  material mat;
  explicit evaluate0_node(const position& p)
      : linear(count(p.piece[BLACK_MAN] | p.piece[BLACK_KING]) + EDGERANK * (black_edges(p) - white_edges(p)) +
               corner_penalty(p) + black_material(p) - white_material(p)),
        fb(formations(p.piece[BLACK_MAN] | p.piece[BLACK_KING])),
        fw(formations(p.piece[WHITE_MAN] | p.piece[WHITE_KING])),
        traded(0),
        mat{black_material(p), white_material(p)} {
    traded = trade(225, mat.B, mat.W);
  }
  template <bool White>
  int successor(const position& q, const move& m) const {
    const material n = mat.after<White>(m);
    const bool capture = m.over != 255;
    // Only the mover's side moves, and the other's only by a capture.
    const int b = !White || capture ? formations(q.piece[BLACK_MAN] | q.piece[BLACK_KING]) : fb;
    const int w = White || capture ? formations(q.piece[WHITE_MAN] | q.piece[WHITE_KING]) : fw;
    const int t = n.B == mat.B && n.W == mat.W ? traded : trade(225, n.B, n.W);
    return int16_t(linear + change(EVALUATE0_WEIGHTS, m) + FOURRANK * (b - w) + guards0(q, n.B, n.W) + t);
  }
};

// evaluate2 of a node's successors, the same way.
struct evaluate2_node {
  int traded;
  material mat;
  explicit evaluate2_node(const position& p) : traded(0), mat{black_material(p), white_material(p)} {
    traded = trade(200, mat.B, mat.W);
  }
  template <bool White>
  int successor(const position& q, const move& m) const {
    const material n = mat.after<White>(m);
    const int t = n.B == mat.B && n.W == mat.W ? traded : trade(200, n.B, n.W);
    return int16_t(guards2(q) + t + n.B - n.W);
  }
};

// Of the side's legal moves, the least change of evaluate1 (white) or the greatest (black),
// and in *moves their number; no list is made.
template <bool White>
inline int best_change(const position& p, int* moves) {
  using S = side<White>;
  const auto& w = EVALUATE1_WEIGHTS.w;
  const uint64_t empty = p.empty(), enemy_men = p.piece[S::enemy_man];
  uint64_t cap[4];
  for (int k = 0; k < 4; ++k) cap[k] = capture_reach<White>(p, k, empty);
  const bool capture = capturers<White>(p, cap) != 0;
  int best = White ? 1 << 30 : -(1 << 30), n = 0;
  for (int k = 0; k < 4; ++k) {
    const bool forward = k == S::man_capture[0] || k == S::man_capture[1];
    const uint64_t from = capture ? cap[k] : step_reach(k, empty);
    const int reach = capture ? 2 * DELTA[k] : DELTA[k];
    for (const kind piece : {S::man, S::king}) {
      if (piece == S::man && !forward) continue;
      for (uint64_t m = p.piece[piece] & from; m; m &= m - 1) {
        const int f = lowest(m), to = f + reach;
        const kind code = piece == S::man && ((S::crown >> to) & 1) ? S::king : piece;
        int c = w[code][to] - w[piece][f];
        if (capture) {
          const int over = f + DELTA[k];
          c -= w[(enemy_men >> over) & 1 ? S::enemy_man : S::enemy_king][over];
        }
        best = White ? (c < best ? c : best) : (c > best ? c : best);
        ++n;
      }
    }
  }
  *moves = n;
  return best;
}

// Which of calcBOARD0 / 1 / 2 `calc` is: 0, 1 or 2; -1 for any other function.
int evaluation_index(void (*calc)(BOARD&));

}  // namespace bb
