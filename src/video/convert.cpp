// The conversions of presentation, over the pixel kernels: 24 to 32 bits, dithers, error
// diffusion, reduction.
#include "pixels/pixels.h"
#include "video/gengcpp.h"

const unsigned char DITHE22[2][2] = {{3, 1}, {0, 2}};
const unsigned char DITHE44[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

unsigned char VALIDBYTEi(short x) {
  if (x > 255) return 255;
  if (x < 0) return 0;
  return (unsigned char)x;
}

namespace {
const pixels::bgr* px(const _BGR* p) { return reinterpret_cast<const pixels::bgr*>(p); }
pixels::bgr* px(_BGR* p) { return reinterpret_cast<pixels::bgr*>(p); }
const pixels::bgra* px(const _BGRA* p) { return reinterpret_cast<const pixels::bgra*>(p); }
pixels::bgra* px(_BGRA* p) { return reinterpret_cast<pixels::bgra*>(p); }
}  // namespace

void convert24to32(_BGR* b1, _BGRA* b2, unsigned long l) { pixels::to32(px(b1), px(b2), l); }

void convert24to32dual(const _BGR* b1, _BGRA* b2, unsigned char* d2, unsigned long l) {
  pixels::to32dual(px(b1), px(b2), d2, l);
}

void convert24to16(const _BGR* src, unsigned short* dst) { pixels::to16(px(src), dst, DITHE22); }

void convertdither(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  pixels::dither(px(src), dst, tab, DITHE44);
}

void convertdiffuse(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                    const _BGRA* pal) {
  pixels::diffuse(px(src), px(work), dst, tab, px(pal));
}

void convertdiffuse_indices(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                            const _BGRA* pal) {
  pixels::diffuse_indices(px(src), px(work), dst, tab, px(pal));
}

void convertreduce(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  pixels::reduce(px(src), dst, tab);
}
