// Which instruction sets the conversions use: set from the processor, lowered by tests.
#pragma once

// 0: portable C++ only; 1: also SSE2 and SSSE3; 2: also AVX2. Starts at the highest level the
// processor has; a test may lower it to check each form against the reference.
extern int video_isa;

// The vector forms' instruction sets: on x86 each function names its own (the caller chooses by
// video_isa); in WebAssembly the compiler maps the SSE forms' intrinsics onto its 128-bit
// operations, so the web build runs the same vector code (there is no 256-bit form).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIDEO_SSE 1
#define VIDEO_AVX2 1
#define SSSE3_FN __attribute__((target("ssse3")))
#define AVX2_FN __attribute__((target("avx2")))
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#include <tmmintrin.h>
#define VIDEO_SSE 1
#define SSSE3_FN
#endif
