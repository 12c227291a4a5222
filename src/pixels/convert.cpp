// The conversions of a 640 x 480 frame to the direct-colour modes: 24 to 32 bits, and 24 to 16
// bits (5-6-5) with the 2 x 2 ordered dither.
//
// Forms: to32 plain, sse, avx2; to16 plain (tables of whole per-channel results), sse (16 pixels'
// channels at once). Each is exact to the per-pixel rule (the reference forms are in tests/).
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/shared.h"
#include "pixels/simd.h"

namespace pixels {
using namespace shared;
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


#ifdef PIXELS_SSE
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

#endif

}  // namespace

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

}  // namespace pixels
