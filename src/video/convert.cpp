// The per-pixel conversions of presentation: 24 to 32 bits, dithers, error diffusion, reduction.
//
// Each is exact to the per-pixel rule (the reference forms are in literal.cpp); the speed comes
// from tables of whole per-channel results and from keeping the diffused error in registers.
#include <cstring>

#include "video/gengcpp.h"

const unsigned char DITHE22[2][2] = {{3, 1}, {0, 2}};
const unsigned char DITHE44[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

namespace {
constexpr int W = 640, H = 480;

// Clamp to 0..255 without branches: the diffused error hits both ends all the time.
inline int clampbyte(int v) {
  v &= ~(v >> 31);
  int t = 255 - v;
  t &= ~(t >> 31);
  return 255 - t;
}

// Per dither value and channel byte, the finished bits of the nearest-colour index (mode 5) or
// of the 5-6-5 pixel (mode 3).
struct DitherTables {
  unsigned int r[16][256], g[16][256], b[16][256];     // mode 5: R6 << 11, G6 << 5, B5
  unsigned short r16[4][256], g16[4][256], b16[4][256];  // mode 3
  DitherTables() {
    for (int d = 0; d < 16; d++)
      for (int v = 0; v < 256; v++) {
        r[d][v] = (unsigned)(clampbyte(v - d + 7) >> 2) << 11;
        g[d][v] = (unsigned)(clampbyte(v - d + 7) >> 2) << 5;
        b[d][v] = (unsigned)(clampbyte(v - d + 8) >> 3);
      }
    for (int d = 0; d < 4; d++)
      for (int v = 0; v < 256; v++) {
        r16[d][v] = (unsigned short)((clampbyte(v - d) >> 3) << 11);
        g16[d][v] = (unsigned short)((clampbyte(v - d) >> 2) << 5);
        b16[d][v] = (unsigned short)(clampbyte(v - d) >> 3);
      }
  }
};
const DitherTables& tables() {
  static const DitherTables t;
  return t;
}
}  // namespace

unsigned char VALIDBYTEi(short x) {
  if (x > 255) return 255;
  if (x < 0) return 0;
  return (unsigned char)x;
}

void convert24to32(_BGR* b1, _BGRA* b2, unsigned long l) {
  if (l == 0) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(b1);
  unsigned char* d = reinterpret_cast<unsigned char*>(b2);
  // Four-byte loads read one byte past the pixel, so the last pixel goes byte by byte.
  for (unsigned long i = 0; i + 1 < l; i++) {
    uint32_t v, old;
    std::memcpy(&v, s + 3 * i, 4);
    std::memcpy(&old, d + 4 * i, 4);
    v = (v & 0x00FFFFFFu) | (old & 0xFF000000u);
    std::memcpy(d + 4 * i, &v, 4);
  }
  b2[l - 1].b = b1[l - 1].b;
  b2[l - 1].g = b1[l - 1].g;
  b2[l - 1].r = b1[l - 1].r;
}

void convert24to16(const _BGR* src, unsigned short* dst) {
  const DitherTables& t = tables();
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned short* o = dst + y * W;
    const int d0 = DITHE22[y & 1][0], d1 = DITHE22[y & 1][1];
    const unsigned short *r0 = t.r16[d0], *g0 = t.g16[d0], *b0 = t.b16[d0];
    const unsigned short *r1 = t.r16[d1], *g1 = t.g16[d1], *b1 = t.b16[d1];
    for (int x = 0; x < W; x += 2, s += 6) {
      o[x] = (unsigned short)(r0[s[2]] | g0[s[1]] | b0[s[0]]);
      o[x + 1] = (unsigned short)(r1[s[5]] | g1[s[4]] | b1[s[3]]);
    }
  }
}

void convertdither(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  const DitherTables& t = tables();
  for (int y = 0; y < H; y++) {
    const unsigned char* s = &src[y * W].b;
    unsigned char* o = dst + y * W;
    const unsigned char* dr = DITHE44[y & 3];
    for (int x = 0; x < W; x += 4, s += 12) {
      for (int k = 0; k < 4; k++) {
        const int d = dr[k];
        o[x + k] = tab[t.r[d][s[3 * k + 2]] | t.g[d][s[3 * k + 1]] | t.b[d][s[3 * k]]];
      }
    }
  }
}

namespace {
// Error diffusion, one row's state. cur is the row being converted (its values already carry
// the error from above), nxt the row below (null on the last row). The pixel being converted
// and the two pixels of nxt that still receive error live in registers:
//   c: cur pixel x;  l: nxt pixel x - 1 (still to get the lower-left share from x);
//   m: nxt pixel x (has the lower-right share from x - 1).
struct DiffRow {
  unsigned char* cur;
  unsigned char* nxt;
  unsigned char* out;
  int c0, c1, c2, l0, l1, l2, m0, m1, m2;

  void start(unsigned char* row, unsigned char* below, unsigned char* o) {
    cur = row;
    nxt = below;
    out = o;
    c0 = c1 = c2 = 0;  // read at x = 0, once the row above has finished that pixel
    l0 = l1 = l2 = 0;
    m0 = m1 = m2 = 0;
    if (nxt) {
      m0 = nxt[0];
      m1 = nxt[1];
      m2 = nxt[2];
    }
  }

  __attribute__((always_inline)) inline void step(int x, const unsigned char* tab,
                                                 const _BGRA* pal) {
    if (x == 0) {
      c0 = cur[0];
      c1 = cur[1];
      c2 = cur[2];
    }
    const unsigned char i = tab[((c2 >> 2) << 11) | ((c1 >> 2) << 5) | (c0 >> 3)];
    out[x] = i;
    const _BGRA p = pal[i];
    const int e0 = c0 - p.b, e1 = c1 - p.g, e2 = c2 - p.r;
    cur[3 * x] = (unsigned char)c0;
    cur[3 * x + 1] = (unsigned char)c1;
    cur[3 * x + 2] = (unsigned char)c2;
    const bool right = x < W - 1;
    if (right) {
      c0 = clampbyte(cur[3 * x + 3] + ((7 * e0) >> 4));
      c1 = clampbyte(cur[3 * x + 4] + ((7 * e1) >> 4));
      c2 = clampbyte(cur[3 * x + 5] + ((7 * e2) >> 4));
    }
    if (nxt) {
      if (x > 0) {
        l0 = clampbyte(l0 + ((5 * e0) >> 4));
        l1 = clampbyte(l1 + ((5 * e1) >> 4));
        l2 = clampbyte(l2 + ((5 * e2) >> 4));
        nxt[3 * x - 3] = (unsigned char)l0;
        nxt[3 * x - 2] = (unsigned char)l1;
        nxt[3 * x - 1] = (unsigned char)l2;
      }
      l0 = clampbyte(m0 + ((3 * e0) >> 4));
      l1 = clampbyte(m1 + ((3 * e1) >> 4));
      l2 = clampbyte(m2 + ((3 * e2) >> 4));
      if (right) {
        m0 = clampbyte(nxt[3 * x + 3] + (e0 >> 4));
        m1 = clampbyte(nxt[3 * x + 4] + (e1 >> 4));
        m2 = clampbyte(nxt[3 * x + 5] + (e2 >> 4));
      } else {
        nxt[3 * W - 3] = (unsigned char)l0;
        nxt[3 * W - 2] = (unsigned char)l1;
        nxt[3 * W - 1] = (unsigned char)l2;
      }
    }
  }
};

// Rows converted together, each LAG pixels behind the one above: pixel (x, y + 1) is final
// once (x + 1, y) has been converted, so the rows' dependency chains (table, palette, error,
// next index) overlap instead of running one after the other.
constexpr int BAND = 8;
constexpr int LAG = 2;
}  // namespace

void convertdiffuse(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                    const _BGRA* pal) {
  std::memcpy(work, src, (size_t)W * H * 3);
  unsigned char* w = &work[0].b;
  DiffRow rows[BAND];
  for (int y0 = 0; y0 < H; y0 += BAND) {
    const int n = H - y0 < BAND ? H - y0 : BAND;
    for (int j = 0; j < n; j++) {
      const int y = y0 + j;
      rows[j].start(w + 3 * W * y, y + 1 < H ? w + 3 * W * (y + 1) : nullptr, dst + W * y);
    }
    const int steps = W + LAG * (n - 1);
    // Filling the band: only the upper rows have started.
    int t = 0;
    for (; t < LAG * (n - 1) && t < steps; t++)
      for (int j = 0; j < n; j++) {
        const int x = t - LAG * j;
        if (x >= 0 && x < W) rows[j].step(x, tab, pal);
      }
    if (n == BAND) {
      // Every row of the band is inside the frame.
      for (; t < W; t++)
        for (int j = 0; j < BAND; j++) rows[j].step(t - LAG * j, tab, pal);
    }
    for (; t < steps; t++)
      for (int j = 0; j < n; j++) {
        const int x = t - LAG * j;
        if (x >= 0 && x < W) rows[j].step(x, tab, pal);
      }
  }
}

void convertreduce(const _BGR* src, unsigned char* dst, const unsigned char* tab) {
  unsigned short col[3 * W];  // 13 x (rows sy, sy + 1) + 6 x row sy + 2, per channel byte
  for (int y = 0; y < 200; y++) {
    const int sy = (12 * y) / 5;
    const unsigned char* a = &src[sy * W].b;
    const unsigned char* b = a + 3 * W;
    const unsigned char* c = b + 3 * W;
    for (int k = 0; k < 3 * W; k++)
      col[k] = (unsigned short)(13 * (a[k] + b[k]) + 6 * c[k]);
    unsigned char* o = dst + 320 * y;
    for (int x = 0; x < 320; x++) {
      const unsigned short* p = col + 6 * x;
      const unsigned sb = p[0] + p[3], sg = p[1] + p[4], sr = p[2] + p[5];
      o[x] = tab[((sr >> 8) << 11) | ((sg >> 8) << 5) | (sb >> 9)];
    }
  }
}
