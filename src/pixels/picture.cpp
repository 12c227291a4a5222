// The about screen's lit picture: one row of 256 pixels blended onto the screen by the light
// table, from the per-pixel terms of the picture (light-table row and column, alpha, colour).
//
// Forms: plain (pixel by pixel) and sse (eight light entries, then sixteen pixels, a step).
#include <cstdint>

#include "pixels/blend16.h"
#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {

void picture_plain(uint8_t* o, const uint8_t* col, const int16_t* fy, const int16_t* fx, const uint8_t* h, int dy,
                   int dx, bool flash, const uint8_t* lt) {
  for (int j = 0; j < 256; j++, o += 3, col += 3) {
    const int ny = fy[j] + dy, nc = fx[j] + dx + (flash ? 0 : j);
    if ((ny | nc) & ~511) continue;
    const int L = lt[ny * 512 + nc];
    if (flash) {
      const int a = h[j];
      for (int c = 0; c < 3; c++) o[c] = uint8_t((((col[c] * L) >> 8) * a + o[c] * (255 - a)) >> 8);
    } else {
      const int w = (L * h[j]) >> 8;
      for (int c = 0; c < 3; c++) o[c] = uint8_t((col[c] * w + o[c] * (255 - w)) >> 8);
    }
  }
}

#ifdef PIXELS_SSE
// One picture row onto the screen: w (weights or light), h (alpha, flash only) and keep (0xFF
// where the pixel is not drawn) per pixel, spread over the pixel's three bytes.
template <bool FLASH>
PIXELS_SSE_FN void picture_row(unsigned char* o, const unsigned char* col, const unsigned char* w,
                          const unsigned char* h, const unsigned char* keep) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  for (int j = 0; j < 256; j += 16, o += 48, col += 48) {
    const __m128i W = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + j));
    const __m128i K = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + j));
    const __m128i H = FLASH ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j)) : W;
    const __m128i sp[3] = {s0, s1, s2};
    for (int v = 0; v < 3; v++) {
      __m128i* at = reinterpret_cast<__m128i*>(o + 16 * v);
      const __m128i D = _mm_loadu_si128(at);
      const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 16 * v));
      _mm_storeu_si128(at, blend16<FLASH>(D, P, _mm_shuffle_epi8(W, sp[v]),
                                          _mm_shuffle_epi8(H, sp[v]), _mm_shuffle_epi8(K, sp[v])));
    }
  }
}
// Per pixel of a picture row: the light-table entry at row fy + dy, column fx + dx (+ the
// pixel's column, and times its alpha h, for a meteor), and keep set where that lies outside
// the table; eight pixels a step, the entries read one by one.
template <bool FLASH>
PIXELS_SSE_FN void light_row(const int16_t* fy, const int16_t* fx, const unsigned char* h, int dy, int dx,
                        const unsigned char* lt, unsigned char* w, unsigned char* keep) {
  const __m128i z = _mm_setzero_si128(), outside = _mm_set1_epi16(-512);
  const __m128i DY = _mm_set1_epi16((short)dy), iota = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  alignas(16) int32_t at[8];
  for (int j = 0; j < 256; j += 8) {
    __m128i ny = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fy + j)), DY);
    __m128i nc = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fx + j)),
                               FLASH ? _mm_set1_epi16((short)dx) : _mm_add_epi16(_mm_set1_epi16((short)(dx + j)), iota));
    const __m128i in = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(ny, nc), outside), z);
    ny = _mm_and_si128(ny, in);
    nc = _mm_and_si128(nc, in);
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(ny, z), 9), _mm_unpacklo_epi16(nc, z)));
    _mm_store_si128(reinterpret_cast<__m128i*>(at + 4),
                    _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(ny, z), 9), _mm_unpackhi_epi16(nc, z)));
    __m128i L = _mm_cvtsi32_si128(lt[at[0]]);
    L = _mm_insert_epi16(L, lt[at[1]], 1);
    L = _mm_insert_epi16(L, lt[at[2]], 2);
    L = _mm_insert_epi16(L, lt[at[3]], 3);
    L = _mm_insert_epi16(L, lt[at[4]], 4);
    L = _mm_insert_epi16(L, lt[at[5]], 5);
    L = _mm_insert_epi16(L, lt[at[6]], 6);
    L = _mm_insert_epi16(L, lt[at[7]], 7);
    if (!FLASH)
      L = _mm_srli_epi16(_mm_mullo_epi16(L, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(h + j)), z)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w + j), _mm_packus_epi16(L, L));
    const __m128i out = _mm_xor_si128(in, _mm_set1_epi16(-1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(keep + j), _mm_packs_epi16(out, out));
  }
}

#endif

}  // namespace

void picture_row(uint8_t* o, const uint8_t* col, const int16_t* fy, const int16_t* fx, const uint8_t* h, int dy,
                 int dx, bool flash, const uint8_t* lt) {
#ifdef PIXELS_SSE
  if (at_least(Level::sse)) {
    alignas(16) unsigned char w[256], keep[256];
    if (flash) {
      light_row<true>(fy, fx, nullptr, dy, dx, lt, w, keep);
      picture_row<true>(o, col, w, h, keep);
    } else {
      light_row<false>(fy, fx, h, dy, dx, lt, w, keep);
      picture_row<false>(o, col, w, nullptr, keep);
    }
    return;
  }
#endif
  picture_plain(o, col, fy, fx, h, dy, dx, flash, lt);
}

}  // namespace pixels
