// The blend of 16 screen bytes with a picture's that the about screen's picture and clouds share.
#pragma once

#include "pixels/simd.h"

#ifdef PIXELS_SSE
namespace pixels {
// 16 screen bytes blended with the picture's: by the weights W (meteor light), or by the alpha
// H after the colour is scaled by the light L (flash); where K is set the screen stays.
template <bool FLASH>
PIXELS_SSE_FN inline __m128i blend16(__m128i D, __m128i P, __m128i W, __m128i H, __m128i K) {
  const __m128i z = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  __m128i t[2];
  for (int half = 0; half < 2; half++) {
    const __m128i d = half ? _mm_unpackhi_epi8(D, z) : _mm_unpacklo_epi8(D, z);
    __m128i p = half ? _mm_unpackhi_epi8(P, z) : _mm_unpacklo_epi8(P, z);
    __m128i w = half ? _mm_unpackhi_epi8(W, z) : _mm_unpacklo_epi8(W, z);
    if (FLASH) {
      p = _mm_srli_epi16(_mm_mullo_epi16(p, w), 8);
      w = half ? _mm_unpackhi_epi8(H, z) : _mm_unpacklo_epi8(H, z);
    }
    t[half] = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(p, w), _mm_mullo_epi16(d, _mm_sub_epi16(c255, w))), 8);
  }
  const __m128i r = _mm_packus_epi16(t[0], t[1]);
  return _mm_or_si128(_mm_and_si128(K, D), _mm_andnot_si128(K, r));
}

}  // namespace pixels
#endif
