// What the conversions of a 640 x 480 frame share: the clamp, the dither tables, and the
// gathering of 16 pixels' channels for the 128-bit forms. For the library's own files only.
#pragma once

#include <cstdint>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels::shared {

constexpr int W = 640, H = 480;
using Matrix2 = const uint8_t (*)[2];
using Matrix4 = const uint8_t (*)[4];

// Clamp to 0..255 without branches: the diffused error hits both ends all the time.
inline int clampbyte(int v) {
  v &= ~(v >> 31);
  int t = 255 - v;
  t &= ~(t >> 31);
  return 255 - t;
}

// Per dither value and channel byte, the finished bits of the nearest-colour index (mode 5) or
// of the 5-6-5 pixel (mode 3).
struct DitherTables {
  unsigned int r[16][256], g[16][256], b[16][256];     // mode 5: R6 << 11, G6 << 5, B5
  unsigned short r16[4][256], g16[4][256], b16[4][256];  // mode 3
  DitherTables() {
    for (int d = 0; d < 16; d++)
      for (int v = 0; v < 256; v++) {
        r[d][v] = (unsigned)(clampbyte(v - d + 7) >> 2) << 11;
        g[d][v] = (unsigned)(clampbyte(v - d + 7) >> 2) << 5;
        b[d][v] = (unsigned)(clampbyte(v - d + 8) >> 3);
      }
    for (int d = 0; d < 4; d++)
      for (int v = 0; v < 256; v++) {
        r16[d][v] = (unsigned short)((clampbyte(v - d) >> 3) << 11);
        g16[d][v] = (unsigned short)((clampbyte(v - d) >> 2) << 5);
        b16[d][v] = (unsigned short)(clampbyte(v - d) >> 3);
      }
  }
};
inline const DitherTables& tables() {
  static const DitherTables t;
  return t;
}
#ifdef PIXELS_SSE
inline bool hasssse3() { return at_least(Level::sse); }
// Byte shuffles that gather one channel of 16 packed bgr pixels (48 bytes in three vectors):
// mask [c][v] picks channel c's bytes out of vector v into the lanes of their pixels.
struct Deinterleave {
  alignas(16) uint8_t m[3][3][16];
  Deinterleave() {
    for (int c = 0; c < 3; c++)
      for (int v = 0; v < 3; v++)
        for (int i = 0; i < 16; i++) {
          const int pos = 3 * i + c;
          m[c][v][i] = pos / 16 == v ? (uint8_t)(pos % 16) : 0x80;
        }
  }
};
inline const Deinterleave& deint() {
  static const Deinterleave d;
  return d;
}

struct Planes {
  __m128i b, g, r;
};

PIXELS_SSE_FN inline __m128i gather(__m128i a, __m128i b, __m128i c,
                                                         const uint8_t (&mask)[3][16]) {
  const __m128i* m = reinterpret_cast<const __m128i*>(mask);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(m)),
                                   _mm_shuffle_epi8(b, _mm_load_si128(m + 1))),
                      _mm_shuffle_epi8(c, _mm_load_si128(m + 2)));
}

PIXELS_SSE_FN inline Planes load16(const unsigned char* s,
                                                       const Deinterleave& d) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  return {gather(a, b, c, d.m[0]), gather(a, b, c, d.m[1]), gather(a, b, c, d.m[2])};
}

#endif
#ifdef PIXELS_AVX2
inline bool hasavx2() { return at_least(Level::avx2); }
#endif

}  // namespace pixels::shared
