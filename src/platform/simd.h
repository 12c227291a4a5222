// The platform's pixel loops use the pixel kernels' levels and instruction-set macros.
#pragma once

#include "pixels/simd.h"

#ifdef PIXELS_SSE
#define VPC_SSE 1
#define VPC_SSSE3_FN PIXELS_SSE_FN
#endif
#ifdef PIXELS_AVX2
#define VPC_AVX2 1
#define VPC_AVX2_FN PIXELS_AVX2_FN
#define VPC_AVX512 1
#define VPC_AVX512_FN PIXELS_AVX512_FN
#endif

namespace vpc::detail {
inline bool have_ssse3() { return pixels::at_least(pixels::Level::sse); }
inline bool have_avx2() { return pixels::at_least(pixels::Level::avx2); }
inline bool have_avx512() { return pixels::at_least(pixels::Level::avx512); }
inline bool plain_level() { return pixels::level() == pixels::Level::plain; }
}  // namespace vpc::detail
