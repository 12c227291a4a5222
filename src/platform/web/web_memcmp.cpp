// The browser's C library compares memory four bytes at a time; the hand-over of frames and the
// incremental error diffusion compare whole frames row by row 60 times a second, so the web
// build takes this form instead: 64 bytes a step with WebAssembly's 128-bit vectors while they
// are equal, then the first differing byte found in the block.
#include <wasm_simd128.h>

#include <cstddef>

extern "C" int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* l = static_cast<const unsigned char*>(a);
  const unsigned char* r = static_cast<const unsigned char*>(b);
  while (n >= 64) {
    const v128_t d = wasm_v128_or(
        wasm_v128_or(wasm_v128_xor(wasm_v128_load(l), wasm_v128_load(r)),
                     wasm_v128_xor(wasm_v128_load(l + 16), wasm_v128_load(r + 16))),
        wasm_v128_or(wasm_v128_xor(wasm_v128_load(l + 32), wasm_v128_load(r + 32)),
                     wasm_v128_xor(wasm_v128_load(l + 48), wasm_v128_load(r + 48))));
    if (wasm_v128_any_true(d)) break;
    l += 64;
    r += 64;
    n -= 64;
  }
  while (n >= 16) {
    const unsigned same = unsigned(wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(l), wasm_v128_load(r))));
    if (same != 0xFFFF) {
      const int i = __builtin_ctz(~same);
      return int(l[i]) - int(r[i]);
    }
    l += 16;
    r += 16;
    n -= 16;
  }
  for (; n; --n, ++l, ++r)
    if (*l != *r) return int(*l) - int(*r);
  return 0;
}
