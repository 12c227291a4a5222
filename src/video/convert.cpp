// The per-pixel conversions of presentation: 24 to 32 bits, dithers, error diffusion, reduction.
//
// Each is exact to the per-pixel rule (the reference forms are in literal.cpp); the speed comes
// from tables of whole per-channel results and from keeping the diffused error in registers.
#include <cstdint>
#include <cstring>

#include "video/cpu.h"
#include "video/gengcpp.h"

const unsigned char DITHE22[2][2] = {{3, 1}, {0, 2}};
const unsigned char DITHE44[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

namespace {
constexpr int W = 640, H = 480;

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
const DitherTables& tables() {
  static const DitherTables t;
  return t;
}
}  // namespace

unsigned char VALIDBYTEi(short x) {
  if (x > 255) return 255;
  if (x < 0) return 0;
  return (unsigned char)x;
}

namespace {
// 24 to 32 bits keeping each destination pixel's fourth byte. With Dual every finished pixel
// also goes to d2: one pass instead of a conversion and a copy of its result.
template <bool Dual>
void to32scalar(const _BGR* b1, _BGRA* b2, unsigned char* d2, unsigned long l) {
  if (l == 0) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(b1);
  unsigned char* d = reinterpret_cast<unsigned char*>(b2);
  // Four-byte loads read one byte past the pixel, so the last pixel goes byte by byte.
  for (unsigned long i = 0; i + 1 < l; i++) {
    uint32_t v, old;
    std::memcpy(&v, s + 3 * i, 4);
    std::memcpy(&old, d + 4 * i, 4);
    v = (v & 0x00FFFFFFu) | (old & 0xFF000000u);
    std::memcpy(d + 4 * i, &v, 4);
    if constexpr (Dual) std::memcpy(d2 + 4 * i, &v, 4);
  }
  b2[l - 1].b = b1[l - 1].b;
  b2[l - 1].g = b1[l - 1].g;
  b2[l - 1].r = b1[l - 1].r;
  if constexpr (Dual) std::memcpy(d2 + 4 * (l - 1), &b2[l - 1], 4);
}

void to16scalar(const _BGR* src, unsigned short* dst) {
  const DitherTables& t = tables();
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned short* o = dst + y * W;
    const int d0 = DITHE22[y & 1][0], d1 = DITHE22[y & 1][1];
    const unsigned short *r0 = t.r16[d0], *g0 = t.g16[d0], *b0 = t.b16[d0];
    const unsigned short *r1 = t.r16[d1], *g1 = t.g16[d1], *b1 = t.b16[d1];
    for (int x = 0; x < W; x += 2, s += 6) {
      o[x] = (unsigned short)(r0[s[2]] | g0[s[1]] | b0[s[0]]);
      o[x + 1] = (unsigned short)(r1[s[5]] | g1[s[4]] | b1[s[3]]);
    }
  }
}

void ditherscalar(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  const DitherTables& t = tables();
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned char* o = dst + y * W;
    const unsigned char* dr = DITHE44[y & 3];
    for (int x = 0; x < W; x += 4, s += 12) {
      for (int k = 0; k < 4; k++) {
        const int d = dr[k];
        o[x + k] = tab[t.r[d][s[3 * k + 2]] | t.g[d][s[3 * k + 1]] | t.b[d][s[3 * k]]];
      }
    }
  }
}
}  // namespace

#ifdef VIDEO_SSE
namespace {
bool hasssse3() { return pixels::at_least(pixels::Level::sse); }
#ifdef VIDEO_AVX2
bool hasavx2() { return pixels::at_least(pixels::Level::avx2); }
#endif

// Byte shuffles that gather one channel of 16 packed _BGR pixels (48 bytes in three vectors):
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
const Deinterleave& deint() {
  static const Deinterleave d;
  return d;
}

struct Planes {
  __m128i b, g, r;
};

SSSE3_FN inline __m128i gather(__m128i a, __m128i b, __m128i c,
                                                         const uint8_t (&mask)[3][16]) {
  const __m128i* m = reinterpret_cast<const __m128i*>(mask);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(m)),
                                   _mm_shuffle_epi8(b, _mm_load_si128(m + 1))),
                      _mm_shuffle_epi8(c, _mm_load_si128(m + 2)));
}

SSSE3_FN inline Planes load16(const unsigned char* s,
                                                       const Deinterleave& d) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  return {gather(a, b, c, d.m[0]), gather(a, b, c, d.m[1]), gather(a, b, c, d.m[2])};
}

template <bool Dual>
SSSE3_FN void to32ssse3(const _BGR* b1, _BGRA* b2, unsigned char* d2,
                                                 unsigned long l) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(b1);
  unsigned char* d = reinterpret_cast<unsigned char*>(b2);
  const __m128i shuf = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i keep = _mm_set1_epi32((int)0xFF000000u);
  unsigned long i = 0;
  // A 16-byte load covers 4 pixels and 4 bytes more: stop while that stays inside b1.
  for (; 3 * i + 16 <= 3 * l; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    __m128i* o = reinterpret_cast<__m128i*>(d + 4 * i);
    const __m128i px = _mm_or_si128(_mm_shuffle_epi8(v, shuf), _mm_and_si128(_mm_loadu_si128(o), keep));
    _mm_storeu_si128(o, px);
    if constexpr (Dual) _mm_storeu_si128(reinterpret_cast<__m128i*>(d2 + 4 * i), px);
  }
  if (i < l) to32scalar<Dual>(b1 + i, b2 + i, Dual ? d2 + 4 * i : nullptr, l - i);
}

#ifdef VIDEO_AVX2
// Eight pixels a step: the two 128-bit halves are loaded 12 bytes apart so that each lane's
// byte shuffle finds its four pixels.
template <bool Dual>
AVX2_FN void to32avx2(const _BGR* b1, _BGRA* b2, unsigned char* d2,
                                               unsigned long l) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(b1);
  unsigned char* d = reinterpret_cast<unsigned char*>(b2);
  const __m256i shuf = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                        2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i keep = _mm256_set1_epi32((int)0xFF000000u);
  unsigned long i = 0;
  // The upper half's load ends 28 bytes after the first pixel: stop while that stays in b1.
  for (; 3 * i + 28 <= 3 * l; i += 8) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 12)), 1);
    __m256i* o = reinterpret_cast<__m256i*>(d + 4 * i);
    const __m256i px = _mm256_or_si256(_mm256_shuffle_epi8(v, shuf),
                                       _mm256_and_si256(_mm256_loadu_si256(o), keep));
    _mm256_storeu_si256(o, px);
    if constexpr (Dual) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d2 + 4 * i), px);
  }
  if (i < l) to32ssse3<Dual>(b1 + i, b2 + i, Dual ? d2 + 4 * i : nullptr, l - i);
}
#endif

SSSE3_FN void to16ssse3(const _BGR* src, unsigned short* dst) {
  const Deinterleave& dm = deint();
  const __m128i f8 = _mm_set1_epi8((char)0xF8), e0 = _mm_set1_epi8((char)0xE0),
                x07 = _mm_set1_epi8(0x07), x1f = _mm_set1_epi8(0x1F);
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned short* o = dst + y * W;
    const char d0 = (char)DITHE22[y & 1][0], d1 = (char)DITHE22[y & 1][1];
    const __m128i d = _mm_setr_epi8(d0, d1, d0, d1, d0, d1, d0, d1, d0, d1, d0, d1, d0, d1, d0, d1);
    for (int x = 0; x < W; x += 16, s += 48) {
      Planes p = load16(s, dm);
      // Subtracting the dither value can only reach the lower clamp: a saturating subtract.
      const __m128i r = _mm_subs_epu8(p.r, d), g = _mm_subs_epu8(p.g, d),
                    b = _mm_subs_epu8(p.b, d);
      const __m128i hi = _mm_or_si128(_mm_and_si128(r, f8),
                                      _mm_and_si128(_mm_srli_epi16(g, 5), x07));
      const __m128i lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 3), e0),
                                      _mm_and_si128(_mm_srli_epi16(b, 3), x1f));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_unpacklo_epi8(lo, hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x + 8), _mm_unpackhi_epi8(lo, hi));
    }
  }
}

SSSE3_FN void ditherssse3(const _BGR* src, unsigned char* dst,
                                                   const unsigned char* tab) {
  const Deinterleave& dm = deint();
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint32_t idx[16];
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned char* o = dst + y * W;
    const unsigned char* dr = DITHE44[y & 3];
    // clamp(v + k) for k = 7 - d (red, green) or 8 - d (blue), d = 0..15, as a saturating add
    // of the positive part and a saturating subtract of the negative part: one of them is 0.
    alignas(16) uint8_t up7[16], down7[16], up8[16], down8[16];
    for (int k = 0; k < 16; k++) {
      const int o7 = 7 - dr[k & 3], o8 = 8 - dr[k & 3];
      up7[k] = (uint8_t)(o7 > 0 ? o7 : 0);
      down7[k] = (uint8_t)(o7 < 0 ? -o7 : 0);
      up8[k] = (uint8_t)(o8 > 0 ? o8 : 0);
      down8[k] = (uint8_t)(o8 < 0 ? -o8 : 0);
    }
    const __m128i u7 = _mm_load_si128(reinterpret_cast<const __m128i*>(up7)),
                  d7 = _mm_load_si128(reinterpret_cast<const __m128i*>(down7)),
                  u8 = _mm_load_si128(reinterpret_cast<const __m128i*>(up8)),
                  d8 = _mm_load_si128(reinterpret_cast<const __m128i*>(down8));
    const __m128i x3f = _mm_set1_epi8(0x3F), x1f = _mm_set1_epi8(0x1F), xe0 = _mm_set1_epi8((char)0xE0),
                  xf8 = _mm_set1_epi8((char)0xF8), x07 = _mm_set1_epi8(0x07), x01 = _mm_set1_epi8(0x01);
    for (int x = 0; x < W; x += 16, s += 48) {
      const Planes p = load16(s, dm);
      const __m128i r6 = _mm_and_si128(_mm_srli_epi16(_mm_subs_epu8(_mm_adds_epu8(p.r, u7), d7), 2), x3f);
      const __m128i g6 = _mm_and_si128(_mm_srli_epi16(_mm_subs_epu8(_mm_adds_epu8(p.g, u7), d7), 2), x3f);
      const __m128i b5 = _mm_and_si128(_mm_srli_epi16(_mm_subs_epu8(_mm_adds_epu8(p.b, u8), d8), 3), x1f);
      // The index (R6 << 11) | (G6 << 5) | B5 byte by byte, lowest first.
      const __m128i i0 = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g6, 5), xe0), b5);
      const __m128i i1 = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(r6, 3), xf8),
                                      _mm_and_si128(_mm_srli_epi16(g6, 3), x07));
      const __m128i i2 = _mm_and_si128(_mm_srli_epi16(r6, 5), x01);
      const __m128i lo01 = _mm_unpacklo_epi8(i0, i1), hi01 = _mm_unpackhi_epi8(i0, i1);
      const __m128i lo2 = _mm_unpacklo_epi8(i2, zero), hi2 = _mm_unpackhi_epi8(i2, zero);
      __m128i* q = reinterpret_cast<__m128i*>(idx);
      _mm_store_si128(q, _mm_unpacklo_epi16(lo01, lo2));
      _mm_store_si128(q + 1, _mm_unpackhi_epi16(lo01, lo2));
      _mm_store_si128(q + 2, _mm_unpacklo_epi16(hi01, hi2));
      _mm_store_si128(q + 3, _mm_unpackhi_epi16(hi01, hi2));
      // Gathered in registers and stored once: byte stores could alias the table.
      uint64_t v0 = 0, v1 = 0;
#pragma GCC unroll 8
      for (int k = 0; k < 8; k++) {
        v0 |= (uint64_t)tab[idx[k]] << (8 * k);
        v1 |= (uint64_t)tab[idx[k + 8]] << (8 * k);
      }
      std::memcpy(o + x, &v0, 8);
      std::memcpy(o + x + 8, &v1, 8);
    }
  }
}
}  // namespace
#endif

void convert24to32(_BGR* b1, _BGRA* b2, unsigned long l) {
#ifdef VIDEO_SSE
#ifdef VIDEO_AVX2
  if (hasavx2()) return to32avx2<false>(b1, b2, nullptr, l);
#endif
  if (hasssse3()) return to32ssse3<false>(b1, b2, nullptr, l);
#endif
  to32scalar<false>(b1, b2, nullptr, l);
}

void convert24to32dual(const _BGR* b1, _BGRA* b2, unsigned char* d2, unsigned long l) {
#ifdef VIDEO_SSE
#ifdef VIDEO_AVX2
  if (hasavx2()) return to32avx2<true>(b1, b2, d2, l);
#endif
  if (hasssse3()) return to32ssse3<true>(b1, b2, d2, l);
#endif
  to32scalar<true>(b1, b2, d2, l);
}

void convert24to16(const _BGR* src, unsigned short* dst) {
#ifdef VIDEO_SSE
  if (hasssse3()) return to16ssse3(src, dst);
#endif
  to16scalar(src, dst);
}

void convertdither(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
#ifdef VIDEO_SSE
  if (hasssse3()) return ditherssse3(src, dst, tab);
#endif
  ditherscalar(src, dst, tab);
}

namespace {
// Error diffusion, one row's state. cur is the row being converted (its values already carry
// the error from above), nxt the row below (null on the last row) and below that row as it
// is in the source frame. The pixel being converted and the two pixels of nxt that still
// receive error live in registers:
//   c: cur pixel x;  l: nxt pixel x - 1 (still to get the lower-left share from x);
//   m: nxt pixel x (has the lower-right share from x - 1).
// A pixel of nxt gets its first share, the lower-right one, while it is still the source
// pixel, so it is read from the source: the working frame needs no copy of the source first,
// and every pixel of it is written with its final value on the way.
struct DiffRow {
  unsigned char* cur;
  unsigned char* nxt;
  const unsigned char* below;
  unsigned char* out;
  int c0, c1, c2, l0, l1, l2, m0, m1, m2;

  void start(unsigned char* row, unsigned char* next, const unsigned char* nextsrc,
             unsigned char* o) {
    cur = row;
    nxt = next;
    below = nextsrc;
    out = o;
    c0 = c1 = c2 = 0;  // read at x = 0, once the row above has finished that pixel
    l0 = l1 = l2 = 0;
    m0 = m1 = m2 = 0;
    if (nxt) {
      m0 = below[0];
      m1 = below[1];
      m2 = below[2];
    }
  }

  __attribute__((always_inline)) inline void step(int x, const unsigned char* tab,
                                                 const _BGRA* pal) {
    if (x == 0) {
      c0 = cur[0];
      c1 = cur[1];
      c2 = cur[2];
    }
    const unsigned char i = tab[((c2 >> 2) << 11) | ((c1 >> 2) << 5) | (c0 >> 3)];
    out[x] = i;
    const _BGRA p = pal[i];
    const int e0 = c0 - p.b, e1 = c1 - p.g, e2 = c2 - p.r;
    cur[3 * x] = (unsigned char)c0;
    cur[3 * x + 1] = (unsigned char)c1;
    cur[3 * x + 2] = (unsigned char)c2;
    const bool right = x < W - 1;
    if (right) {
      c0 = clampbyte(cur[3 * x + 3] + ((7 * e0) >> 4));
      c1 = clampbyte(cur[3 * x + 4] + ((7 * e1) >> 4));
      c2 = clampbyte(cur[3 * x + 5] + ((7 * e2) >> 4));
    }
    if (nxt) {
      if (x > 0) {
        l0 = clampbyte(l0 + ((5 * e0) >> 4));
        l1 = clampbyte(l1 + ((5 * e1) >> 4));
        l2 = clampbyte(l2 + ((5 * e2) >> 4));
        nxt[3 * x - 3] = (unsigned char)l0;
        nxt[3 * x - 2] = (unsigned char)l1;
        nxt[3 * x - 1] = (unsigned char)l2;
      }
      l0 = clampbyte(m0 + ((3 * e0) >> 4));
      l1 = clampbyte(m1 + ((3 * e1) >> 4));
      l2 = clampbyte(m2 + ((3 * e2) >> 4));
      if (right) {
        m0 = clampbyte(below[3 * x + 3] + (e0 >> 4));
        m1 = clampbyte(below[3 * x + 4] + (e1 >> 4));
        m2 = clampbyte(below[3 * x + 5] + (e2 >> 4));
      } else {
        nxt[3 * W - 3] = (unsigned char)l0;
        nxt[3 * W - 2] = (unsigned char)l1;
        nxt[3 * W - 1] = (unsigned char)l2;
      }
    }
  }
};

#ifdef VIDEO_SSE
// The same row state with the three channels side by side in 16-bit lanes (b, g, r, unused):
// every share, sum and clamp of a pixel is one instruction for all channels.
struct DiffRowSSE {
  unsigned char* cur;
  unsigned char* nxt;
  const unsigned char* below;
  unsigned char* out;
  __m128i c, l, m;

  static inline __m128i load3(const unsigned char* p) {
    uint16_t lo;
    std::memcpy(&lo, p, 2);
    return _mm_cvtsi32_si128((int)(lo | ((uint32_t)p[2] << 16)));
  }
  static inline __m128i widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static inline void store3(unsigned char* p, __m128i v) {
    const uint32_t w = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    const uint16_t lo = (uint16_t)w;
    std::memcpy(p, &lo, 2);
    p[2] = (unsigned char)(w >> 16);
  }
  static inline __m128i clamp(__m128i v) {
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
  }
  // (k e) >> 4 per lane, an arithmetic shift of the signed product.
  static inline __m128i share(__m128i e, int k) {
    return _mm_srai_epi16(_mm_mullo_epi16(e, _mm_set1_epi16((short)k)), 4);
  }

  void start(unsigned char* row, unsigned char* next, const unsigned char* nextsrc,
             unsigned char* o) {
    cur = row;
    nxt = next;
    below = nextsrc;
    out = o;
    c = l = m = _mm_setzero_si128();
    if (nxt) m = widen(load3(below));
  }

  static inline __m128i load4(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128((int)v);
  }
  static inline void store4(unsigned char* p, __m128i v) {
    const uint32_t w = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(p, &w, 4);
  }

  // Pixels before the last two of a row are read and written four bytes at a time: the extra
  // byte read is the next pixel's blue, and the extra byte written lands on a pixel that is
  // written again, in full, before anything reads it (the next pixel of the same row).
  __attribute__((always_inline)) inline void step(int x, const unsigned char* tab,
                                                  const _BGRA* pal) {
    if (x == 0) c = widen(load3(cur));
    // Index (R6 << 11) | (G6 << 5) | B5, times 8, as (b & F8) + 64 (g & FC) + 4096 (r & FC).
    const __m128i t = _mm_madd_epi16(_mm_and_si128(c, _mm_setr_epi16(0xF8, 0xFC, 0xFC, 0, 0, 0, 0, 0)),
                                     _mm_setr_epi16(1, 64, 4096, 0, 0, 0, 0, 0));
    const uint32_t k = (uint32_t)_mm_cvtsi128_si32(_mm_add_epi32(t, _mm_srli_si128(t, 4)));
    const unsigned char i = tab[k >> 3];
    out[x] = i;
    uint32_t pv;
    std::memcpy(&pv, &pal[i], 4);
    // The fourth lane of the error is never stored for good, so its value does not matter.
    const __m128i e = _mm_sub_epi16(c, widen(_mm_cvtsi32_si128((int)pv)));
    const __m128i now = c;
    if (x < W - 2) {
      c = clamp(_mm_add_epi16(widen(load4(cur + 3 * x + 3)), share(e, 7)));
      store4(cur + 3 * x, now);
    } else if (x == W - 2) {
      c = clamp(_mm_add_epi16(widen(load3(cur + 3 * x + 3)), share(e, 7)));
      store4(cur + 3 * x, now);
    } else {
      store3(cur + 3 * x, now);
    }
    if (nxt) {
      if (x > 0) {
        l = clamp(_mm_add_epi16(l, share(e, 5)));
        store4(nxt + 3 * x - 3, l);
      }
      l = clamp(_mm_add_epi16(m, share(e, 3)));
      if (x < W - 2)
        m = clamp(_mm_add_epi16(widen(load4(below + 3 * x + 3)), _mm_srai_epi16(e, 4)));
      else if (x == W - 2)
        m = clamp(_mm_add_epi16(widen(load3(below + 3 * x + 3)), _mm_srai_epi16(e, 4)));
      else
        store3(nxt + 3 * W - 3, l);
    }
  }
};
#endif

// Rows converted together, each LAG pixels behind the one above. Pixel (x, y + 1) is final
// once (x + 1, y) has been converted; with a lag of 3 that happened in an earlier step, so the
// rows of one step depend on nothing the others do in that step: their dependency chains
// (table, palette, error, next index) overlap, and on AVX2 four rows share one register.
constexpr int BAND = 12;
constexpr int LAG = 3;

#ifdef VIDEO_AVX2
inline int word(const unsigned char* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void putword(unsigned char* p, int v) { std::memcpy(p, &v, 4); }
// The three bytes of a pixel, where the fourth byte of a word would land on a pixel already
// finished.
inline void putpixel(unsigned char* p, int v) {
  std::memcpy(p, &v, 2);
  p[2] = (unsigned char)(v >> 16);
}

// Rows follow each other in memory (the source frame too), so row j at x = t - LAG j sits at
// a fixed distance from row 0 at x = t: one pointer per buffer moves, the rest are offsets.
constexpr int CS = 3 * W - 3 * LAG;
constexpr int OS = W - LAG;
constexpr int G = BAND / 4;
// A band's row j, once it has finished its row, goes on at the start of row j of the next band,
// one step after its last pixel: the same offsets from the moving pointers, plus these.
constexpr int NEXTCS = 3 * W * (BAND - 1), NEXTOS = W * (BAND - 1);
// How far ahead of a row's pixel its streams are prefetched, in bytes of the 3-byte frames.
constexpr int AHEAD = 256;

// Where each row of the band has its pixels in a step, as offsets from the moving pointers.
// Inside a band these are the fixed ones; while the rows go on to the next band one after the
// other they differ row by row, and so do the shares a row gives at either end of its row.
struct Lanes {
  int rd[BAND];  // the next pixel of the row and of the source row below it (read)
  int wr[BAND];  // the pixel converted (written)
  int ou[BAND];  // its index
  int hand;      // the last row's, for the pixel of the row below that it finishes
  bool handok;   // that pixel exists (not below the frame's last row)
  bool belowok;  // the last row has a source row below it
  __m256i right[G];  // per row, all ones or zero: the shares to the right and lower right
  __m256i lowleft[G];  // the same for the share to the lower left
};

// The pixels at p + o0 .. p + o3 (one for each row of a group), widened; the last is left 0
// when that row has no row below.
AVX2_FN __attribute__((always_inline)) inline __m256i four(const unsigned char* p, int o0, int o1,
                                                           int o2, int o3, bool all = true) {
  return _mm256_cvtepu8_epi16(
      _mm_setr_epi32(word(p + o0), word(p + o1), word(p + o2), all ? word(p + o3) : 0));
}

// The palette index of a nearest-colour table index, stored at o; returns its colour.
inline int lookup(const unsigned char* tab, const _BGRA* pal, uint32_t k, unsigned char* o) {
  const unsigned char i = tab[k];
  *o = i;
  int v;
  std::memcpy(&v, &pal[i], 4);
  return v;
}

// One step of a full band of rows: the same arithmetic as DiffRowSSE::step, four rows at a
// time, row r of a group in lanes 4r .. 4r + 3. Without ENDS every row is away from both ends
// of its row (1 <= x < W - 2) at the fixed offsets; with ENDS the rows are where `ln` says,
// and a row at x = W - 1 or x = 0 drops the shares that would leave its row. All rows have a
// row below, except the last one of the BOTTOM band, whose shares downwards are computed and
// dropped.
//
// Between steps a group's four values per row are kept as bytes, two kinds to a register: B
// holds c (dwords 0 and 1 of each lane) and the pixel handed to the row below (dwords 2 and
// 3), LM holds l and m. So many rows fit in the registers; the saturating pack that makes the
// bytes is the clamp, and B's c bytes are what the next step stores.
//
// The pixel a row moves on to was finished by the row above one step earlier, as its
// lower-left share: it is handed down in registers instead of through memory. Only the last
// row of the band stores those pixels, for the first row of the next band.
// KEEP: the working frame keeps each pixel's final value; without it only the indices are the
// result (the pixels the next rows read are stored all the same).
template <bool BOTTOM, bool KEEP, bool ENDS>
AVX2_FN __attribute__((always_inline)) inline void diffstep(__m256i* B, __m256i* LM,
                                                            unsigned char* cb,
                                                            const unsigned char* bb,
                                                            unsigned char* ob,
                                                            const unsigned char* tab,
                                                            const _BGRA* pal, const Lanes& ln) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mask = _mm256_setr_epi16(0xF8, 0xFC, 0xFC, 0, 0xF8, 0xFC, 0xFC, 0, 0xF8, 0xFC,
                                         0xFC, 0, 0xF8, 0xFC, 0xFC, 0);
  const __m256i mul = _mm256_setr_epi16(1, 64, 4096, 0, 1, 64, 4096, 0, 1, 64, 4096, 0, 1, 64,
                                        4096, 0);
  // From the last group up: a group takes the pixel handed down from the group above as it
  // was after the previous step.
#pragma GCC unroll 4
  for (int g = G - 1; g >= 0; g--) {
    // Inside a band the offsets are constants, folded into the addressing.
    auto rd = [&](int r) { return ENDS ? ln.rd[4 * g + r] : (4 * g + r) * CS; };
    auto wr = [&](int r) { return ENDS ? ln.wr[4 * g + r] : (4 * g + r) * CS; };
    auto ou = [&](int r) { return ENDS ? ln.ou[4 * g + r] : (4 * g + r) * OS; };
    auto put = [](unsigned char* p, int v) { ENDS ? putpixel(p, v) : putword(p, v); };
    const int hand = ENDS ? ln.hand : (BAND - 1) * CS;
    const __m256i C = _mm256_unpacklo_epi8(B[g], zero);
    __m256i sums = _mm256_madd_epi16(_mm256_and_si256(C, mask), mul);
    sums = _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_srli_epi64(sums, 32)), 3);
    // Row r's index is dword 2 r (an immediate operand, so no loop).
    const int p0 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 0), ob + ou(0));
    const int p1 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 2), ob + ou(1));
    const int p2 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 4), ob + ou(2));
    const int p3 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 6), ob + ou(3));
    const __m256i P = _mm256_cvtepu8_epi16(_mm_setr_epi32(p0, p1, p2, p3));
    const __m256i E = _mm256_sub_epi16(C, P);
    const __m256i e2 = _mm256_slli_epi16(E, 1), e3 = _mm256_add_epi16(e2, E);
    __m256i s7 = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_slli_epi16(E, 3), E), 4);
    __m256i s1 = _mm256_srai_epi16(E, 4);
    __m256i s5 = _mm256_srai_epi16(_mm256_add_epi16(e3, e2), 4);
    if constexpr (ENDS) {
      s7 = _mm256_and_si256(s7, ln.right[g]);
      s1 = _mm256_and_si256(s1, ln.right[g]);
      s5 = _mm256_and_si256(s5, ln.lowleft[g]);
    }
    // The next pixel of each row: row 0 of the band reads it, the others are handed it.
    const __m256i N = _mm256_unpackhi_epi8(B[g], zero);
    __m256i curnext;
    if (g == 0) {
      const __m256i top0 = _mm256_castsi128_si256(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(word(cb + rd(0) + 3)), _mm_setzero_si128()));
      curnext = _mm256_blend_epi32(_mm256_permute4x64_epi64(N, 0x90), top0, 0x03);
    } else {
      const __m256i up = _mm256_unpackhi_epi8(B[g - 1], zero);
      curnext = _mm256_alignr_epi8(N, _mm256_permute2x128_si256(N, up, 0x03), 8);
    }
    if (KEEP) {
      put(cb + wr(0), _mm256_extract_epi32(B[g], 0));
      put(cb + wr(1), _mm256_extract_epi32(B[g], 1));
      put(cb + wr(2), _mm256_extract_epi32(B[g], 4));
      put(cb + wr(3), _mm256_extract_epi32(B[g], 5));
    }
    const __m256i L = _mm256_unpacklo_epi8(LM[g], zero), M = _mm256_unpackhi_epi8(LM[g], zero);
    B[g] = _mm256_packus_epi16(_mm256_add_epi16(curnext, s7), _mm256_add_epi16(L, s5));
    if (!BOTTOM && g == G - 1 && (!ENDS || ln.handok))
      put(cb + hand + 3 * W - 3, _mm256_extract_epi32(B[g], 7));
    LM[g] = _mm256_packus_epi16(
        _mm256_add_epi16(M, _mm256_srai_epi16(e3, 4)),
        _mm256_add_epi16(four(bb + 3, rd(0), rd(1), rd(2), rd(3),
                              g < G - 1 || (!BOTTOM && (!ENDS || ln.belowok))),
                         s1));
  }
}

// Runs every band from step s0 of the first to step s1 of the last, the rows of one band going
// on to the next band's in turn, and leaves rows at the last band, at step s1. Before, rows
// hold the first band at step s0.
template <bool KEEP>
AVX2_FN void diffusebands(DiffRowSSE* rows, int s0, int s1, const unsigned char* s,
                          unsigned char* w, unsigned char* dst, const unsigned char* tab,
                          const _BGRA* pal) {
  static_assert(H % BAND == 0, "the last band is full");
  constexpr int BANDS = H / BAND;
  Lanes fixed{};
  for (int j = 0; j < BAND; j++) {
    fixed.rd[j] = fixed.wr[j] = j * CS;
    fixed.ou[j] = j * OS;
  }
  fixed.hand = (BAND - 1) * CS;
  fixed.handok = fixed.belowok = true;
  const __m256i ones = _mm256_set1_epi32(-1);
  for (int g = 0; g < G; g++) fixed.right[g] = fixed.lowleft[g] = ones;
  // Row j of a group of four dropped from a per-row mask.
  alignas(32) static const int16_t knock[4][16] = {
      {0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
      {-1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1},
      {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1},
      {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0}};

  __m256i B[G], LM[G];
  for (int g = 0; g < G; g++) {
    const DiffRowSSE* q = rows + 4 * g;
    const __m256i C = _mm256_setr_epi64x(_mm_cvtsi128_si64(q[0].c), _mm_cvtsi128_si64(q[1].c),
                                         _mm_cvtsi128_si64(q[2].c), _mm_cvtsi128_si64(q[3].c));
    const __m256i L = _mm256_setr_epi64x(_mm_cvtsi128_si64(q[0].l), _mm_cvtsi128_si64(q[1].l),
                                         _mm_cvtsi128_si64(q[2].l), _mm_cvtsi128_si64(q[3].l));
    const __m256i M = _mm256_setr_epi64x(_mm_cvtsi128_si64(q[0].m), _mm_cvtsi128_si64(q[1].m),
                                         _mm_cvtsi128_si64(q[2].m), _mm_cvtsi128_si64(q[3].m));
    // Row r's handed-down pixel: the one row r + 1 moves on to in the first step, as the
    // steps before left it.
    const __m256i N = four(w + 3 * s0 + 3 * W - 3 * LAG + 3, 4 * g * CS, (4 * g + 1) * CS,
                           (4 * g + 2) * CS, (4 * g + 3) * CS, g < G - 1 || BANDS > 1);
    B[g] = _mm256_packus_epi16(C, N);
    LM[g] = _mm256_packus_epi16(L, M);
  }
  // A band after the first goes on from the step at which its last row is at x = 2: the steps
  // before, in which its rows started one after the other, ran with the band above.
  constexpr int after = W + LAG * (BAND - 1) + 2 - W;
  for (int k = 0; k < BANDS; k++) {
    const bool last = k == BANDS - 1;
    const int t0 = k == 0 ? s0 : after, t1 = last ? s1 : W - 1;
    unsigned char* cb = w + 3 * W * BAND * k + 3 * t0;
    const unsigned char* bb = s + 3 * W * (BAND * k + 1) + 3 * t0;
    unsigned char* ob = dst + W * BAND * k + t0;
    // The band's rows read and write 25 to 37 streams at once, far more than the processor's
    // own prefetch follows, and after the game's pause between frames they are not in the
    // cache: each step asks for what one row will need some way ahead, a row a step in turn;
    // the first pixels of the next band's rows are asked for here.
    if (!last) {
      for (int j = 0; j < BAND; j++) {
        const int y = BAND * (k + 1) + j;
        for (int a = 0; a < AHEAD; a += 64) {
          if (y + 1 < H) __builtin_prefetch(s + 3 * W * (y + 1) + a);
          if (KEEP || j == 0) __builtin_prefetch(w + 3 * W * y + a, 1);
        }
        __builtin_prefetch(dst + W * y, 1);
      }
    }
    int pl = 0;
    for (int t = t0; t < t1; t++, cb += 3, bb += 3, ob++) {
      if (!last || pl < BAND - 1) __builtin_prefetch(bb + fixed.rd[pl] + AHEAD);
      if (KEEP || pl == 0) __builtin_prefetch(cb + fixed.wr[pl] + AHEAD, 1);
      if (pl == BAND - 1) __builtin_prefetch(cb + fixed.hand + 3 * W + AHEAD, 1);
      __builtin_prefetch(ob + fixed.ou[pl] + AHEAD / 3, 1);
      if (++pl == BAND) pl = 0;
      if (last)
        diffstep<true, KEEP, false>(B, LM, cb, bb, ob, tab, pal, fixed);
      else
        diffstep<false, KEEP, false>(B, LM, cb, bb, ob, tab, pal, fixed);
    }
    if (last) break;
    // Row j reaches x = W - 1 at step W - 1 + LAG j, and x = 0 of the next band in the step
    // after; the step after that is an ordinary one.
    Lanes ln = fixed;
    const bool intolast = k + 1 == BANDS - 1;
    for (int j = 0; j < BAND; j++) {
      const int g = j / 4;
      const __m256i off = _mm256_load_si256(reinterpret_cast<const __m256i*>(knock[j % 4]));
      for (int phase = 0; phase < 3; phase++) {
        if (phase == 0) {
          // x = W - 1: nothing to the right; what it reads next is the next band's.
          ln.rd[j] += NEXTCS;
          if (intolast && j == BAND - 1) ln.belowok = false;
          ln.right[g] = off;
        } else if (phase == 1) {
          // x = 0: nothing to the lower left; the last row's pixel below is still the band's.
          ln.right[g] = ones;
          ln.wr[j] += NEXTCS;
          ln.ou[j] += NEXTOS;
          ln.lowleft[g] = off;
        } else {
          ln.lowleft[g] = ones;
          if (j == BAND - 1) {
            ln.hand += NEXTCS;
            ln.handok = !intolast;
          }
        }
        diffstep<false, KEEP, true>(B, LM, cb, bb, ob, tab, pal, ln);
        cb += 3;
        bb += 3;
        ob++;
      }
    }
  }
  // The last band's rows, with what the registers hold.
  for (int j = 0; j < BAND; j++) {
    const int y = H - BAND + j;
    const bool below = y + 1 < H;
    rows[j].start(w + 3 * W * y, below ? w + 3 * W * (y + 1) : nullptr,
                  below ? s + 3 * W * (y + 1) : nullptr, dst + W * y);
  }
  const __m256i zero = _mm256_setzero_si256();
  for (int g = 0; g < G; g++) {
    alignas(32) int64_t c[4], l[4], m[4], n[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(c), _mm256_unpacklo_epi8(B[g], zero));
    _mm256_store_si256(reinterpret_cast<__m256i*>(n), _mm256_unpackhi_epi8(B[g], zero));
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), _mm256_unpacklo_epi8(LM[g], zero));
    _mm256_store_si256(reinterpret_cast<__m256i*>(m), _mm256_unpackhi_epi8(LM[g], zero));
    for (int r = 0; r < 4; r++) {
      DiffRowSSE& q = rows[4 * g + r];
      q.c = _mm_cvtsi64_si128(c[r]);
      q.l = _mm_cvtsi64_si128(l[r]);
      q.m = _mm_cvtsi64_si128(m[r]);
      // The pixel of the row below finished in the last step, where that row will read it.
      if (4 * g + r < BAND - 1)
        DiffRowSSE::store4(q.nxt + 3 * (s1 - 1 - LAG * (4 * g + r)) - 3, _mm_cvtsi64_si128(n[r]));
    }
  }
}
#endif
}  // namespace

namespace {
template <class Row, bool WIDE, bool KEEP = true>
void diffuse(const unsigned char* s, unsigned char* w, unsigned char* dst,
             const unsigned char* tab, const _BGRA* pal) {
  // Row 0 has no row above to carry its pixels into the working frame.
  std::memcpy(w, s, 3 * W);
  Row bands[2][BAND];
  auto start = [&](Row* rows, int y0) {
    const int n = H - y0 < BAND ? H - y0 : BAND;
    for (int j = 0; j < n; j++) {
      const int y = y0 + j;
      const bool below = y + 1 < H;
      rows[j].start(w + 3 * W * y, below ? w + 3 * W * (y + 1) : nullptr,
                    below ? s + 3 * W * (y + 1) : nullptr, dst + W * y);
    }
    return n;
  };
  auto step = [&](Row* rows, int n, int t) {
    for (int j = 0; j < n; j++) {
      const int x = t - LAG * j;
      if (x >= 0 && x < W) rows[j].step(x, tab, pal);
    }
  };
  // The steps in which every row of a full band is at 1 <= x < W - 2.
  constexpr int s0 = 1 + LAG * (BAND - 1), s1 = W - 2;
  // The last steps of a band, in which its rows reach their ends one after the other, run
  // together with the first steps of the next band, whose rows start one after the other:
  // the rows of both are far enough apart (the next band's first row reads only pixels its
  // row above finished more than s0 steps before), and together they keep the processor busy.
  constexpr int overlap = W + LAG * (BAND - 1) - s1;
  static_assert(s0 <= overlap, "the next band starts within the overlap");
  Row* rows = bands[0];
  int n = start(rows, 0);
  for (int t = 0; t < s0; t++) step(rows, n, t);
#ifdef VIDEO_AVX2
  if constexpr (WIDE) {
    // Only the first band's start and the last band's end are done a row at a time.
    diffusebands<KEEP>(rows, s0, s1, s, w, dst, tab, pal);
    for (int t = s1; t < W + LAG * (BAND - 1); t++) step(rows, BAND, t);
    return;
  }
#endif
  for (int y0 = 0; y0 < H; y0 += BAND) {
    const int last = W + LAG * (n - 1);
    int t = s0;
    if (y0 + BAND >= H) {
      for (; t < last; t++) step(rows, n, t);
      break;
    }
    for (; t < last - overlap; t++) step(rows, n, t);
    Row* next = bands[((y0 / BAND) + 1) & 1];
    const int nn = start(next, y0 + BAND);
    for (int u = 0; t < last; t++, u++) {
      step(rows, n, t);
      if (u < s0) step(next, nn, u);
    }
    rows = next;
    n = nn;
  }
}
}  // namespace

void convertdiffuse(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                    const _BGRA* pal) {
  const unsigned char* s = &src[0].b;
  unsigned char* w = &work[0].b;
#ifdef VIDEO_SSE
#ifdef VIDEO_AVX2
  if (hasavx2()) return diffuse<DiffRowSSE, true>(s, w, dst, tab, pal);
#endif
  if (hasssse3()) return diffuse<DiffRowSSE, false>(s, w, dst, tab, pal);
#endif
  diffuse<DiffRow, false>(s, w, dst, tab, pal);
}

void convertdiffuse_indices(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                            const _BGRA* pal) {
#ifdef VIDEO_AVX2
  if (hasavx2()) return diffuse<DiffRowSSE, true, false>(&src[0].b, &work[0].b, dst, tab, pal);
#endif
  convertdiffuse(src, work, dst, tab, pal);
}

namespace {
void reducescalar(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  unsigned short col[3 * W];  // 13 x (rows sy, sy + 1) + 6 x row sy + 2, per channel byte
  for (int y = 0; y < 200; y++) {
    const int sy = (12 * y) / 5;
    const unsigned char* a = &src[sy * W].b;
    const unsigned char* b = a + 3 * W;
    const unsigned char* c = b + 3 * W;
    for (int k = 0; k < 3 * W; k++)
      col[k] = (unsigned short)(13 * (a[k] + b[k]) + 6 * c[k]);
    unsigned char* o = dst + 320 * y;
    for (int x = 0; x < 320; x++) {
      const unsigned short* p = col + 6 * x;
      const unsigned sb = p[0] + p[3], sg = p[1] + p[4], sr = p[2] + p[5];
      o[x] = tab[((sr >> 8) << 11) | ((sg >> 8) << 5) | (sb >> 9)];
    }
  }
}
}  // namespace

#ifdef VIDEO_SSE
namespace {
SSSE3_FN inline __m128i pairsum(__m128i ta, __m128i tb, __m128i tc,
                                                          __m128i w13, __m128i w6) {
  return _mm_add_epi16(_mm_add_epi16(_mm_maddubs_epi16(ta, w13), _mm_maddubs_epi16(tb, w13)),
                       _mm_maddubs_epi16(tc, w6));
}

// 16 source pixels of each of the three rows give 8 output pixels: pmaddubsw adds the two
// pixels of a pair with their row's weight (13, 13 or 6) in one step.
SSSE3_FN void reducessse3(const _BGR* src, unsigned char* dst,
                                                   const unsigned char* tab) {
  const Deinterleave& dm = deint();
  const __m128i w13 = _mm_set1_epi8(13), w6 = _mm_set1_epi8(6);
  alignas(16) uint32_t idx[8];
  for (int y = 0; y < 200; y++) {
    const int sy = (12 * y) / 5;
    const unsigned char* a = &src[sy * W].b;
    const unsigned char* b = a + 3 * W;
    const unsigned char* c = b + 3 * W;
    unsigned char* o = dst + 320 * y;
    for (int x = 0; x < 320; x += 8) {
      const Planes pa = load16(a + 6 * x, dm), pb = load16(b + 6 * x, dm),
                   pc = load16(c + 6 * x, dm);
      const __m128i sr = pairsum(pa.r, pb.r, pc.r, w13, w6),
                    sg = pairsum(pa.g, pb.g, pc.g, w13, w6),
                    sb = pairsum(pa.b, pb.b, pc.b, w13, w6);
      const __m128i r6 = _mm_srli_epi16(sr, 8), g6 = _mm_srli_epi16(sg, 8),
                    b5 = _mm_srli_epi16(sb, 9);
      const __m128i lo =
          _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r6, 11), _mm_slli_epi16(g6, 5)), b5);
      const __m128i hi = _mm_srli_epi16(r6, 5);
      _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_unpacklo_epi16(lo, hi));
      _mm_store_si128(reinterpret_cast<__m128i*>(idx + 4), _mm_unpackhi_epi16(lo, hi));
      uint64_t v = 0;
#pragma GCC unroll 8
      for (int k = 0; k < 8; k++) v |= (uint64_t)tab[idx[k]] << (8 * k);
      std::memcpy(o + x, &v, 8);
    }
  }
}
}  // namespace
#endif

void convertreduce(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
#ifdef VIDEO_SSE
  if (hasssse3()) return reducessse3(src, dst, tab);
#endif
  reducescalar(src, dst, tab);
}
