// The pixel kernels' vector instruction sets, for the library's own files only: which forms this
// build compiles, and the attribute each form's functions carry.
#pragma once

#include "pixels/level.h"

// On x86 each form names its instruction set (the dispatcher picks by level()); in WebAssembly
// the compiler maps the 128-bit forms' SSE intrinsics onto its SIMD operations, and on arm64
// SIMDe maps them onto NEON, so one 128-bit form serves all three.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PIXELS_SSE 1
#define PIXELS_AVX2 1
#define PIXELS_SSE_FN __attribute__((target("ssse3")))
#define PIXELS_AVX2_FN __attribute__((target("avx2")))
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#include <tmmintrin.h>
#define PIXELS_SSE 1
#define PIXELS_SSE_FN
#elif defined(__aarch64__) && __has_include(<simde/x86/ssse3.h>)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/ssse3.h>
#define PIXELS_SSE 1
#define PIXELS_SSE_FN
#endif

namespace pixels {
inline bool at_least(Level l) { return level() >= l; }
}  // namespace pixels
