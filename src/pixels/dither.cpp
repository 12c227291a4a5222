// The 4 x 4 ordered dither of a 640 x 480 frame through the nearest-colour table.
//
// Forms: plain (tables of whole per-channel index bits) and sse (16 pixels' index bits at once).
// Exact to the per-pixel rule (the reference form is in tests/).
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/shared.h"
#include "pixels/simd.h"

namespace pixels {
using namespace shared;
namespace {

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

#ifdef PIXELS_SSE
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
#endif

}  // namespace

void dither(const bgr* src, unsigned char* dst, const unsigned char* tab, const uint8_t dither[4][4]) {
#ifdef PIXELS_SSE
  if (hasssse3()) return ditherssse3(src, dst, tab, dither);
#endif
  ditherscalar(src, dst, tab, dither);
}
}  // namespace pixels
