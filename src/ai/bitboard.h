// Positions as bitboards and the move generator on them, in the generators' fixed order; the
// search, the node generator, perft and the evaluation all work on this one form.
#pragma once
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bb {

// Bit 8y + x is square (x, y): walking the set bits upwards visits the squares by rows from the
// top and, within a row, by columns from the left, which is the order moves are listed in. All
// 64 squares have a bit, because a damaged saved game can hold pieces on light squares too.
constexpr int bit(int x, int y) { return 8 * y + x; }
constexpr uint64_t square(int x, int y) { return uint64_t(1) << bit(x, y); }
// The index of a square in the memory order of `board` (byte 8x + y) from its bit, and back:
// the same swap of the two halves of the index.
constexpr int byte_of(int b) { return 8 * (b & 7) + (b >> 3); }

template <class Pred>
constexpr uint64_t squares_where(Pred pred) {
  uint64_t m = 0;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y)
      if (pred(x, y)) m |= square(x, y);
  return m;
}

// Plain x86-64 has no population count instruction, and std::popcount becomes a library call
// there; the inline form of that count is faster. Elsewhere (arm64, WebAssembly, x86 with
// POPCNT) the instruction is std::popcount.
inline int count(uint64_t m) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
  m = m - ((m >> 1) & 0x5555555555555555ull);
  m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((m * 0x0101010101010101ull) >> 56);
#else
  return std::popcount(m);
#endif
}
inline int lowest(uint64_t m) { return std::countr_zero(m); }

// Bit i of the result is bit i + delta of m (zero where that falls outside the word).
constexpr uint64_t ahead(uint64_t m, int delta) { return delta >= 0 ? m >> delta : m << -delta; }

// Piece kinds, as the index of their word.
enum kind : uint8_t { BLACK_MAN = 0, BLACK_KING = 1, WHITE_MAN = 2, WHITE_KING = 3 };
constexpr unsigned char CODE_OF[4] = {1, 11, 2, 12};

struct position {
  uint64_t piece[4];  // by kind
  uint64_t blocked;   // squares holding a code that is no piece and not empty
  uint64_t occupied() const { return piece[0] | piece[1] | piece[2] | piece[3] | blocked; }
  uint64_t empty() const { return ~occupied(); }
};

// The position of a square array in the memory order of `board` (byte 8x + y is square (x, y)).
// Eight bytes of one column at a time: a byte equal to a code gets its high bit, which then
// lands on bit 8y + x.
inline uint64_t load8(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}
// 0x80 in each byte of v that is zero, nothing elsewhere.
constexpr uint64_t zero_bytes(uint64_t v) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & LOW7) + LOW7) | v | LOW7);
}
inline position from_squares_portable(const unsigned char* sq) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  position p{{0, 0, 0, 0}, 0};
  uint64_t empty = 0;
  for (int x = 0; x < 8; ++x) {
    const uint64_t v = load8(sq + 8 * x);
    for (int k = 0; k < 4; ++k) p.piece[k] |= zero_bytes(v ^ (CODE_OF[k] * ONES)) >> (7 - x);
    empty |= zero_bytes(v) >> (7 - x);
  }
  p.blocked = ~(empty | p.piece[0] | p.piece[1] | p.piece[2] | p.piece[3]);
  return p;
}

// Bit 8x + y of m moves to bit 8y + x: memory order to bit order.
constexpr uint64_t transpose(uint64_t m) {
  uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
  m = m ^ t ^ (t << 7);
  t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
  m = m ^ t ^ (t << 14);
  t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
  return m ^ t ^ (t << 28);
}

#if defined(__SSE2__)
// Where SSE2 is (x86, and WebAssembly through its 128-bit forms), sixteen squares are compared
// at once, in memory order, and the masks then transposed: the full-width search converts every
// node and leaf it makes, so this is most of its time.
inline uint64_t equal16(__m128i v, int code, int shift) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(code));
  return uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))) << shift;
}
// The masks in memory order, untransposed: bit 8x + y for square (x, y). An evaluation can read
// these with its constants transposed instead (see evaluation.h), which saves the full-width
// search's leaves the transposition.
inline void memory_masks(const unsigned char* sq, uint64_t m[4], uint64_t* empty) {
  m[0] = m[1] = m[2] = m[3] = 0;
  *empty = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sq + 16 * k));
    for (int j = 0; j < 4; ++j) m[j] |= equal16(v, CODE_OF[j], 16 * k);
    *empty |= equal16(v, 0, 16 * k);
  }
}
inline position from_squares(const unsigned char* sq) {
  uint64_t m[4], empty;
  memory_masks(sq, m, &empty);
  position p{{transpose(m[0]), transpose(m[1]), transpose(m[2]), transpose(m[3])}, 0};
  p.blocked = ~(transpose(empty) | p.piece[0] | p.piece[1] | p.piece[2] | p.piece[3]);
  return p;
}
#else
inline position from_squares(const unsigned char* sq) { return from_squares_portable(sq); }
#endif

// Directions in the order the move tables name them: 0 (+1,+1), 1 (+1,-1), 2 (-1,+1), 3 (-1,-1)
// in (x, y).
constexpr int DX[4] = {1, 1, -1, -1};
constexpr int DY[4] = {1, -1, 1, -1};
constexpr int DELTA[4] = {9, -7, 7, -9};
constexpr uint64_t reach_ok(int k, int distance) {
  return squares_where([k, distance](int x, int y) {
    const int tx = x + distance * DX[k], ty = y + distance * DY[k];
    return tx >= 0 && tx < 8 && ty >= 0 && ty < 8;
  });
}
// Squares from which a step / a jump in direction k stays on the board.
constexpr uint64_t STEP_OK[4] = {reach_ok(0, 1), reach_ok(1, 1), reach_ok(2, 1), reach_ok(3, 1)};
constexpr uint64_t JUMP_OK[4] = {reach_ok(0, 2), reach_ok(1, 2), reach_ok(2, 2), reach_ok(3, 2)};

// The move tables. A man moves along its forward x direction F: captures over (x+F, y+1) then
// (x+F, y-1), steps to (x+F, y-1) then (x+F, y+1). A king of either colour: captures (+1,+1),
// (+1,-1), (-1,+1), (-1,-1); steps (+1,-1), (+1,+1), (-1,+1), (-1,-1).
template <bool White>
struct side {
  static constexpr kind man = White ? WHITE_MAN : BLACK_MAN;
  static constexpr kind king = White ? WHITE_KING : BLACK_KING;
  static constexpr kind enemy_man = White ? BLACK_MAN : WHITE_MAN;
  static constexpr kind enemy_king = White ? BLACK_KING : WHITE_KING;
  static constexpr int man_capture[2] = {White ? 2 : 0, White ? 3 : 1};
  static constexpr int man_step[2] = {White ? 3 : 1, White ? 2 : 0};
  // The column on which a man is crowned.
  static constexpr uint64_t crown = squares_where([](int x, int) { return x == (White ? 0 : 7); });
};
constexpr int KING_CAPTURE[4] = {0, 1, 2, 3};
constexpr int KING_STEP[4] = {1, 0, 2, 3};

// A move as the bits it flips: the mover leaves `from` as `piece`, arrives on `to` as `code`
// (crowned or not), and a capture removes `taken` from `over` (255 for a step).
struct move {
  uint8_t from, to, over;
  kind piece, code, taken;
};
// Most moves one position can hold: 64 squares of four moves each; a list has room for 4 more
// (see generate).
constexpr int MAX_MOVES = 256;
constexpr int LIST_SIZE = MAX_MOVES + 4;

// Applies the move to p; applying it again takes it back.
inline void flip(position& p, const move& m) {
  p.piece[m.piece] ^= uint64_t(1) << m.from;
  p.piece[m.code] ^= uint64_t(1) << m.to;
  if (m.over != 255) p.piece[m.taken] ^= uint64_t(1) << m.over;
}

// For direction k, the side's squares from which a capture / a step goes that way.
template <bool White>
inline uint64_t capture_reach(const position& p, int k, uint64_t empty) {
  using S = side<White>;
  const uint64_t enemy = p.piece[S::enemy_man] | p.piece[S::enemy_king];
  return JUMP_OK[k] & ahead(enemy, DELTA[k]) & ahead(empty, 2 * DELTA[k]);
}
inline uint64_t step_reach(int k, uint64_t empty) { return STEP_OK[k] & ahead(empty, DELTA[k]); }

// The side's pieces that have a capture.
template <bool White>
inline uint64_t capturers(const position& p, const uint64_t cap[4]) {
  using S = side<White>;
  return (p.piece[S::man] & (cap[S::man_capture[0]] | cap[S::man_capture[1]])) |
         (p.piece[S::king] & (cap[0] | cap[1] | cap[2] | cap[3]));
}

template <bool White>
inline bool must_capture(const position& p) {
  const uint64_t empty = p.empty();
  uint64_t cap[4];
  for (int k = 0; k < 4; ++k) cap[k] = capture_reach<White>(p, k, empty);
  return capturers<White>(p, cap) != 0;
}

// The side's legal moves in generation order (by the mover's square in bit order, then its
// move table): the captures when it has any, else the steps. Returns their number. Each of a
// piece's directions is written and kept only when it is open, so that the loop has no branch
// on the board; `out` needs MAX_MOVES + 4 entries for the writes past the last move.
template <bool White>
inline int generate(const position& p, move* out) {
  using S = side<White>;
  const uint64_t empty = p.empty(), men = p.piece[S::man];
  uint64_t cap[4];
  for (int k = 0; k < 4; ++k) cap[k] = capture_reach<White>(p, k, empty);
  int n = 0;
  if (uint64_t movers = capturers<White>(p, cap)) {
    const uint64_t enemy_men = p.piece[S::enemy_man];
    for (; movers; movers &= movers - 1) {
      const int f = lowest(movers);
      const bool man = (men >> f) & 1;
      const int* dirs = man ? S::man_capture : KING_CAPTURE;
      const int nd = man ? 2 : 4;
      const kind piece = man ? S::man : S::king;
      for (int j = 0; j < nd; ++j) {
        const int k = dirs[j];
        const int over = f + DELTA[k], to = f + 2 * DELTA[k];
        const kind code = man && ((S::crown >> (to & 63)) & 1) ? S::king : piece;
        const kind taken = (enemy_men >> (over & 63)) & 1 ? S::enemy_man : S::enemy_king;
        out[n] = move{uint8_t(f), uint8_t(to), uint8_t(over), piece, code, taken};
        n += int((cap[k] >> f) & 1);
      }
    }
    return n;
  }
  uint64_t st[4];
  for (int k = 0; k < 4; ++k) st[k] = step_reach(k, empty);
  const uint64_t kings = p.piece[S::king];
  uint64_t movers = (men & (st[S::man_step[0]] | st[S::man_step[1]])) | (kings & (st[0] | st[1] | st[2] | st[3]));
  for (; movers; movers &= movers - 1) {
    const int f = lowest(movers);
    if ((men >> f) & 1) {
      for (const int k : S::man_step) {
        const int to = f + DELTA[k];
        const kind code = (S::crown >> (to & 63)) & 1 ? S::king : S::man;
        out[n] = move{uint8_t(f), uint8_t(to), 255, S::man, code, S::man};
        n += int((st[k] >> f) & 1);
      }
    } else {
      for (const int k : KING_STEP) {
        out[n] = move{uint8_t(f), uint8_t(f + DELTA[k]), 255, S::king, S::king, S::king};
        n += int((st[k] >> f) & 1);
      }
    }
  }
  return n;
}

// The set bits of four words together (in the inline form, the four share the last steps).
inline int count4(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
  constexpr uint64_t M1 = 0x5555555555555555ull, M2 = 0x3333333333333333ull, M4 = 0x0F0F0F0F0F0F0F0Full;
  auto pairs = [](uint64_t x) {
    x = x - ((x >> 1) & M1);
    return (x & M2) + ((x >> 2) & M2);  // 4-bit fields, each at most 4
  };
  const uint64_t s = pairs(a) + pairs(b), t = pairs(c) + pairs(d);  // at most 8 a field
  const uint64_t u = (s & M4) + ((s >> 4) & M4) + (t & M4) + ((t >> 4) & M4);  // bytes, at most 32
  return int((u * 0x0101010101010101ull) >> 56);
#else
  return std::popcount(a) + std::popcount(b) + std::popcount(c) + std::popcount(d);
#endif
}

// The number of moves `generate` would list, by counting bits only.
template <bool White>
inline int count_moves(const position& p) {
  using S = side<White>;
  const uint64_t empty = p.empty(), men = p.piece[S::man], kings = p.piece[S::king];
  // A man moves in its two forward directions only.
  uint64_t movers[4];
  for (int k = 0; k < 4; ++k) movers[k] = (k == S::man_capture[0] || k == S::man_capture[1]) ? men | kings : kings;
  uint64_t m[4];
  for (int k = 0; k < 4; ++k) m[k] = movers[k] & capture_reach<White>(p, k, empty);
  if (!(m[0] | m[1] | m[2] | m[3]))
    for (int k = 0; k < 4; ++k) m[k] = movers[k] & step_reach(k, empty);
  return count4(m[0], m[1], m[2], m[3]);
}

inline int generate(const position& p, bool white, move* out) {
  return white ? generate<true>(p, out) : generate<false>(p, out);
}
inline int count_moves(const position& p, bool white) {
  return white ? count_moves<true>(p) : count_moves<false>(p);
}

}  // namespace bb
