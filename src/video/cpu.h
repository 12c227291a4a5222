// The conversions' instruction sets: the pixel kernels' levels and macros.
#pragma once

#include "pixels/simd.h"

#ifdef PIXELS_SSE
#define VIDEO_SSE 1
#define SSSE3_FN PIXELS_SSE_FN
#endif
#ifdef PIXELS_AVX2
#define VIDEO_AVX2 1
#define AVX2_FN PIXELS_AVX2_FN
#endif
