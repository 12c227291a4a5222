// Reference forms of the conversions and the nearest-colour table: one pixel, one entry at a time.
#include "literal.h"

#include <cmath>
#include <cstring>

#include "video/gengcpp.h"

namespace {
constexpr int W = 640, H = 480;
}

void convert24to32_literal(const _BGR* b1, _BGRA* b2, unsigned long l) {
  for (unsigned long i = 0; i < l; i++) {
    b2[i].b = b1[i].b;
    b2[i].g = b1[i].g;
    b2[i].r = b1[i].r;
  }
}

void convert24to16_literal(const _BGR* src, unsigned short* dst) {
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const _BGR& p = src[y * W + x];
      short d = DITHE22[y & 1][x & 1];
      unsigned r5 = VALIDBYTEi(p.r - d) >> 3;
      unsigned g6 = VALIDBYTEi(p.g - d) >> 2;
      unsigned b5 = VALIDBYTEi(p.b - d) >> 3;
      dst[y * W + x] = (unsigned short)((r5 << 11) | (g6 << 5) | b5);
    }
}

void convertdither_literal(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const _BGR& p = src[y * W + x];
      short d = DITHE44[y & 3][x & 3];
      unsigned r6 = VALIDBYTEi(p.r - d + 7) >> 2;
      unsigned g6 = VALIDBYTEi(p.g - d + 7) >> 2;
      unsigned b5 = VALIDBYTEi(p.b - d + 8) >> 3;
      dst[y * W + x] = tab[(r6 << 11) | (g6 << 5) | b5];
    }
}

void convertdiffuse_literal(const _BGR* src, _BGR* work, unsigned char* dst,
                            const unsigned char* tab, const _BGRA* pal) {
  std::memcpy(work, src, W * H * 3);
  auto spread = [&](int x, int y, int c, int share) {
    unsigned char* ch = &work[y * W + x].b + c;
    *ch = VALIDBYTEi((short)(*ch + share));
  };
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      _BGR& p = work[y * W + x];
      unsigned char i = tab[((p.r >> 2) << 11) | ((p.g >> 2) << 5) | (p.b >> 3)];
      dst[y * W + x] = i;
      const unsigned char cur[3] = {p.b, p.g, p.r};
      const unsigned char ent[3] = {pal[i].b, pal[i].g, pal[i].r};
      for (int c = 0; c < 3; c++) {
        int e = cur[c] - ent[c];
        if (x < W - 1) spread(x + 1, y, c, (7 * e) >> 4);
        if (x > 0 && y < H - 1) spread(x - 1, y + 1, c, (5 * e) >> 4);
        if (y < H - 1) spread(x, y + 1, c, (3 * e) >> 4);
        if (x < W - 1 && y < H - 1) spread(x + 1, y + 1, c, e >> 4);
      }
    }
}

void convertreduce_literal(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  for (int y = 0; y < 200; y++) {
    int sy = (12 * y) / 5;
    for (int x = 0; x < 320; x++) {
      int s[3];
      for (int c = 0; c < 3; c++) {
        auto px = [&](int row, int col) { return (int)(&src[row * W + col].b)[c]; };
        int top = px(sy, 2 * x) + px(sy, 2 * x + 1) + px(sy + 1, 2 * x) + px(sy + 1, 2 * x + 1);
        int low = px(sy + 2, 2 * x) + px(sy + 2, 2 * x + 1);
        s[c] = 13 * top + 6 * low;
      }
      unsigned r6 = s[2] >> 8, g6 = s[1] >> 8, b5 = s[0] >> 9;
      dst[y * 320 + x] = tab[(r6 << 11) | (g6 << 5) | b5];
    }
  }
}

void buildnearesttab_literal(const _BGRA* pal, unsigned char* tab) {
  for (int r6 = 0; r6 < 64; r6++)
    for (int g6 = 0; g6 < 64; g6++)
      for (int b5 = 0; b5 < 32; b5++) {
        int R = r6 * 4, G = g6 * 4, B = b5 * 8;
        float best = 336.0f;
        unsigned char besti = 0;
        for (int k = 0; k < 256; k++) {
          double dr = R - pal[k].r, dg = G - pal[k].g, db = B - pal[k].b;
          double d = std::sqrt(dr * dr + dg * dg + db * db);
          if (d < best) {
            best = (float)d;
            besti = (unsigned char)k;
          }
        }
        tab[(r6 << 11) | (g6 << 5) | b5] = besti;
      }
}
