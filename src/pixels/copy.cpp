// The hand-over's changed-block copy: a row of video memory brought up to date in one pass, each
// vector compared and then stored, noting which bytes differed.
//
// Forms: plain (byte by byte), sse (16 bytes a step), avx2 (32 bytes a step).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {

#ifdef PIXELS_AVX2
PIXELS_AVX2_FN size_t copy_avx2(const uint8_t* from, uint8_t* to, size_t n, uint64_t* d) {
  size_t at = 0;
  for (; at + 64 <= n; at += 64) {
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + 32));
    const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + at));
    const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + at + 32));
    const uint64_t equal = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s0, t0)))) |
                           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s1, t1)))) << 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), s0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + 32), s1);
    d[at / 64] = ~equal;
  }
  return at;
}
#endif

}  // namespace

void copy_noting(const uint8_t* from, uint8_t* to, size_t n, uint64_t* d, size_t words) {
  size_t at = 0;
#ifdef PIXELS_AVX2
  if (at_least(Level::avx2)) at = copy_avx2(from, to, n, d);
#endif
#ifdef PIXELS_SSE
  if (at_least(Level::sse))
    for (; at + 64 <= n; at += 64) {
      uint64_t equal = 0;
      for (size_t v = 0; v < 64; v += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + v));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + at + v));
        equal |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(s, t)))) << v;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + v), s);
      }
      d[at / 64] = ~equal;
    }
#endif
  for (; at < n; at += 64) {
    const size_t m = std::min<size_t>(64, n - at);
    uint64_t w = 0;
    for (size_t k = 0; k < m; ++k) w |= uint64_t(from[at + k] != to[at + k]) << k;
    std::memcpy(to + at, from + at, m);
    d[at / 64] = w;
  }
  for (size_t w = (n + 63) / 64; w < words; ++w) d[w] = 0;
}


}  // namespace pixels
