// The scan-out: video memory decoded through the mode in force and the DAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "freshpc.h"
#include "levels.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/vpc.h"
#include "scratch.h"

namespace {

// Puts known bytes into video memory or a hand-built frame, decodes them to RGB and compares the
// pixels with values worked out separately. The ScanOut tests go through the virtual PC's shared
// state, so each sets a mode first, then fills the DAC and memory, and only then scans out. The
// DecodeFrame tests need no mode: they hand decode_frame a frame, a part and a picture to write
// into. The last test checks the picture files byte for byte.
class ScanOut : public FreshPc {};

void expect_rgb(const vpc::Picture& p, int x, int y, int r, int g, int b) {
  const uint32_t v = p.at(x, y);
  EXPECT_EQ(int(v >> 16), r) << x << "," << y;
  EXPECT_EQ(int(v >> 8 & 255), g) << x << "," << y;
  EXPECT_EQ(int(v & 255), b) << x << "," << y;
}

TEST_F(ScanOut, DirectColourModesDecodeTheirPixelLayout) {
  struct Case {
    uint16_t mode;
    std::vector<uint8_t> pixel;  // bytes of the pixel at (x, y) in memory order
    int r, g, b;
  } cases[] = {
      {0x129, {0x10, 0x20, 0x30, 0xFF}, 0x30, 0x20, 0x10},  // 32: blue, green, red, unused
      {0x112, {0x10, 0x20, 0x30}, 0x30, 0x20, 0x10},        // 24: blue, green, red
      {0x111, {0x1F, 0xF8}, 0xFF, 0x00, 0xFF},              // 16: red 31, green 0, blue 31
      {0x111, {0xE0, 0x07}, 0x00, 0xFF, 0x00},              // 16: green 63
      {0x111, {0x41, 0x08}, 8, 8, 8},                       // 16: 1, 2, 1 widened
      {0x110, {0x1F, 0x7C}, 0xFF, 0x00, 0xFF},              // 15: red 31, blue 31
  };
  for (const Case& c : cases) {
    // 0x4000 is the VBE bit that asks for the linear frame buffer, so one flat offset reaches
    // every row without bank switching.
    set_mode(0x4F02, uint16_t(0x4000 | c.mode));
    // At the row's ends and inside it, beside black neighbours.
    const int y = 479, bytes = int(c.pixel.size());
    // Row 479 with column 639 is the last pixel of the frame: at 32 bits it starts at byte 307199
    // * 4 = 1228796 of 1228800, so a decoder that works in wide steps has nothing beyond it to
    // read.
    for (int x : {0, 2, 321, 639})
      std::copy(c.pixel.begin(), c.pixel.end(), vpc::video_memory() + (y * 640 + x) * bytes);
    const vpc::Picture p = vpc::scan_out();
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    for (int x : {0, 2, 321, 639}) expect_rgb(p, x, y, c.r, c.g, c.b);
    // These columns touch the written ones, so a wrong pixel size or a step that spills sideways
    // shows up here as colour.
    for (int x : {1, 3, 320, 322, 638}) expect_rgb(p, x, y, 0, 0, 0);
    expect_rgb(p, 0, 0, 0, 0, 0);
  }
}

// The colour a monitor shows for the pixel stored at p, by the layout of each depth.
void expected_rgb(int bpp, const uint8_t* p, const uint8_t lut[256][3], uint8_t out[3]) {
  // Repeating the top bits at the bottom makes the range reach both ends: 31 gives 248 | 7 = 255
  // and 1 gives 8, where a bare shift would stop at 248.
  auto widen5 = [](unsigned v) { return uint8_t(v << 3 | v >> 2); };
  // Only the two-byte depths read p[1]. At 8 bits the last pixel is the last byte of the frame,
  // and reading a second one would run past the buffer.
  const unsigned v = bpp == 16 || bpp == 15 ? unsigned(p[0]) | unsigned(p[1]) << 8 : 0;
  switch (bpp) {
    case 32:
    case 24:
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
      break;
    case 16:
      // Green has six bits, so it is widened by 2 and 4 instead of 3 and 2: 63 gives 252 | 3 =
      // 255. Red needs no mask, as v holds no more than 16 bits.
      out[0] = widen5(v >> 11), out[1] = uint8_t((v >> 5 & 63) << 2 | (v >> 5 & 63) >> 4), out[2] = widen5(v & 31);
      break;
    case 15:
      // Red is masked because bit 15 belongs to no colour, and the pseudo-random frames do set it.
      out[0] = widen5(v >> 10 & 31), out[1] = widen5(v >> 5 & 31), out[2] = widen5(v & 31);
      break;
    default:
      std::copy(lut[p[0]], lut[p[0]] + 3, out);
  }
}

TEST(DecodeFrame, EveryDepthDecodesEachPixelOfAPartAndLeavesTheRestAlone) {
  // Parts that begin and end at a row's ends, at odd columns and at every width near the vector
  // steps (4, 5, 8 and 64 pixels), and whole rows.
  const vpc::Rect parts[] = {{0, 0, 640, 480}, {0, 479, 640, 480}, {0, 7, 1, 8},     {639, 3, 640, 5},
                             {633, 0, 640, 2}, {1, 9, 6, 10},     {1, 9, 7, 10},    {3, 2, 12, 4},
                             {5, 6, 22, 7},    {17, 1, 34, 479},  {620, 470, 639, 480},
                             {0, 11, 64, 12},  {1, 12, 66, 13},   {30, 13, 157, 14}, {100, 14, 229, 15},
                             {200, 15, 243, 16}};
  for (int bpp : {32, 24, 16, 15, 8}) {
    vpc::Frame f;
    f.width = 640;
    f.height = 480;
    f.bpp = bpp;
    const int bytes = bpp == 32 ? 4 : bpp == 24 ? 3 : bpp >= 15 ? 2 : 1;
    f.row_bytes = size_t(640) * bytes;
    f.bytes.resize(f.row_bytes * 480);
    uint32_t seed = 12345u + bpp;
    for (uint8_t& b : f.bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) f.lut[i][c] = uint8_t(i * (c + 3) + 7);
    for (const vpc::Rect& r : parts) {
      vpc::Picture out{640, 480, std::vector<uint32_t>(640 * 480, 0xA5A5A5A5)}, plain = out;
      vpc::decode_frame(f, r, out);
      {
        levels::At at(pixels::Level::plain);
        vpc::decode_frame(f, r, plain);
      }
      EXPECT_TRUE(out.px == plain.px) << bpp << " bits: the vector and plain forms differ";
      for (const pixels::Level level : levels::all()) {
        levels::At at(level);
        vpc::Picture other{640, 480, std::vector<uint32_t>(640 * 480, 0xA5A5A5A5)};
        vpc::decode_frame(f, r, other);
        EXPECT_TRUE(other.px == plain.px) << bpp << " bits: the " << pixels::level_name(level)
                                            << " and plain forms differ";
      }
      int wrong = 0, touched = 0;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const uint32_t got = out.at(x, y);
          if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            uint8_t want[3];
            expected_rgb(bpp, &f.bytes[y * f.row_bytes + size_t(x) * bytes], f.lut, want);
            wrong += got != (uint32_t(want[0]) << 16 | uint32_t(want[1]) << 8 | want[2]);
          } else {
            touched += got != 0xA5A5A5A5;
          }
        }
      EXPECT_EQ(wrong, 0) << bpp << " bits, part " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
      EXPECT_EQ(touched, 0) << bpp << " bits, part " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
  }
}

TEST(DecodeFrame, WhatVideoMemoryDoesNotHoldIsBlack) {
  // 100-pixel rows of 32 bits, 50 of them: the rest of a 640 x 480 picture is black.
  vpc::Frame f;
  f.width = 640;
  f.height = 480;
  f.bpp = 32;
  f.row_bytes = 400;
  f.bytes.assign(400 * 50, 0x77);
  for (const vpc::Rect& r : {vpc::Rect{0, 0, 640, 480}, vpc::Rect{90, 40, 120, 60}, vpc::Rect{200, 10, 300, 20}}) {
    vpc::Picture out{640, 480, std::vector<uint32_t>(640 * 480, 0xA5A5A5A5)};
    vpc::decode_frame(f, r, out);
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        const int want = x < 100 && y < 50 ? 0x77 : 0;
        ASSERT_EQ(int(out.at(x, y) >> 8 & 255), want) << x << "," << y;
      }
    if (r.x1 < 640) {
      EXPECT_EQ(out.at(r.x1, r.y0), 0xA5A5A5A5u) << "beside the part";
    }
  }
}

TEST_F(ScanOut, EightBitModesGoThroughTheDac) {
  set_mode(0x4F02, 0x4101);
  // Port 0x3C8 selects the palette entry, and the next three writes to 0x3C9 are its red, green
  // and blue, so the order matters.
  outp(0x3C8, 200);
  for (int v : {63, 32, 1}) outp(0x3C9, v);
  vpc::video_memory()[479 * 640 + 10] = 200;
  const vpc::Picture p = vpc::scan_out();
  // DAC values have six bits and widen as v << 2 | v >> 4: 63 gives 255, 32 gives 128 | 2 = 130,
  // and 1 gives 4.
  expect_rgb(p, 10, 479, 255, 130, 4);
}

TEST_F(ScanOut, Mode13hIs320By200AndStretchesTo4By3) {
  set_mode(0x0013);
  vpc::set_dac(5, {63, 0, 0});
  vpc::set_dac(6, {0, 0, 63});
  vpc::video_memory()[0] = 5;               // (0, 0)
  vpc::video_memory()[199 * 320 + 319] = 6; // (319, 199)
  const vpc::Picture p = vpc::scan_out();
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 200);
  expect_rgb(p, 0, 0, 255, 0, 0);
  expect_rgb(p, 319, 199, 0, 0, 255);
  vpc::Picture d;
  vpc::scan_out_display(d);
  ASSERT_EQ(d.width, 640);
  ASSERT_EQ(d.height, 480);
  // Columns doubled; the 2.4 rows of each source row are whole where they lie inside it and
  // blended on its border (source row 0 covers rows 0 and 1, row 2 blends rows 0 and 1).
  for (int y : {0, 1}) {
    expect_rgb(d, 0, y, 255, 0, 0);
    expect_rgb(d, 1, y, 255, 0, 0);
  }
  expect_rgb(d, 2, 0, 0, 0, 0);
  const uint32_t blend = d.at(0, 2) >> 16;
  EXPECT_GT(blend, 0u);
  EXPECT_LT(blend, 255u);
  expect_rgb(d, 0, 3, 0, 0, 0);
  expect_rgb(d, 638, 479, 0, 0, 255);
  expect_rgb(d, 639, 478, 0, 0, 255);
  expect_rgb(d, 639, 476, 0, 0, 0);
}

TEST_F(ScanOut, OtherSizesShowFromTheTopLeftAndTextModeIsBlack) {
  set_mode(0x4F02, 0x4103);  // 800 x 600 x 8
  vpc::set_dac(9, {63, 63, 63});
  // Were the rows taken as 640 bytes long, byte 800 would show up at (160, 1) instead.
  vpc::video_memory()[1 * 800 + 0] = 9;  // (0, 1) with 800-byte rows
  vpc::Picture p = vpc::scan_out();
  ASSERT_EQ(p.width, 640);
  expect_rgb(p, 0, 1, 255, 255, 255);
  // Text mode still gives a picture 640 wide, but the byte stored next must not appear in it as a
  // pixel.
  set_mode(0x0003);
  vpc::video_memory()[0] = 9;
  p = vpc::scan_out();
  ASSERT_EQ(p.width, 640);
  expect_rgb(p, 0, 0, 0, 0, 0);
}

TEST_F(ScanOut, PicturesAreWrittenAsPpmOrBmp) {
  vpc::Picture p;
  p.width = 3;
  p.height = 2;
  p.px = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  const std::string rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const ScratchDir dir("checkers-scanout");
  ASSERT_TRUE(dir.ok());
  const std::string ppm = dir.file("scan.ppm"), bmp = dir.file("scan.bmp");
  ASSERT_TRUE(vpc::write_picture(p, ppm));
  ASSERT_TRUE(vpc::write_picture(p, bmp));
  std::ifstream a(ppm, std::ios::binary), b(bmp, std::ios::binary);
  const std::string pa((std::istreambuf_iterator<char>(a)), {}), pb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(pa, std::string("P6\n3 2\n255\n") + rgb);
  ASSERT_EQ(pb.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  EXPECT_EQ(pb.substr(0, 2), "BM");
  // Bottom row first, blue first: the first pixel stored is (0, 1) = 10, 11, 12.
  EXPECT_EQ(uint8_t(pb[54]), 12);
  EXPECT_EQ(uint8_t(pb[55]), 11);
  EXPECT_EQ(uint8_t(pb[56]), 10);
  EXPECT_FALSE(vpc::write_picture(p, dir.file("no/such/dir/x.ppm")));
}

}  // namespace
