// The filtered reduction of a 640 x 480 frame to 320 x 200 through the nearest-colour table.
//
// Forms: plain (column sums of the three source rows, then pairs) and sse (pmaddubsw weighs and
// adds a pair of pixels in one step). Exact to the per-pixel rule (the reference is in tests/).
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/shared.h"
#include "pixels/simd.h"

namespace pixels {
using namespace shared;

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
