// The per-pixel conversions of presentation: 24 to 32 bits, the 5-6-5 and the 8-bit ordered
// dithers, and the reduction to 320 x 200. They share the gathering of 16 pixels' channels.
//
// Forms: to32 plain, sse, avx2; to16 plain, sse; dither plain, sse; reduce plain, sse. Each is
// exact to the per-pixel rule (the reference forms are in tests/); the speed comes from tables
// of whole per-channel results and from doing 16 pixels' channels at once.
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {
using Matrix2 = const uint8_t (*)[2];
using Matrix4 = const uint8_t (*)[4];
}  // namespace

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

namespace {
// 24 to 32 bits keeping each destination pixel's fourth byte. With Dual every finished pixel
// also goes to d2: one pass instead of a conversion and a copy of its result.
template <bool Dual>
void to32scalar(const bgr* b1, bgra* b2, unsigned char* d2, unsigned long l) {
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

void to16scalar(const bgr* src, unsigned short* dst, const Matrix2 m2) {
  const DitherTables& t = tables();
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned short* o = dst + y * W;
    const int d0 = m2[y & 1][0], d1 = m2[y & 1][1];
    const unsigned short *r0 = t.r16[d0], *g0 = t.g16[d0], *b0 = t.b16[d0];
    const unsigned short *r1 = t.r16[d1], *g1 = t.g16[d1], *b1 = t.b16[d1];
    for (int x = 0; x < W; x += 2, s += 6) {
      o[x] = (unsigned short)(r0[s[2]] | g0[s[1]] | b0[s[0]]);
      o[x + 1] = (unsigned short)(r1[s[5]] | g1[s[4]] | b1[s[3]]);
    }
  }
}

void ditherscalar(const bgr* src, unsigned char* dst, const unsigned char* tab, const Matrix4 m4) {
  const DitherTables& t = tables();
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned char* o = dst + y * W;
    const unsigned char* dr = m4[y & 3];
    for (int x = 0; x < W; x += 4, s += 12) {
      for (int k = 0; k < 4; k++) {
        const int d = dr[k];
        o[x + k] = tab[t.r[d][s[3 * k + 2]] | t.g[d][s[3 * k + 1]] | t.b[d][s[3 * k]]];
      }
    }
  }
}
}  // namespace

#ifdef PIXELS_SSE
namespace {
bool hasssse3() { return at_least(Level::sse); }
#ifdef PIXELS_AVX2
bool hasavx2() { return at_least(Level::avx2); }
#endif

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
const Deinterleave& deint() {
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

template <bool Dual>
PIXELS_SSE_FN void to32ssse3(const bgr* b1, bgra* b2, unsigned char* d2,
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

#ifdef PIXELS_AVX2
// Eight pixels a step: the two 128-bit halves are loaded 12 bytes apart so that each lane's
// byte shuffle finds its four pixels.
template <bool Dual>
PIXELS_AVX2_FN void to32avx2(const bgr* b1, bgra* b2, unsigned char* d2,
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

PIXELS_SSE_FN void to16ssse3(const bgr* src, unsigned short* dst, const Matrix2 m2) {
  const Deinterleave& dm = deint();
  const __m128i f8 = _mm_set1_epi8((char)0xF8), e0 = _mm_set1_epi8((char)0xE0),
                x07 = _mm_set1_epi8(0x07), x1f = _mm_set1_epi8(0x1F);
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned short* o = dst + y * W;
    const char d0 = (char)m2[y & 1][0], d1 = (char)m2[y & 1][1];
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

PIXELS_SSE_FN void ditherssse3(const bgr* src, unsigned char* dst, const unsigned char* tab,
                               const Matrix4 m4) {
  const Deinterleave& dm = deint();
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint32_t idx[16];
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned char* o = dst + y * W;
    const unsigned char* dr = m4[y & 3];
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


void to32(const bgr* b1, bgra* b2, unsigned long l) {
#ifdef PIXELS_SSE
#ifdef PIXELS_AVX2
  if (hasavx2()) return to32avx2<false>(b1, b2, nullptr, l);
#endif
  if (hasssse3()) return to32ssse3<false>(b1, b2, nullptr, l);
#endif
  to32scalar<false>(b1, b2, nullptr, l);
}

void to32dual(const bgr* b1, bgra* b2, unsigned char* d2, unsigned long l) {
#ifdef PIXELS_SSE
#ifdef PIXELS_AVX2
  if (hasavx2()) return to32avx2<true>(b1, b2, d2, l);
#endif
  if (hasssse3()) return to32ssse3<true>(b1, b2, d2, l);
#endif
  to32scalar<true>(b1, b2, d2, l);
}

void to16(const bgr* src, unsigned short* dst, const uint8_t dither[2][2]) {
#ifdef PIXELS_SSE
  if (hasssse3()) return to16ssse3(src, dst, dither);
#endif
  to16scalar(src, dst, dither);
}

void dither(const bgr* src, unsigned char* dst, const unsigned char* tab, const uint8_t dither[4][4]) {
#ifdef PIXELS_SSE
  if (hasssse3()) return ditherssse3(src, dst, tab, dither);
#endif
  ditherscalar(src, dst, tab, dither);
}
namespace {
void reducescalar(const bgr* src, unsigned char* dst, const unsigned char* tab) {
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

#ifdef PIXELS_SSE
namespace {
PIXELS_SSE_FN inline __m128i pairsum(__m128i ta, __m128i tb, __m128i tc,
                                                          __m128i w13, __m128i w6) {
  return _mm_add_epi16(_mm_add_epi16(_mm_maddubs_epi16(ta, w13), _mm_maddubs_epi16(tb, w13)),
                       _mm_maddubs_epi16(tc, w6));
}

// 16 source pixels of each of the three rows give 8 output pixels: pmaddubsw adds the two
// pixels of a pair with their row's weight (13, 13 or 6) in one step.
PIXELS_SSE_FN void reducessse3(const bgr* src, unsigned char* dst,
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


void reduce(const bgr* src, unsigned char* dst, const unsigned char* tab) {
#ifdef PIXELS_SSE
  if (hasssse3()) return reducessse3(src, dst, tab);
#endif
  reducescalar(src, dst, tab);
}

}  // namespace pixels
