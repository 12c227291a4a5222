// The sprite blend: bytes of a picture blended with a sprite's by per-byte weights.
//
// Forms: one, sixteen bytes a step in the compiler's generic vectors (SSE2 on x86, NEON on arm64,
// WebAssembly SIMD in the browser; scalar code without a vector unit), the last bytes one by one.
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"

namespace pixels {
namespace {
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
}  // namespace

// 16 bytes at a time in 16-bit lanes.
void blend(unsigned char* d, const unsigned char* s, const unsigned char* m, int n) {
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    u8x16 d8, s8, m8;
    std::memcpy(&d8, d + k, 16);
    std::memcpy(&s8, s + k, 16);
    std::memcpy(&m8, m + k, 16);
    const u16x16 D = __builtin_convertvector(d8, u16x16), S = __builtin_convertvector(s8, u16x16),
                 M = __builtin_convertvector(m8, u16x16);
    const u8x16 t = __builtin_convertvector((D * M + S * (255 - M)) >> 8, u8x16);
    const u8x16 keep = (u8x16)(m8 == 255);
    const u8x16 r = (d8 & keep) | (t & ~keep);
    std::memcpy(d + k, &r, 16);
  }
  for (; k < n; k++)
    if (m[k] != 255) d[k] = static_cast<unsigned char>((d[k] * m[k] + s[k] * (255 - m[k])) / 256);
}


}  // namespace pixels
