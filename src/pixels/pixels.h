// The pixel kernels: plain functions on arrays of pixels, each run at the level in force
// (pixels/level.h), every form of each giving the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/level.h"

namespace pixels {

// A pixel blue first, and with a fourth byte.
struct bgr {
  uint8_t b, g, r;
};
struct bgra {
  uint8_t b, g, r, a;
};
static_assert(sizeof(bgr) == 3 && sizeof(bgra) == 4, "packed pixels");

// ---- Conversions of a 640 x 480 frame (convert.cpp, dither.cpp, reduce.cpp, diffuse.cpp) ----
// The 8-bit results index a nearest-colour table of 131072 entries, (R6 << 11) | (G6 << 5) | B5.

// Copies b, g, r of l pixels; the fourth byte of each dst pixel is left unchanged. to32dual
// also writes to copy (4 l bytes) exactly the bytes dst holds afterwards.
void to32(const bgr* src, bgra* dst, unsigned long l);
void to32dual(const bgr* src, bgra* dst, unsigned char* copy, unsigned long l);
// 5-6-5 with the 2 x 2 ordered dither m, indexed [y & 1][x & 1].
void to16(const bgr* src, unsigned short* dst, const uint8_t m[2][2]);
// The 4 x 4 ordered dither m ([y & 3][x & 3]) through the table.
void dither(const bgr* src, unsigned char* dst, const unsigned char* tab, const uint8_t m[4][4]);
// The filtered reduction to 320 x 200 through the table.
void reduce(const bgr* src, unsigned char* dst, const unsigned char* tab);
// Error diffusion (7, 3, 5, 1 sixteenths) through the table to the palette pal; work receives
// the frame with the spread error. diffuse_indices gives the same dst, using work only as room.
void diffuse(const bgr* src, bgr* work, unsigned char* dst, const unsigned char* tab, const bgra* pal);
void diffuse_indices(const bgr* src, bgr* work, unsigned char* dst, const unsigned char* tab, const bgra* pal);

// ---- The nearest-colour table (nearest.cpp) ----
// For each table index the palette entry nearest to its colour (R6 * 4, G6 * 4, B5 * 8): the
// best distance kept in single precision, each a double square root, compared strictly from a
// start of 336.0 (index 0 where none passes).
void nearest_table(const bgra* pal, unsigned char* tab);

// ---- The scan-out (decode.cpp, copy.cpp) ----

// Decodes n pixels of one depth (32, 24, 16, 15, or 8 through lut, the DAC's colours widened to
// 8 bits as dac_words gives them) as a monitor shows them: out receives n 0x00RRGGBB words.
void decode_row(const uint8_t* src, int bpp, int n, const uint32_t* lut, uint32_t* out);
// The DAC's colours (R, G, B a entry) as the 256 words decode_row takes.
void dac_words(const uint8_t (*lut)[3], uint32_t* out);

// Brings n bytes of `to` up to `from` and sets bit k of d[w] where byte 64 w + k differed;
// the words of d from the last byte's on, up to `words`, are set to 0.
void copy_noting(const uint8_t* from, uint8_t* to, size_t n, uint64_t* d, size_t words);

// ---- Fitting rows to a window (fit.cpp) ----

// A target pixel: source pixels a and b, b weighing w of 256.
struct Tap {
  int a, b;
  int w;
};

// Four blended target columns from on 4 g, planned once for a fit: their source pixels all lie
// in the four words of a source row from pixel `base` on (-1: they do not), and `a` and `b` pick
// each column's two words out of those 16 bytes, weighed by `w` (w << 16 | 256 - w). The same
// for the eight words from `wide` on (-1: not within them): `words` holds the four columns' a
// and then their b as word offsets.
struct ColGroup {
  alignas(16) int8_t a[16];
  int8_t b[16];
  int32_t w[4];
  int32_t base, wide;
  uint8_t words[8];
};
// The groups of target columns [0, taps.size()) over a source row of sw pixels.
std::vector<ColGroup> plan_groups(const std::vector<Tap>& taps, int sw);

// The columns of a fit: the taps of the target columns over a source row of sw pixels, and the
// whole factor they scale by (0 when they blend), with their groups where they blend (or none).
// Source and target rows are 0x00RRGGBB words.
struct FitRow {
  const Tap* xs;
  int sw;
  int whole;
  const ColGroup* groups = nullptr;
  // True where alone() writes several rows alike faster than one at a time.
  bool together() const;
  // Target columns [x, x1) of `rows` target rows `pitch` words apart from `row` on, showing
  // source row ra alone. Sets streamed where it wrote past the cache: fence() before the target
  // is read.
  void alone(const uint32_t* ra, int x, int x1, uint32_t* row, size_t pitch, int rows, bool& streamed) const;
  // Target columns [x, x1) of a target row between source rows ra and rb, rb weighing w of 256.
  void blended(const uint32_t* ra, const uint32_t* rb, int w, int x, int x1, uint32_t* row) const;
};
void fence(bool streamed);
// n words of out: each channel of c and d (0x00RRGGBB) mixed, (c (256 - w) + d w + 128) >> 8
// (out overlapping neither); copy_row copies n words. Both set streamed where they wrote past the cache (fence() then).
void mix_rows(const uint32_t* c, const uint32_t* d, int w, int n, uint32_t* out, bool& streamed);
void copy_row(const uint32_t* from, int n, uint32_t* out, bool& streamed);

// ---- The about screen (fire.cpp, picture.cpp, clouds.cpp) ----

// One step of the fire's field of 640 x 500 heat cells (0 to 4095), in place, and its first 480
// rows through palet32 (0x00RRGGBB, 4096 entries) into screen (640 x 480 B, G, R).
void fire(uint16_t* field, uint8_t* screen, const uint32_t* palet32);
// One picture row of 256 pixels (col: B, G, R) onto the screen row o, lit from the light table
// lt (512 x 512): pixel j takes entry (fy[j] + dy, fx[j] + dx), plus j to the column unless
// flash, and is drawn only where that lies inside the table. flash: the colour scaled by the
// entry, blended by the alpha h[j]; otherwise blended by entry x h[j] / 256.
void picture_row(uint8_t* o, const uint8_t* col, const int16_t* fy, const int16_t* fx, const uint8_t* h, int dy,
                 int dx, bool flash, const uint8_t* lt);
// A cloud row of 640 intensities g over the screen row o: each byte v becomes
// (g a + v (255 - a)) >> 8 with a = min(4 g, 255), and stays where g is 0. blend[g * 256 + v]
// holds that rule (the plain form reads it; the vector form computes it).
void cloud_row(uint8_t* o, const uint8_t* g, const uint8_t* blend);

// ---- The sprite blend (blend.cpp) ----

// n bytes of d become (d m + s (255 - m)) / 256 where the weight m is below 255; d stays where
// it is 255.
void blend(unsigned char* d, const unsigned char* s, const unsigned char* m, int n);

}  // namespace pixels
