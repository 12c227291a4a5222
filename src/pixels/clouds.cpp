// The about screen's clouds: a row of 640 cloud intensities g blended over a screen row, with g
// as the colour and min(4 g, 255) as the weight; where g is 0 the screen stays.
//
// Forms: plain (one table look-up a byte) and sse (sixteen pixels a step).
#include <cstdint>

#include "pixels/blend16.h"
#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {

#ifdef PIXELS_SSE
PIXELS_SSE_FN void cloudrow_sse(unsigned char* o, const unsigned char* g) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const __m128i sp[3] = {s0, s1, s2};
  for (int x = 0; x < 640; x += 16, o += 48) {
    const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i G2 = _mm_adds_epu8(G, G), A = _mm_adds_epu8(G2, G2);
    const __m128i K = _mm_cmpeq_epi8(G, _mm_setzero_si128());
    if (_mm_movemask_epi8(K) == 0xFFFF) continue;  // clear sky: nothing to blend
    for (int v = 0; v < 3; v++) {
      __m128i* at = reinterpret_cast<__m128i*>(o + 16 * v);
      _mm_storeu_si128(at, blend16<false>(_mm_loadu_si128(at), _mm_shuffle_epi8(G, sp[v]),
                                          _mm_shuffle_epi8(A, sp[v]), A, _mm_shuffle_epi8(K, sp[v])));
    }
  }
}
#endif

}  // namespace

void cloud_row(uint8_t* o, const uint8_t* g, const uint8_t* blend) {
#ifdef PIXELS_SSE
  if (at_least(Level::sse)) return cloudrow_sse(o, g);
#endif
  for (int x = 0; x < 640; x++, o += 3) {
    if (g[x] == 0) continue;
    const uint8_t* t = blend + g[x] * 256;
    o[0] = t[o[0]];
    o[1] = t[o[1]];
    o[2] = t[o[2]];
  }
}

}  // namespace pixels
