// The generator's BMP writers in every depth and encoding, read back by the game's readers and
// by ImageMagick, which must agree pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bmpwrite.h"
#include "media/bmp.h"
#include "scratch.h"

namespace fs = std::filesystem;
using ag::Bytes;
using ag::Entry;

namespace {

// The expected answer for one case. encode fills it along with the file, and the tests compare
// what the readers return against it.
struct Pixels {
  std::vector<uint8_t> idx;  // index maps; empty for 24-bit
  std::vector<_BGR> rgb;     // true colour as the pictures should read
  int w, h;
};

// Reads the bytes through the game's stream readers.
_BGR* read_bgr(const Bytes& b, int* w, int* h) {
  // fmemopen lets the FILE-based reader take bytes from memory. The stream is opened for reading
  // only, so casting away const writes nothing. The caller frees the returned pixels.
  FILE* f = fmemopen(const_cast<uint8_t*>(b.data()), b.size(), "rb");
  _BGR* p = freadBMP(f, w, h);
  std::fclose(f);
  return p;
}
// Like read_bgr, but returns the raw colour indices, so it serves only files with a colour table.
unsigned char* read_idx(const Bytes& b, int* w, int* h) {
  FILE* f = fmemopen(const_cast<uint8_t*>(b.data()), b.size(), "rb");
  unsigned char* p = freadBMP8(f, w, h);
  std::fclose(f);
  return p;
}

// Index content with long runs, short runs and noise, so that every encoder path is taken.
std::vector<uint8_t> pattern(int w, int h, int levels, unsigned seed) {
  std::vector<uint8_t> v((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps, which makes this a cheap repeatable hash; the noise band takes
      // its top byte, where the multiplication mixes best.
      unsigned s = (unsigned)(x * 7919 + y * 104729) ^ seed;
      s = s * 2654435761u;
      // Segments of five pixels cycle through four kinds of content, shifted by one each row. In
      // row 0, x 0 to 4 is a constant 1, 5 to 9 noise, 10 to 14 pairs of equal pixels, and 15 to
      // 19 a value fixed for the row. The modulo keeps every index below levels.
      int band = (x / 5 + y) % 4;
      v[y * w + x] = (uint8_t)(band == 0 ? 1 % levels : band == 1 ? (s >> 24) % levels : band == 2 ? (x / 2) % levels : (y * 3) % levels);
    }
  return v;
}

// The multiplier is odd, so the low byte differs for every i below 256, and the XOR with the seed
// keeps it so. With no two entries alike, a wrong index always shows as a wrong colour.
template <size_t N>
std::array<Entry, N> table(unsigned seed) {
  std::array<Entry, N> t{};
  for (size_t i = 0; i < N; ++i) {
    unsigned s = (unsigned)(i * 2654435761u) ^ seed;
    t[i] = {(uint8_t)s, (uint8_t)(s >> 8), (uint8_t)(s >> 16), 0};
  }
  return t;
}

// The rle flag matters only at 8 and 4 bits; encode ignores it for the other depths.
struct Case {
  const char* name;
  int bits;
  bool rle;
  int w, h;
};

// Bitmap rows are padded to four bytes, and the widths exercise that: 5 pixels at 24 bits take 15
// bytes plus 1, 6 pixels at 4 bits take 3 plus 1, and 33 pixels at 1 bit take 5 plus 3. An odd
// width at 4 bits also leaves half a byte unused.
const Case CASES[] = {
    {"24 width 1", 24, false, 1, 3},   {"24 width 5", 24, false, 5, 4},   {"24 wide", 24, false, 131, 7},
    {"8 raw odd", 8, false, 13, 5},    {"8 rle odd", 8, true, 13, 5},     {"8 rle wide", 8, true, 300, 9},
    {"8 rle 1 px", 8, true, 1, 1},     {"4 raw odd", 4, false, 7, 6},     {"4 raw even", 4, false, 6, 6},
    {"4 rle odd", 4, true, 9, 6},      {"4 rle wide", 4, true, 301, 5},   {"4 rle 1 px", 4, true, 1, 2},
    {"1 width 9", 1, false, 9, 3},     {"1 width 33", 1, false, 33, 4},
};

Bytes encode(const Case& c, Pixels& px) {
  px.w = c.w;
  px.h = c.h;
  px.rgb.assign((size_t)c.w * c.h, _BGR{});
  if (c.bits == 24) {
    ag::Image img(c.w, c.h);
    for (int i = 0; i < c.w * c.h; ++i) {
      // The casts wrap modulo 256, so the channels run at different rates: pixel 7 has red 259 -
      // 256 = 3, green 82 and blue 234.
      uint8_t r = (uint8_t)(i * 37), g = (uint8_t)(i * 11 + 5), b = (uint8_t)(255 - i * 3);
      // The image holds floats from 0 to 1, so the writer has to turn each n / 255 back into
      // exactly n.
      img.px[i] = {r / 255.f, g / 255.f, b / 255.f};
      px.rgb[i] = {b, g, r};
    }
    return ag::bmp24(img);
  }
  int levels = c.bits == 8 ? 256 : (c.bits == 4 ? 16 : 2);
  px.idx = pattern(c.w, c.h, levels, (unsigned)(c.w * 31 + c.h));
  if (c.bits == 8) {
    auto t = table<256>(3);
    for (size_t i = 0; i < px.idx.size(); ++i) px.rgb[i] = {t[px.idx[i]].b, t[px.idx[i]].g, t[px.idx[i]].r};
    return ag::bmp8(c.w, c.h, px.idx, t, c.rle);
  }
  if (c.bits == 4) {
    auto t = table<16>(4);
    for (size_t i = 0; i < px.idx.size(); ++i) px.rgb[i] = {t[px.idx[i]].b, t[px.idx[i]].g, t[px.idx[i]].r};
    return ag::bmp4(c.w, c.h, px.idx, t, c.rle);
  }
  // Neither colour is black or white, so a reader that ignored the file's table would be caught.
  std::array<Entry, 2> t = {Entry{10, 20, 30, 0}, Entry{200, 210, 220, 0}};
  for (size_t i = 0; i < px.idx.size(); ++i) px.rgb[i] = {t[px.idx[i]].b, t[px.idx[i]].g, t[px.idx[i]].r};
  return ag::bmp1(c.w, c.h, px.idx, t);
}

TEST(Writers, GameReadersGetBackEveryPixel) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    Pixels px;
    Bytes b = encode(c, px);
    // Header fields a standard reader relies on.
    uint32_t filesize = b[2] | b[3] << 8 | b[4] << 16 | (uint32_t)b[5] << 24;
    uint32_t offset = b[10] | b[11] << 8;
    EXPECT_EQ(filesize, b.size());
    // The headers take 14 + 40 = 54 bytes, and the table has 2^bits entries of four bytes: 54 +
    // 1024 = 1078 at 8 bits, 118 at 4 and 62 at 1.
    EXPECT_EQ(offset, 54u + (c.bits == 24 ? 0 : 4u << c.bits));
    int w = 0, h = 0;
    _BGR* p = read_bgr(b, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    for (int i = 0; i < c.w * c.h; ++i) {
      ASSERT_EQ(p[i].b, px.rgb[i].b) << "pixel " << i;
      ASSERT_EQ(p[i].g, px.rgb[i].g) << "pixel " << i;
      ASSERT_EQ(p[i].r, px.rgb[i].r) << "pixel " << i;
    }
    std::free(p);
    if (c.bits != 24) {
      unsigned char* q = read_idx(b, &w, &h);
      ASSERT_NE(q, nullptr);
      for (int i = 0; i < c.w * c.h; ++i) ASSERT_EQ(q[i], px.idx[i]) << "index " << i;
      std::free(q);
    }
  }
}

TEST(Writers, RunLengthDataIsSmallerForFlatArt) {
  std::vector<uint8_t> flat(64 * 64, 7);
  // The diagonal pixel breaks up the rows, so the data is not one unbroken colour.
  for (int i = 0; i < 64; ++i) flat[i * 64 + i] = 3;
  auto grey = ag::grey_table();
  // Pixel data only: the header and colour table come first (1078 bytes at 8 bits, 118 at 4).
  EXPECT_LT(ag::bmp8(64, 64, flat, grey, true).size() - 1078, (ag::bmp8(64, 64, flat, grey, false).size() - 1078) / 4);
  std::array<Entry, 16> t16{};
  std::vector<uint8_t> flat4(64 * 64, 2);
  // Raw 4-bit data is 32 bytes a row, 2048 in all, so the encoded form must stay under 512. The
  // all-zero table has no bearing on the size.
  EXPECT_LT(ag::bmp4(64, 64, flat4, t16, true).size() - 118, (ag::bmp4(64, 64, flat4, t16, false).size() - 118) / 4);
}

// ImageMagick, the reference reader: the same pixels as the game's reader.
TEST(Writers, ImageMagickReadsTheSamePixels) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert is not installed";
  const ScratchDir scratch("checkers-assets-im");
  ASSERT_TRUE(scratch.ok());
  const fs::path dir = scratch.path();
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    Pixels px;
    Bytes b = encode(c, px);
    fs::path in = dir / "in.bmp", out = dir / "out.rgb";
    // Each case overwrites the same file. The temporary stream closes at the end of the statement,
    // so convert finds all the bytes written.
    std::ofstream(in, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
    std::string cmd = "convert " + in.string() + " -depth 8 rgb:" + out.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string rgb((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgb.size(), (size_t)c.w * c.h * 3);
    for (int i = 0; i < c.w * c.h; ++i) {
      ASSERT_EQ((uint8_t)rgb[3 * i], px.rgb[i].r) << "pixel " << i;
      ASSERT_EQ((uint8_t)rgb[3 * i + 1], px.rgb[i].g) << "pixel " << i;
      ASSERT_EQ((uint8_t)rgb[3 * i + 2], px.rgb[i].b) << "pixel " << i;
    }
  }
}

TEST(Writers, PaletteAndFontFiles) {
  std::array<Entry, 256> pal{};
  // The fourth value is 99 on purpose: the zero expected below proves that the writer clears that
  // byte instead of copying it.
  for (int i = 0; i < 256; ++i) pal[i] = {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i / 2), 99};
  Bytes p = ag::palette_file(pal);
  ASSERT_EQ(p.size(), 1024u);
  EXPECT_EQ(p[4 * 10 + 0], 10);   // blue
  EXPECT_EQ(p[4 * 10 + 1], 245);  // green
  EXPECT_EQ(p[4 * 10 + 2], 5);    // red
  EXPECT_EQ(p[4 * 10 + 3], 0);    // reserved
  std::array<uint8_t, 4096> g{};
  // Each character has 16 bytes, so this is row 3 of character 65, at offset 1043. In the file it
  // moves to 1049, behind six bytes of header, which also explains the size of 4096 + 6 = 4102.
  g[65 * 16 + 3] = 0x81;
  Bytes f = ag::font_file(g);
  ASSERT_EQ(f.size(), 4102u);
  EXPECT_EQ(f[4], 8);
  EXPECT_EQ(f[5], 16);
  EXPECT_EQ(f[6 + 65 * 16 + 3], 0x81);
}

}  // namespace
