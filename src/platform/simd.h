// The vector forms of the platform's pixel loops: SSSE3 on x86 (chosen at run time), and the
// same intrinsics as WebAssembly SIMD in the web build. Each has a plain form beside it that
// gives the same bytes.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VPC_SSE 1
#define VPC_SSSE3_FN __attribute__((target("ssse3")))
#define VPC_AVX2 1
#define VPC_AVX2_FN __attribute__((target("avx2")))
#define VPC_AVX512 1
#define VPC_AVX512_FN __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#include <tmmintrin.h>
#define VPC_SSE 1
#define VPC_SSSE3_FN
#endif

namespace vpc::detail {

// Set by tests to run the plain forms where the vector forms would run, to compare the two.
extern bool plain_forms;
// Set by tests to hold the choice below AVX-512, so that the narrower forms are compared too.
extern bool below_avx512;

// True where the SSSE3 forms may run.
inline bool have_ssse3() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes && !plain_forms;
#elif defined(VPC_SSE)
  return !plain_forms;
#else
  return false;
#endif
}

// True where the AVX2 forms may run.
inline bool have_avx2() {
#ifdef VPC_AVX2
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes && !plain_forms;
#else
  return false;
#endif
}

// True where the AVX-512 forms (with byte permutes) may run.
inline bool have_avx512() {
#ifdef VPC_AVX512
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
  }();
  return yes && !plain_forms && !below_avx512;
#else
  return false;
#endif
}

}  // namespace vpc::detail
