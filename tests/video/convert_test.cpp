// The conversions of the six output modes against their reference forms and hand-worked pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "levels.h"
#include "frames.h"
#include "video/gengcpp.h"
#include "literal.h"

namespace {

using Frame = std::vector<_BGR>;

std::vector<unsigned char> tablefor(const std::vector<_BGRA>& pal) {
  std::vector<unsigned char> tab(NEARESTTAB_SIZE);
  buildnearesttab(pal.data(), tab.data());
  return tab;
}

// A table that hands back one field of the index, so a test can read what the conversion looked up.
std::vector<unsigned char> fieldtable(int shift, int mask) {
  std::vector<unsigned char> tab(NEARESTTAB_SIZE);
  for (unsigned i = 0; i < NEARESTTAB_SIZE; i++) tab[i] = (unsigned char)((i >> shift) & mask);
  return tab;
}

struct Material {
  const char* name;
  Frame frame;
  std::vector<_BGRA> pal;
};

std::vector<Material> materials() {
  std::vector<Material> m;
  m.push_back({"random frame, random palette", vframes::randomframe(1), vframes::randompalette(2)});
  m.push_back({"game frame, cube palette", vframes::gameframe(3), vframes::cubepalette()});
  m.push_back({"game frame, random palette", vframes::gameframe(4), vframes::randompalette(5)});
  Frame white(640 * 480, _BGR{255, 255, 255}), black(640 * 480, _BGR{0, 0, 0});
  m.push_back({"white frame, cube palette", white, vframes::cubepalette()});
  m.push_back({"black frame, random palette", black, vframes::randompalette(6)});
  // Near the clamps: every channel 0..15 or 240..255.
  Frame edges = vframes::randomframe(7);
  for (auto& p : edges) {
    p.b = (p.b & 1) ? (p.b & 15) : (240 | (p.b & 15));
    p.g = (p.g & 1) ? (p.g & 15) : (240 | (p.g & 15));
    p.r = (p.r & 1) ? (p.r & 15) : (240 | (p.r & 15));
  }
  m.push_back({"frame at the clamps, random palette", edges, vframes::randompalette(8)});
  return m;
}

TEST_P(EachLevel, FastFormsMatchTheReferenceBitForBit) {
  for (Material& m : materials()) {
    SCOPED_TRACE(m.name);
    const Frame before = m.frame;
    auto tab = tablefor(m.pal);

    std::vector<_BGRA> a32(640 * 480, _BGRA{1, 2, 3, 0xAB}), b32 = a32;
    convert24to32(m.frame.data(), a32.data(), 307200);
    convert24to32_literal(m.frame.data(), b32.data(), 307200);
    EXPECT_EQ(0, std::memcmp(a32.data(), b32.data(), a32.size() * 4)) << "mode 1";

    std::vector<unsigned short> a16(640 * 480), b16(640 * 480);
    convert24to16(m.frame.data(), a16.data());
    convert24to16_literal(m.frame.data(), b16.data());
    EXPECT_EQ(a16, b16) << "mode 3";

    std::vector<unsigned char> a8(640 * 480), b8(640 * 480);
    Frame wa(640 * 480), wb(640 * 480);
    convertdiffuse(m.frame.data(), wa.data(), a8.data(), tab.data(), m.pal.data());
    convertdiffuse_literal(m.frame.data(), wb.data(), b8.data(), tab.data(), m.pal.data());
    EXPECT_EQ(a8, b8) << "mode 4";
    EXPECT_EQ(0, std::memcmp(wa.data(), wb.data(), wa.size() * 3)) << "mode 4 diffused frame";
    std::fill(a8.begin(), a8.end(), 0);
    convertdiffuse_indices(m.frame.data(), wa.data(), a8.data(), tab.data(), m.pal.data());
    EXPECT_EQ(a8, b8) << "mode 4, the indices alone";

    convertdither(m.frame.data(), a8.data(), tab.data());
    convertdither_literal(m.frame.data(), b8.data(), tab.data());
    EXPECT_EQ(a8, b8) << "mode 5";

    std::vector<unsigned char> a6(64000), b6(64000);
    convertreduce(m.frame.data(), a6.data(), tab.data());
    convertreduce_literal(m.frame.data(), b6.data(), tab.data());
    EXPECT_EQ(a6, b6) << "mode 6";

    EXPECT_EQ(0, std::memcmp(before.data(), m.frame.data(), before.size() * 3))
        << "the frame itself is never modified";
  }
}

// The working frame is filled in full by the diffusion; what it held before must not matter.
TEST_P(EachLevel, DiffusionIgnoresWhatTheWorkingFrameHeld) {
  const Frame f = vframes::gameframe(12);
  const auto pal = vframes::randompalette(13);
  auto tab = tablefor(pal);
  std::vector<unsigned char> want(640 * 480), got(640 * 480);
  Frame wantwork(640 * 480);
  convertdiffuse_literal(f.data(), wantwork.data(), want.data(), tab.data(), pal.data());
  for (uint32_t junk : {0u, 1u, 2u}) {
    SCOPED_TRACE("junk " + std::to_string(junk));
    Frame work = junk == 0 ? Frame(640 * 480, _BGR{255, 255, 255})
                           : vframes::randomframe(100 + junk);
    Frame room = work;
    convertdiffuse(f.data(), work.data(), got.data(), tab.data(), pal.data());
    EXPECT_EQ(want, got);
    EXPECT_EQ(0, std::memcmp(wantwork.data(), work.data(), work.size() * 3));
    std::fill(got.begin(), got.end(), 0);
    convertdiffuse_indices(f.data(), room.data(), got.data(), tab.data(), pal.data());
    EXPECT_EQ(want, got) << "the indices alone";
  }
}

// Frames whose error is all at the ends of the rows, where the rows of a band meet the next
// band's, in the last band, or that pushes every pixel past 0 and 255: each against the
// reference, with the working frame kept and with the indices alone over a working frame of junk.
TEST_P(EachLevel, DiffusionAtTheEndsOfRowsAndBandsAndAtTheClamps) {
  const Frame noise = vframes::randomframe(21);
  auto like = [&](auto keep) {
    Frame f(640 * 480, _BGR{128, 128, 128});
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (keep(x, y)) f[y * 640 + x] = noise[y * 640 + x];
    return f;
  };
  // Palettes of few colours far apart: large errors, the shares often beyond either clamp.
  std::vector<_BGRA> stark(256, _BGRA{0, 0, 0, 0});
  for (int i = 0; i < 256; i++) stark[i] = i & 1 ? _BGRA{255, 255, 255, 0} : _BGRA{0, 0, 0, 0};
  std::vector<_BGRA> greys(256);
  for (int i = 0; i < 256; i++) greys[i] = i & 1 ? _BGRA{96, 96, 96, 0} : _BGRA{160, 160, 160, 0};
  Frame checker(640 * 480);
  for (int i = 0; i < 640 * 480; i++) {
    const unsigned char v = ((i % 640) + (i / 640)) & 1 ? 255 : 0;
    checker[i] = {v, (unsigned char)(255 - v), v};
  }
  const struct {
    const char* name;
    Frame frame;
    std::vector<_BGRA> pal;
  } cases[] = {
      {"the first and last two columns", like([](int x, int) { return x < 2 || x >= 638; }),
       vframes::randompalette(22)},
      {"the first and last rows of every 12 and 16", like([](int, int y) {
         return y % 12 == 0 || y % 12 == 11 || y % 16 == 0 || y % 16 == 15;
       }),
       vframes::randompalette(23)},
      {"the last rows only", like([](int, int y) { return y >= 456; }), vframes::randompalette(24)},
      {"the top-left and bottom-right corners",
       like([](int x, int y) { return (x < 40 && y < 40) || (x >= 600 && y >= 440); }), stark},
      {"black and white against two greys", checker, greys},
      {"noise against black and white", noise, stark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tab = tablefor(c.pal);
    std::vector<unsigned char> want(640 * 480), got(640 * 480, 0xEE);
    Frame wantwork(640 * 480), work = vframes::randomframe(25);
    convertdiffuse_literal(c.frame.data(), wantwork.data(), want.data(), tab.data(), c.pal.data());
    convertdiffuse(c.frame.data(), work.data(), got.data(), tab.data(), c.pal.data());
    EXPECT_EQ(want, got);
    EXPECT_EQ(0, std::memcmp(wantwork.data(), work.data(), work.size() * 3)) << "diffused frame";
    Frame junk = vframes::randomframe(26);
    std::fill(got.begin(), got.end(), 0xEE);
    convertdiffuse_indices(c.frame.data(), junk.data(), got.data(), tab.data(), c.pal.data());
    EXPECT_EQ(want, got) << "the indices alone";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EachLevel, kAllLevels, levelname);

TEST(Conversions, ValidByteClamps) {
  const struct { short in; unsigned char out; } cases[] = {
      {-32768, 0}, {-1, 0}, {0, 0}, {1, 1}, {128, 128}, {255, 255}, {256, 255}, {32767, 255}};
  for (auto c : cases) EXPECT_EQ(c.out, VALIDBYTEi(c.in)) << c.in;
}

TEST(Conversions, To32KeepsTheFourthByteForAnyLength) {
  for (const pixels::Level level : levels::all())
  for (unsigned long l : {1ul, 2ul, 3ul, 5ul, 6ul, 7ul, 640ul}) {
    levels::At at(level);
    SCOPED_TRACE(std::string(pixels::level_name(level)) + ", length " + std::to_string(l));
    Frame src = vframes::randomframe((uint32_t)l);
    std::vector<_BGRA> dst(l + 1, _BGRA{9, 9, 9, 0x5A});
    convert24to32(src.data(), dst.data(), l);
    for (unsigned long i = 0; i < l; i++) {
      EXPECT_EQ(src[i].b, dst[i].b);
      EXPECT_EQ(src[i].g, dst[i].g);
      EXPECT_EQ(src[i].r, dst[i].r);
      EXPECT_EQ(0x5A, dst[i].a);
    }
    EXPECT_EQ(9, dst[l].b) << "nothing written past l pixels";
  }
}

TEST(Conversions, To32WithASecondDestinationWritesBothAlike) {
  for (const pixels::Level level : levels::all())
    for (unsigned long l : {1ul, 2ul, 5ul, 7ul, 8ul, 9ul, 10ul, 17ul, 640ul, 307200ul}) {
      levels::At at(level);
      SCOPED_TRACE(std::string(pixels::level_name(level)) + ", length " + std::to_string(l));
      Frame src = vframes::randomframe((uint32_t)l + 100);
      // Fourth bytes that differ from pixel to pixel, so a lost or shifted one shows.
      std::vector<_BGRA> dst(l + 1), want;
      for (unsigned long i = 0; i <= l; i++) dst[i] = {9, 9, 9, (unsigned char)(i * 37 + 5)};
      want = dst;
      convert24to32_literal(src.data(), want.data(), l);
      std::vector<unsigned char> second(4 * (l + 1), 0xC3);
      convert24to32dual(src.data(), dst.data(), second.data(), l);
      EXPECT_EQ(0, std::memcmp(want.data(), dst.data(), 4 * (l + 1))) << "first destination";
      EXPECT_EQ(0, std::memcmp(want.data(), second.data(), 4 * l)) << "second destination";
      for (int k = 0; k < 4; k++) EXPECT_EQ(0xC3, second[4 * l + k]) << "nothing past l pixels";
    }
}

TEST(Conversions, Dither565Pixels) {
  Frame f(640 * 480, _BGR{255, 255, 255});
  std::vector<unsigned short> out(640 * 480);
  convert24to16(f.data(), out.data());
  for (int i : {0, 1, 640, 641, 307199}) EXPECT_EQ(0xFFFF, out[i]);
  std::fill(f.begin(), f.end(), _BGR{0, 0, 0});
  convert24to16(f.data(), out.data());
  for (int i : {0, 1, 640, 641, 307199}) EXPECT_EQ(0x0000, out[i]);
  // Red 8: d = 3 at (0, 0) gives red5 0; d = 0 at (0, 1) gives red5 1.
  std::fill(f.begin(), f.end(), _BGR{0, 0, 8});
  convert24to16(f.data(), out.data());
  EXPECT_EQ(0, out[0] >> 11);
  EXPECT_EQ(1, out[640] >> 11);
  // Green 6 less d: 3 at (0, 0) -> 0, 1 at (1, 0) -> 1 (5 >> 2), 2 at (1, 1) -> 1 (4 >> 2).
  std::fill(f.begin(), f.end(), _BGR{0, 6, 0});
  convert24to16(f.data(), out.data());
  EXPECT_EQ(0, (out[0] >> 5) & 63);
  EXPECT_EQ(1, (out[1] >> 5) & 63);
  EXPECT_EQ(1, (out[641] >> 5) & 63);
}

TEST(Conversions, Dither44ClampsAndOffsets) {
  Frame f(640 * 480, _BGR{255, 255, 255});
  std::vector<unsigned char> out(640 * 480);
  auto red = fieldtable(11, 63), blue = fieldtable(0, 31);
  // (0, 3) has d = 0: 255 + 7 clamps to 255 before the shift.
  convertdither(f.data(), out.data(), red.data());
  EXPECT_EQ(63, out[3 * 640]);
  convertdither(f.data(), out.data(), blue.data());
  EXPECT_EQ(31, out[3 * 640]);
  // (0, 0) has d = 15: a channel of 0 gives 0; of 16 gives (16 - 15 + 7) >> 2 = 2 (red),
  // (16 - 15 + 8) >> 3 = 1 (blue).
  std::fill(f.begin(), f.end(), _BGR{0, 0, 0});
  convertdither(f.data(), out.data(), red.data());
  EXPECT_EQ(0, out[0]);
  std::fill(f.begin(), f.end(), _BGR{16, 16, 16});
  convertdither(f.data(), out.data(), red.data());
  EXPECT_EQ(2, out[0]);
  convertdither(f.data(), out.data(), blue.data());
  EXPECT_EQ(1, out[0]);
}

TEST(Conversions, DiffusionSpreadsToTheUnvisitedNeighbours) {
  // Every palette entry is (6, 6, 6), so every pixel maps to index 0 and its error is v - 6.
  std::vector<_BGRA> pal(256, _BGRA{6, 6, 6, 0});
  std::vector<unsigned char> tab(NEARESTTAB_SIZE, 0), out(640 * 480);
  Frame f(640 * 480, _BGR{5, 0, 0}), work(640 * 480);
  convertdiffuse(f.data(), work.data(), out.data(), tab.data(), pal.data());
  // (0, 0): e = -1; the right neighbour gets (7 * -1) >> 4 = -1, not 0.
  EXPECT_EQ(4, work[1].b);
  // (0, 1): -1 from above ((3 * -1) >> 4), then from (1, 0) with e = -2: (5 * -2) >> 4 = -1.
  EXPECT_EQ(3, work[640].b);

  // Error of the last column goes only to the lower-left and below.
  pal.assign(256, _BGRA{0, 0, 0, 0});
  f.assign(640 * 480, _BGR{0, 0, 0});
  f[639].b = 160;
  convertdiffuse(f.data(), work.data(), out.data(), tab.data(), pal.data());
  EXPECT_EQ(0, work[640].b) << "nothing wraps to the next row's start";
  EXPECT_EQ(50, work[640 + 638].b);  // (5 * 160) >> 4
  // (639, 1): 30 from above, then 7/16 of (638, 1)'s own error of 50.
  EXPECT_EQ(30 + ((7 * 50) >> 4), work[640 + 639].b);
  EXPECT_EQ(0, work[640 + 637].b);

  // Error of the last row goes only to the right.
  f.assign(640 * 480, _BGR{0, 0, 0});
  f[479 * 640].g = 32;
  convertdiffuse(f.data(), work.data(), out.data(), tab.data(), pal.data());
  EXPECT_EQ(14, work[479 * 640 + 1].g);  // (7 * 32) >> 4
  EXPECT_EQ(6, work[479 * 640 + 2].g);   // (7 * 14) >> 4

  // Two calls on the same frame give the same indices.
  Frame g = vframes::gameframe(11);
  auto cube = vframes::cubepalette();
  auto ctab = tablefor(cube);
  std::vector<unsigned char> again(640 * 480);
  convertdiffuse(g.data(), work.data(), out.data(), ctab.data(), cube.data());
  convertdiffuse(g.data(), work.data(), again.data(), ctab.data(), cube.data());
  EXPECT_EQ(out, again);
}

TEST(Conversions, ReductionReadsTheRightSourceBlocks) {
  auto red = fieldtable(11, 63);
  std::vector<unsigned char> out(64000);
  Frame f(640 * 480, _BGR{0, 0, 0});
  auto row = [&](int y, unsigned char v) {
    for (int x = 0; x < 640; x++) f[y * 640 + x].r = v;
  };
  // Output row 5 reads source rows 12 and 13 (weight 13) and 14 (weight 6).
  row(12, 100);
  row(13, 100);
  row(14, 200);
  // Output row 199 reads rows 477 to 479.
  row(477, 255);
  row(478, 255);
  row(479, 255);
  convertreduce(f.data(), out.data(), red.data());
  EXPECT_EQ((13 * 400 + 6 * 400) >> 8, out[5 * 320]);
  EXPECT_EQ(0, out[4 * 320]);  // row 4 reads 9 to 11
  EXPECT_EQ((13 * 2 * 200) >> 8, out[6 * 320]) << "row 6 reads 14 to 16";
  EXPECT_EQ(63, out[199 * 320 + 17]);
  EXPECT_EQ((6 * 2 * 255) >> 8, out[198 * 320]) << "row 198 reads 475 to 477";
  // Output column 319 reads source columns 638 and 639; blue keeps only 5 bits.
  f.assign(640 * 480, _BGR{0, 0, 0});
  for (int y = 0; y < 480; y++) f[y * 640 + 639] = {255, 0, 255};
  convertreduce(f.data(), out.data(), red.data());
  EXPECT_EQ((13 * 2 * 255 + 6 * 255) >> 8, out[319]);
  EXPECT_EQ(0, out[318]);
  auto blue = fieldtable(0, 31);
  convertreduce(f.data(), out.data(), blue.data());
  EXPECT_EQ((13 * 2 * 255 + 6 * 255) >> 9, out[319]);
}

}  // namespace
