// The BMP readers on small built files: depths, padding, row order, run-length escapes, the
// header checks and the clipping of hostile data.
#include "media/bmp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "testfiles.h"

namespace {

// Each test describes a BMP in a BmpLayout, turns it into bytes with makebmp, and passes them
// through decode or decode8, which run the reader under test on an in-memory stream. The reader's
// buffer is copied into a Picture and released, so expectations work on plain vectors. Pixels are
// indexed with y = 0 at the top, while the stored data starts at the bottom row, so the two row
// orders run opposite ways. The writer tests check header fields and send written files back
// through decode.
struct Picture {
  bool null = true;
  // The values -1 stand until a reader passes a size out. Refused pictures keep whatever size was
  // reported, so tests can check it although px is empty.
  int w = -1, h = -1;
  std::vector<_BGR> px;
  std::vector<unsigned char> ix;
  unsigned rgb(int x, int y) const {  // 0xRRGGBB
    const _BGR& p = px[y * w + x];
    return p.r << 16 | p.g << 8 | p.b;
  }
  unsigned at(int x, int y) const { return ix[y * w + x]; }
};

// The stream reads straight from the vector's storage, so b must outlive the FILE. The const_cast
// is sound because the mode "rb" never writes.
FILE* openbytes(const Bytes& b) {
  return fmemopen(const_cast<unsigned char*>(b.data()), b.size(), "rb");
}

// Runs the colour reader and copies its result. A null Picture means that either the stream did
// not open or the reader refused the data.
Picture decode(const Bytes& b) {
  Picture p;
  FILE* f = openbytes(b);
  if (!f) return p;
  _BGR* r = freadBMP(f, &p.w, &p.h);
  std::fclose(f);
  if (r) {
    p.null = false;
    // Widening to size_t before multiplying keeps the pixel count from overflowing int.
    p.px.assign(r, r + static_cast<size_t>(p.w) * p.h);
    // The reader's buffer belongs to the caller and is released with free, not delete.
    std::free(r);
  }
  return p;
}

// Works as decode does, but through the index reader: one palette index per byte and no colours.
Picture decode8(const Bytes& b) {
  Picture p;
  FILE* f = openbytes(b);
  if (!f) return p;
  unsigned char* r = freadBMP8(f, &p.w, &p.h);
  std::fclose(f);
  if (r) {
    p.null = false;
    p.ix.assign(r, r + static_cast<size_t>(p.w) * p.h);
    std::free(r);
  }
  return p;
}

// Colour of ramp palette entry i as 0xRRGGBB.
unsigned ramp(int i) { return (i ^ 0x5a) << 16 | (255 - i) << 8 | i; }

TEST(BmpReader, TwentyFourBitsWidthOneIsPaddedAndBottomUp) {
  BmpLayout s;
  s.width = 1;
  s.height = 2;
  // A row of one pixel has 3 bytes and is padded to 4. Reading the 0xEE as data would shift the
  // second row.
  s.data = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};  // 3 data bytes, 1 padding byte per row
  Picture p = decode(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.w, 1);
  EXPECT_EQ(p.h, 2);
  // A pixel is stored blue, green, red, so the bytes 1, 2, 3 give 0x030201.
  EXPECT_EQ(p.rgb(0, 1), 0x030201u);  // first stored row is the bottom row
  EXPECT_EQ(p.rgb(0, 0), 0x060504u);
}

TEST(BmpReader, TwentyFourBitsOddWidthsKeepRowsAligned) {
  for (unsigned w : {1u, 2u, 3u, 5u, 7u}) {
    BmpLayout s;
    s.width = w;
    s.height = 3;
    // Rounds the row up to a multiple of 4: width 5 has 15 data bytes and (15 + 3) / 4 * 4 = 16
    // stored ones.
    size_t rw = (3 * w + 3) / 4 * 4;
    for (unsigned row = 0; row < 3; row++) {
      // Data bytes reach at most 2 * 100 + 20 = 220, so they neither wrap nor equal the padding
      // value 0xEE (238).
      for (size_t i = 0; i < rw; i++)
        s.data.push_back(i < 3 * w ? static_cast<unsigned char>(row * 100 + i) : 0xEE);
    }
    Picture p = decode(makebmp(s));
    ASSERT_FALSE(p.null) << w;
    for (unsigned row = 0; row < 3; row++)
      for (unsigned x = 0; x < w; x++) {
        // Stored row 0 is the bottom one, hence picture row 2 - row.
        const _BGR& px = p.px[(2 - row) * w + x];
        EXPECT_EQ(px.b, row * 100 + 3 * x) << "width " << w;
        EXPECT_EQ(px.r, row * 100 + 3 * x + 2) << "width " << w;
      }
  }
}

TEST(BmpReader, FourBitsOddWidthUsesHighNibbleOfLastByte) {
  BmpLayout s;
  s.width = 3;
  s.height = 2;
  s.bits = 4;
  s.palette = rampalette(16);
  // The first stored row 0x12 0x3F gives indices 1 2 3 and becomes the bottom row; 0x45 0x6F gives
  // 4 5 6 on top. Two data bytes are padded to four.
  s.data = {0x12, 0x3F, 0, 0, 0x45, 0x6F, 0, 0};  // low nibble F of byte 2 is unused
  Picture p8 = decode8(makebmp(s));
  ASSERT_FALSE(p8.null);
  EXPECT_EQ(p8.ix, (std::vector<unsigned char>{4, 5, 6, 1, 2, 3}));
  Picture p = decode(makebmp(s));
  // Goes through the palette as well: ramp(4) is 0x5EFB04, from 4 ^ 0x5a = 0x5E, 255 - 4 = 0xFB
  // and 4.
  EXPECT_EQ(p.rgb(0, 0), ramp(4));
  EXPECT_EQ(p.rgb(2, 1), ramp(3));
}

TEST(BmpReader, FourBitsEvenWidthsKeepRowsAligned) {
  // Widths 2, 4 and 6 need 1, 2 and 3 data bytes, and all of them are stored in 4.
  for (unsigned w : {2u, 4u, 6u}) {
    BmpLayout s;
    s.width = w;
    s.height = 2;
    s.bits = 4;
    s.palette = rampalette(16);
    for (int row = 0; row < 2; row++) {
      Bytes r(4, 0xFF);  // padding nibbles all 15, so a misalignment shows
      for (unsigned x = 0; x < w; x++) {
        // The largest value is 7 + 5 = 12, so no real pixel can be mistaken for a padding nibble
        // of 15.
        unsigned v = (row * 7 + x) & 15;
        // An even x sets the high nibble and leaves 15 in the low one; the following odd x
        // replaces only the low nibble.
        r[x / 2] = static_cast<unsigned char>(x % 2 ? (r[x / 2] & 0xF0) | v : (v << 4) | 0x0F);
      }
      s.data.insert(s.data.end(), r.begin(), r.end());
    }
    Picture p = decode8(makebmp(s));
    ASSERT_FALSE(p.null);
    for (int row = 0; row < 2; row++)
      for (unsigned x = 0; x < w; x++) EXPECT_EQ(p.at(x, 1 - row), (row * 7 + x) & 15) << w;
  }
}

TEST(BmpReader, OneBitWidthNineMostSignificantBitFirst) {
  BmpLayout s;
  s.width = 9;
  s.height = 1;
  s.bits = 1;
  s.palette = {10, 20, 30, 0, 40, 50, 60, 0};
  // 0xA1 is 1010 0001 and supplies pixels 0 to 7; the top bit of 0x80 supplies pixel 8. The
  // padding is all ones, so reading on into it would show.
  s.data = {0xA1, 0x80, 0xFF, 0xFF};  // 2 data bytes, 2 padding bytes
  Picture p = decode8(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.ix, (std::vector<unsigned char>{1, 0, 1, 0, 0, 0, 0, 1, 1}));
  Picture c = decode(makebmp(s));
  // Pixel 0 has index 1, whose palette bytes 40, 50, 60 are blue, green and red, giving 0x3C3228.
  EXPECT_EQ(c.rgb(0, 0), 0x3C3228u);
  EXPECT_EQ(c.rgb(1, 0), 0x1E140Au);
}

TEST(BmpReader, EightBitsIndexMapIgnoresPalette) {
  BmpLayout s;
  s.width = 4;
  s.height = 1;
  s.bits = 8;
  // With a black palette, an index reader that went through colours could not return four
  // different values.
  s.palette = Bytes(1024, 0);  // every entry black
  s.data = {0, 7, 200, 255};
  Picture p = decode8(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.ix, (std::vector<unsigned char>{0, 7, 200, 255}));
  s.palette = rampalette(256);
  Picture c = decode(makebmp(s));
  EXPECT_EQ(c.rgb(2, 0), ramp(200));
}

// The same 8-bit picture, uncompressed and as RLE8 with an end of line after each row.
TEST(BmpReader, Rle8WithEndOfLinesEqualsUncompressed) {
  BmpLayout plain;
  plain.width = 5;
  plain.height = 3;
  plain.bits = 8;
  plain.palette = rampalette(256);
  // Rows of 5 bytes are padded to 8; the compressed form below carries no such row padding.
  plain.data = {1, 1, 1, 2, 3, 0, 0, 0, /**/ 9, 9, 9, 9, 9, 0, 0, 0, /**/ 4, 5, 6, 7, 8, 0, 0, 0};
  BmpLayout rle = plain;
  rle.compress = 1;
  rle.data = {3, 1, 1, 2, 1, 3, 0, 0,          // run, runs, end of line
              5, 9, 0, 0,                      // one run
              0, 5, 4, 5, 6, 7, 8, 0, 0, 0,    // absolute run of 5 (+1 pad), end of line
              0, 1};
  Picture a = decode(makebmp(plain)), b = decode(makebmp(rle));
  ASSERT_FALSE(a.null);
  ASSERT_FALSE(b.null);
  // Two equally wrong pictures would still compare equal, so one pixel is pinned to its known
  // colour.
  EXPECT_EQ(a.rgb(0, 2), ramp(1));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(a.rgb(x, y), b.rgb(x, y)) << x << "," << y;
  EXPECT_EQ(decode8(makebmp(plain)).ix, decode8(makebmp(rle)).ix);
}

// RLE4: runs alternate nibbles; absolute runs of 3 and 5 pixels with their byte padding;
// a delta leaves skipped pixels at zero.
TEST(BmpReader, Rle4EscapesAndPadding) {
  struct Case {
    const char* what;
    Bytes data;
    std::vector<unsigned char> bottomrow;  // 8 pixels
  };
  // In the delta case, 1 0x80 writes an 8 at x = 0, the escape 0 2 3 0 moves x from 1 to 4, and 2
  // 0xAB writes 10 and 11 there. In the absolute case of 3, the last nibble F is dropped and the
  // next run starts at x = 3.
  const Case cases[] = {
      {"encoded run alternates nibbles", {5, 0x12, 0, 1}, {1, 2, 1, 2, 1, 0, 0, 0}},
      {"absolute 3: two bytes, no padding", {0, 3, 0x34, 0x5F, 2, 0x77, 0, 1},
       {3, 4, 5, 7, 7, 0, 0, 0}},
      {"absolute 5: three bytes and one padding byte", {0, 5, 0x12, 0x34, 0x5F, 0xEE, 1, 0x99, 0, 1},
       {1, 2, 3, 4, 5, 9, 0, 0}},
      {"delta skips to the right", {1, 0x80, 0, 2, 3, 0, 2, 0xAB, 0, 1}, {8, 0, 0, 0, 10, 11, 0, 0}},
      {"end of file without end of picture", {2, 0x66, 1}, {6, 6, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    BmpLayout s;
    s.width = 8;
    s.height = 2;
    s.bits = 4;
    s.compress = 2;
    s.palette = rampalette(16);
    s.data = c.data;
    Picture p = decode8(makebmp(s));
    ASSERT_FALSE(p.null) << c.what;
    // The result is stored top row first, so the bottom row is the second group of 8 indices.
    std::vector<unsigned char> bottom(p.ix.begin() + 8, p.ix.end());
    EXPECT_EQ(bottom, c.bottomrow) << c.what;
    // Nothing in these cases moves up a row, so any value in the top row means a write to the
    // wrong place.
    EXPECT_EQ(std::vector<unsigned char>(p.ix.begin(), p.ix.begin() + 8), Bytes(8, 0)) << c.what;
  }
}

TEST(BmpReader, DeltaMovesUpAndLeavesBlack) {
  BmpLayout s;
  s.width = 4;
  s.height = 3;
  s.bits = 8;
  s.compress = 1;
  s.palette = rampalette(256);
  // The first run leaves the position at x = 1, not 0, which is why a delta of 2 lands on x = 3.
  s.data = {1, 50, 0, 2, 2, 1, 1, 60, 0, 1};  // (0,2)=50, then right 2 and up 1: (3,1)=60
  Picture p = decode(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.rgb(0, 2), ramp(50));
  EXPECT_EQ(p.rgb(3, 1), ramp(60));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++)
      if (!(x == 0 && y == 2) && !(x == 3 && y == 1)) {
        // Palette entry 0 is ramp(0) = 0x5AFF00, so the zero here shows that skipped pixels are
        // not coloured through the palette.
        EXPECT_EQ(p.rgb(x, y), 0u) << x << "," << y;
      }
}

// Data that points outside the picture is dropped, never written past the result.
TEST(BmpReader, RunLengthOutsideThePictureIsClipped) {
  struct Case {
    const char* what;
    unsigned bits;
    Bytes data;
    std::vector<unsigned char> expect;  // 3 x 2, top row first
  };
  // After the delta of 200 the run of two 9s is dropped, but the end of line still returns x to 0
  // and moves up, so the 5 lands at the top left. The last case is 2000 runs of 255 pixels in one
  // row, which would add up to x = 510000 if the position kept growing.
  const Case cases[] = {
      {"run past the right edge", 8, {5, 7, 0, 1}, {0, 0, 0, 7, 7, 7}},
      {"absolute run past the right edge", 8, {0, 4, 1, 2, 3, 4, 0, 1}, {0, 0, 0, 1, 2, 3}},
      {"rle4 run past the right edge", 4, {9, 0x12, 0, 1}, {0, 0, 0, 1, 2, 1}},
      {"delta past the right edge then a run", 8, {0, 2, 200, 0, 2, 9, 0, 0, 1, 5}, {5, 0, 0, 0, 0, 0}},
      {"delta above the top", 8, {0, 2, 0, 200, 3, 9, 0, 1}, {0, 0, 0, 0, 0, 0}},
      {"end of lines above the top", 8, {0, 0, 0, 0, 0, 0, 0, 0, 3, 9}, {0, 0, 0, 0, 0, 0}},
      {"many runs keep x bounded", 8, Bytes(4000, 255), {0, 0, 0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    s.bits = c.bits;
    // Compression 1 is RLE8 and goes with 8 bits; compression 2 is RLE4 and goes with 4 bits.
    s.compress = c.bits == 8 ? 1 : 2;
    s.palette = rampalette(c.bits == 8 ? 256 : 16);
    s.data = c.data;
    Picture p = decode8(makebmp(s));
    ASSERT_FALSE(p.null) << c.what;
    EXPECT_EQ(p.ix, c.expect) << c.what;
  }
}

TEST(BmpReader, TwentyFourBitsIgnoresCompression) {
  BmpLayout s;
  s.width = 1;
  s.height = 1;
  s.compress = 1;
  // These must be taken as plain blue, green and red bytes, not as a run of nine pixels, although
  // the header names RLE8.
  s.data = {9, 8, 7, 0};
  Picture p = decode(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.rgb(0, 0), 0x070809u);
}

TEST(BmpReader, OtherDepthsGiveAllZeroPicture) {
  // Depths the readers do not decode are not refused: the result has the right size and holds only
  // zeros.
  for (unsigned bits : {2u, 16u, 32u}) {
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    s.bits = bits;
    // Every byte is non-zero, so a single decoded pixel would show.
    s.data = Bytes(64, 0xAB);
    Picture p = decode(makebmp(s));
    ASSERT_FALSE(p.null) << bits;
    EXPECT_EQ(p.w, 3);
    EXPECT_EQ(p.h, 2);
    for (const _BGR& px : p.px) EXPECT_EQ(px.r | px.g | px.b, 0) << bits;
    Picture m = decode8(makebmp(s));
    ASSERT_FALSE(m.null) << bits;
    EXPECT_EQ(m.ix, Bytes(6, 0)) << bits;
  }
}

// Refused headers: null, with the header's width and height passed out all the same.
TEST(BmpReader, RefusedHeadersStillReportSize) {
  struct Case {
    const char* what;
    // Patches the finished file in place. Lambdas without captures convert to this plain function
    // pointer.
    void (*change)(Bytes&);
    // Sends the bytes through decode8, which refuses 24 bits because such a file has no palette
    // indices.
    bool eightonly;
  };
  const Case cases[] = {
      {"B then not M", [](Bytes& b) { b[1] = 'X'; }, false},
      {"not B then M", [](Bytes& b) { b[0] = 'X'; }, false},
      {"info header shorter than 40", [](Bytes& b) { put32(b, 14, 12); }, false},
      {"top-down rows", [](Bytes& b) { put32(b, 22, static_cast<unsigned>(-2)); }, false},
      {"24 bits through the index reader", [](Bytes&) {}, true},
  };
  for (const Case& c : cases) {
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.data = Bytes(16, 1);
    Bytes b = makebmp(s);
    c.change(b);
    Picture p = c.eightonly ? decode8(b) : decode(b);
    EXPECT_TRUE(p.null) << c.what;
    EXPECT_EQ(p.w, 2) << c.what;
    // Rebuilt from the patched bytes, lowest byte first, because the top-down case changes the
    // height: 0xFFFFFFFE must come out as -2.
    EXPECT_EQ(p.h, static_cast<int>(b[22] | b[23] << 8 | b[24] << 16 | b[25] << 24)) << c.what;
  }
}

TEST(BmpReader, AbsurdSizesAreRefusedBeforeAllocating) {
  struct Case {
    unsigned w, h;
  };
  // The product 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so a check made on a wrapped
  // product would let it through. 8001 x 8000 is just one column more than the size accepted
  // below.
  for (Case c : {Case{0, 10}, Case{10, 0}, Case{0x7FFFFFFF, 0x7FFFFFFF}, Case{65536, 65536},
                 Case{8001, 8000}, Case{0xFFFFFFFF, 1}}) {
    BmpLayout s;
    s.width = c.w;
    s.height = c.h;
    s.bits = 8;
    s.palette = rampalette(256);
    Picture p = decode8(makebmp(s));
    EXPECT_TRUE(p.null) << c.w << " x " << c.h;
    // The width is passed out as a signed int even on refusal, so 0xFFFFFFFF arrives as -1.
    EXPECT_EQ(p.w, static_cast<int>(c.w));
  }
  BmpLayout ok;  // the limit itself is accepted
  ok.width = 8000;
  ok.height = 8000;
  ok.bits = 8;
  // Compressed data may consist of the end-of-picture code alone, which spares the test 64,000,000
  // bytes of pixels.
  ok.compress = 1;
  ok.data = {0, 1};
  EXPECT_FALSE(decode8(makebmp(ok)).null);
}

// A short palette and a larger info header: the palette starts after the info header, holds
// `colores` entries, and the pixel data starts at `offset`.
TEST(BmpReader, PaletteAndDataFollowTheHeaderFields) {
  BmpLayout first;  // leaves a bright entry 5 in the shared palette
  first.bits = 8;
  first.palette = Bytes(1024, 0xFF);
  first.data = {5, 0, 0, 0};
  // Confirms that entry 5 really was white in the shared palette; otherwise the black pixel
  // checked later would prove nothing.
  EXPECT_EQ(decode(makebmp(first)).rgb(0, 0), 0xFFFFFFu);

  BmpLayout s;
  s.width = 4;
  s.height = 1;
  s.bits = 8;
  s.headersize = 108;
  s.colores = 2;
  s.palette = {1, 2, 3, 0, 4, 5, 6, 0, 0xAA, 0xAA, 0xAA, 0xAA};  // 4 bytes of gap before data
  // The palette starts at 14 + 108 = 122 and its two entries end at 130. The 0xAA gap fills 130 to
  // 133, and the pixels begin at 134.
  s.offset = 14 + 108 + 12;
  s.data = {1, 0, 5, 1};
  Picture p = decode(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.rgb(0, 0), 0x060504u);
  EXPECT_EQ(p.rgb(1, 0), 0x030201u);
  EXPECT_EQ(p.rgb(2, 0), 0u);  // beyond the entries read: black, not the earlier file's
  // STANPALET holds the palette of the file decoded last: entry 0 comes from this file, and entry
  // 5 has been cleared rather than kept.
  EXPECT_EQ(STANPALET[0].b, 1);
  EXPECT_EQ(STANPALET[5].b, 0);
}

TEST(BmpReader, OffsetOutsideTheFileFallsBackToAfterPalette) {
  // 10 lies inside the file header and 100000 past the end of the file, so neither can be where
  // the pixels start.
  for (long offset : {0L, 10L, 100000L}) {
    BmpLayout s;
    s.width = 2;
    s.height = 1;
    s.bits = 1;
    s.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    s.offset = offset;
    // 0x40 is 0100 0000, so the first two pixels are 0 and 1.
    s.data = {0x40, 0, 0, 0};
    Picture p = decode8(makebmp(s));
    ASSERT_FALSE(p.null) << offset;
    EXPECT_EQ(p.ix, (std::vector<unsigned char>{0, 1})) << offset;
  }
}

// A file that ends early: what was read is decoded, the rest stays zero (black, even where
// palette entry 0 is not black).
TEST(BmpReader, ShortFilesLeaveMissingPixelsZero) {
  BmpLayout s;
  s.width = 4;
  s.height = 3;
  s.bits = 8;
  s.palette = rampalette(256);
  // The bytes 5 and 6 fill x = 0 and 1 of the middle row; x = 2 and 3 and the whole top row have
  // no data.
  s.data = {1, 2, 3, 4, 5, 6};  // the bottom row and half of the next
  Picture p = decode(makebmp(s));
  ASSERT_FALSE(p.null);
  EXPECT_EQ(p.rgb(3, 2), ramp(4));
  EXPECT_EQ(p.rgb(1, 1), ramp(6));
  // A missing pixel is zero itself, not index 0 looked up, which would give ramp(0) = 0x5AFF00.
  EXPECT_EQ(p.rgb(2, 1), 0u);
  EXPECT_EQ(p.rgb(0, 0), 0u);

  Bytes header_only = makebmp(s);
  // Leaves 100 / 4 = 25 of the 256 palette entries.
  header_only.resize(54 + 100);  // palette cut short, no data
  Picture q = decode(header_only);
  ASSERT_FALSE(q.null);
  for (const _BGR& px : q.px) EXPECT_EQ(px.r | px.g | px.b, 0);

  Bytes cut = makebmp(s);
  // Ends inside the info header, which covers bytes 14 to 53. Without complete header fields the
  // file is refused, unlike one with missing pixels.
  cut.resize(30);
  EXPECT_TRUE(decode(cut).null);
}

TEST(BmpReader, LoadByDosNameAndMissingFile) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir("QorV", 0777), 0);
  BmpLayout s;
  s.width = 1;
  s.height = 1;
  s.data = {1, 2, 3, 0};
  ASSERT_TRUE(writefile("QorV/Piece.ckr", makebmp(s)));
  int w = 0, h = 0;
  // The name differs from the one on disk in letter case and uses a backslash, so opening it
  // depends on the loader's name lookup.
  _BGR* p = loadBMP("QORV\\piece.CKR", &w, &h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(p[0].r, 3);
  std::free(p);
  unsigned char* m = loadBMP8("QORV\\piece.ckr", &w, &h);
  EXPECT_EQ(m, nullptr);  // 24 bits
  // The value 77 would be overwritten if a loader reported a size for a file it could not open.
  w = h = 77;
  EXPECT_EQ(loadBMP("QORV\\missing.ckr", &w, &h), nullptr);
  EXPECT_EQ(loadBMP8("QORV\\missing.ckr", &w, &h), nullptr);
  EXPECT_EQ(w, 77);  // nothing read, nothing reported
}

TEST(BmpWriter, HeaderOfTheScreenshot) {
  BMPFULLINFO b;
  // Fills the struct with a pattern first, so a field that initbmpinfo leaves unset fails its
  // check instead of passing by a lucky zero.
  std::memset(&b, 0x55, sizeof b);
  initbmpinfo(&b, 640, 480, 24);
  EXPECT_EQ(b.identifier[0], 'B');
  EXPECT_EQ(b.identifier[1], 'M');
  // 640 * 480 * 3 = 921600 bytes of pixels plus 54 of headers. The unary plus passes a copy, since
  // EXPECT_EQ takes references and a packed field cannot be bound to one.
  EXPECT_EQ(+b.filesize, 921654u);
  EXPECT_EQ(+b.reserved, 0u);
  EXPECT_EQ(+b.offset, 54u);
  EXPECT_EQ(+b.headersize, 40u);
  EXPECT_EQ(+b.width, 640u);
  EXPECT_EQ(+b.height, 480u);
  EXPECT_EQ(+b.planes, 1);
  EXPECT_EQ(+b.bits, 24);
  EXPECT_EQ(+b.compress, 0u);
  EXPECT_EQ(+b.bmpdata, 921600u);
  EXPECT_EQ(+b.hori_res, 3300u);
  EXPECT_EQ(+b.vert_res, 3300u);
  EXPECT_EQ(+b.colores, 0u);
  EXPECT_EQ(+b.impcolores, 0u);
}

TEST(BmpWriter, OddWidthsArePaddedAndReadBack) {
  for (int w : {1, 2, 3, 5, 641}) {
    BMPFULLINFO b;
    initbmpinfo(&b, w, 3, 24);
    // For width 641 a row has 1923 bytes and is stored in 1924, so the file size is 54 + 3 * 1924
    // = 5826.
    size_t row = (3 * w + 3) / 4 * 4;
    EXPECT_EQ(+b.filesize, 54 + row * 3) << w;
    EXPECT_EQ(+b.bmpdata, row * 3) << w;

    std::vector<_BGR> pix(w * 3);
    for (size_t i = 0; i < pix.size(); i++)
      pix[i] = _BGR{static_cast<unsigned char>(i), static_cast<unsigned char>(i * 3),
                    static_cast<unsigned char>(i * 7)};
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    ASSERT_EQ(fwriteBMP24(f, pix.data(), w, 3), 0);
    // Closing the stream makes buf and len final, so they must not be read before this.
    std::fclose(f);
    Bytes file(buf, buf + len);
    // The buffer of open_memstream belongs to the caller, and file already holds a copy.
    std::free(buf);
    EXPECT_EQ(file.size(), +b.filesize) << w;
    EXPECT_EQ(std::memcmp(file.data(), &b, 54), 0);
    Picture p = decode(file);
    ASSERT_FALSE(p.null);
    // Writer and reader each reverse the row order, so the same index means the same pixel on both
    // sides.
    for (size_t i = 0; i < pix.size(); i++) {
      EXPECT_EQ(p.px[i].b, pix[i].b);
      EXPECT_EQ(p.px[i].r, pix[i].r);
    }
  }
  BMPFULLINFO eight;
  initbmpinfo(&eight, 5, 2, 8);
  EXPECT_EQ(+eight.bits, 8);
  // Width 5 is padded to 8 bytes per row, giving 54 + 16 = 70. The size counts no palette bytes.
  EXPECT_EQ(+eight.filesize, 54u + 8 * 2);
}

}  // namespace
