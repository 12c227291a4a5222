// Bit masks of the squares of a position (bit 8x + y for square (x, y), the memory order of a
// position), so that the hot loops of the search work on whole boards at once.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sqmask {

// The squares holding each piece code, and the empty ones; other codes are in none of them.
struct masks {
  uint64_t bm, bk, wm, wk, empty;
};

#if defined(__SSE2__)
inline uint64_t equal16(__m128i v, int code, int shift) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(code));
  return uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))) << shift;
}
#endif

inline masks of(const unsigned char* q) {
  masks m{0, 0, 0, 0, 0};
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
    m.bm |= equal16(v, 1, 16 * k);
    m.bk |= equal16(v, 11, 16 * k);
    m.wm |= equal16(v, 2, 16 * k);
    m.wk |= equal16(v, 12, 16 * k);
    m.empty |= equal16(v, 0, 16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    switch (q[i]) {
      case 0: m.empty |= bit; break;
      case 1: m.bm |= bit; break;
      case 11: m.bk |= bit; break;
      case 2: m.wm |= bit; break;
      case 12: m.wk |= bit; break;
      default: break;
    }
  }
#endif
  return m;
}

inline int count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
}

// Bit i of the result is bit i + delta of b (zero where that falls outside the word).
inline uint64_t ahead(uint64_t b, int delta) { return delta >= 0 ? b >> delta : b << -delta; }

// Squares of columns and rows, and the board's border.
constexpr uint64_t column(int x) { return uint64_t(0xFF) << (8 * x); }
constexpr uint64_t ROW0 = 0x0101010101010101ull;
constexpr uint64_t row(int y) { return ROW0 << y; }
constexpr uint64_t BORDER = column(0) | column(7) | row(0) | row(7);

// Swaps the roles of x and y: bit 8x + y moves to bit 8y + x, so that walking the set bits
// upwards visits squares by rows from the top and, within a row, from the left.
inline uint64_t transpose(uint64_t m) {
  uint64_t t;
  t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
  m = m ^ t ^ (t << 7);
  t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
  m = m ^ t ^ (t << 14);
  t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
  m = m ^ t ^ (t << 28);
  return m;
}

inline int lowest(uint64_t m) { return __builtin_ctzll(m); }

}  // namespace sqmask
