// Palette files: palette8, the DAC and the nearest-colour table after loadpalette.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "frames.h"
#include "scratch.h"
#include "literal.h"
#include "vpcsetup.h"

namespace {

namespace fs = std::filesystem;

// Runs each case in a scratch directory holding a QORV folder, since loadpalette is given relative
// paths. The globals are cleared before and after, because cases rely on starting with no table
// and a zeroed palette.
class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    vtest::machine();
    vtest::forget();
    ASSERT_TRUE(scratch.ok());
    fs::create_directories(dir / "QORV");
  }
  void TearDown() override { vtest::forget(); }
  // The default of 1024 bytes is a whole palette, 256 entries of 4 bytes. A smaller count makes a
  // truncated file; a larger one would read past pal.
  void write(const char* name, const std::vector<_BGRA>& pal, size_t bytes = 1024) {
    std::ofstream f(dir / "QORV" / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(pal.data()), (std::streamsize)bytes);
  }
  // Declared before dir, which is initialised from it.
  const ScratchDir scratch;  // the working directory while a case runs
  const fs::path dir = scratch.path();
};

TEST_F(Palette, LoadsColoursTableAndDac) {
  std::vector<_BGRA> pal = vframes::randompalette(31);
  // White tests the clamp in (v + 1) >> 2: 256 >> 2 is 64, held to 63. The 9 in the fourth byte
  // must reach palette8 as it is. In entry 1, blue 4 and green 3 both give 1, while red 2 gives 3
  // >> 2 = 0.
  pal[0] = {255, 255, 255, 9};
  pal[1] = {4, 3, 2, 0};  // blue 4, green 3, red 2
  pal[2] = {250, 251, 2, 0};
  write("check1.pal", pal);
  for (int mode : {4, 5, 6}) {
    SCOPED_TRACE(mode);
    outmode = (unsigned char)mode;
    // Neither the case nor the backslash matches the file written above, so the lookup has to
    // translate both.
    loadpalette("qorv\\CHECK1.PAL");
    EXPECT_EQ(0, std::memcmp(palette8, pal.data(), 1024));
    ASSERT_NE(nullptr, nearesttab);
    std::vector<unsigned char> want(NEARESTTAB_SIZE);
    buildnearesttab_literal(pal.data(), want.data());
    EXPECT_EQ(0, std::memcmp(want.data(), nearesttab, NEARESTTAB_SIZE));
    const struct { int i, r, g, b; } dac[] = {{0, 63, 63, 63}, {1, 0, 1, 1}, {2, 0, 63, 62}};
    for (auto d : dac) {
      vpc::DacEntry e = vpc::dac(d.i);
      EXPECT_EQ(d.r, e.r) << d.i;
      EXPECT_EQ(d.g, e.g) << d.i;
      EXPECT_EQ(d.b, e.b) << d.i;
    }
    for (int i = 3; i < 256; i++)
      ASSERT_EQ(std::min(63, (pal[i].g + 1) >> 2), vpc::dac(i).g) << i;
    vtest::forget();
  }
}

TEST_F(Palette, DirectColourModesTouchNothing) {
  write("check1.pal", vframes::randompalette(32));
  // A marker in the DAC. The file exists, so it is the output mode alone that must keep
  // loadpalette from changing the entry.
  vpc::set_dac(7, {1, 2, 3});
  for (int mode : {1, 2, 3}) {
    outmode = (unsigned char)mode;
    loadpalette("QORV\\check1.pal");
    EXPECT_EQ(nullptr, nearesttab);
    EXPECT_EQ(0, palette8[7].r);
    EXPECT_EQ(2, vpc::dac(7).g);
  }
}

TEST_F(Palette, ShortFileKeepsTheRestOfThePreviousPalette) {
  outmode = 5;
  std::vector<_BGRA> first = vframes::randompalette(33), second = vframes::randompalette(34);
  write("check1.pal", first);
  // 42 bytes: ten whole entries, then blue and green of entry 10. Entries from 11 on must remain
  // those of the first file.
  write("check2.pal", second, 10 * 4 + 2);
  loadpalette("QORV\\check1.pal");
  loadpalette("QORV\\check2.pal");
  EXPECT_EQ(0, std::memcmp(palette8, second.data(), 10 * 4 + 2));
  EXPECT_EQ(0, std::memcmp(&palette8[11], &first[11], (256 - 11) * 4));
  // The table must be rebuilt from the mixture in memory, not from either file alone.
  std::vector<_BGRA> mixed(palette8, palette8 + 256);
  std::vector<unsigned char> want(NEARESTTAB_SIZE);
  buildnearesttab(mixed.data(), want.data());
  EXPECT_EQ(0, std::memcmp(want.data(), nearesttab, NEARESTTAB_SIZE));
  EXPECT_EQ(std::min(63, (first[100].r + 1) >> 2), vpc::dac(100).r);
}

TEST_F(Palette, MissingFileKeepsThePaletteAndStillGivesATable) {
  outmode = 4;
  loadpalette("QORV\\nothere.pal");
  ASSERT_NE(nullptr, nearesttab) << "built from the palette in memory";
  EXPECT_EQ(0, nearesttab[12345]);
  std::vector<_BGRA> pal = vframes::randompalette(35);
  write("check1.pal", pal);
  loadpalette("QORV\\check1.pal");
  // The address is kept to show that a failed load neither frees nor replaces the table.
  unsigned char* table = nearesttab;
  vpc::DacEntry before = vpc::dac(50);
  loadpalette("QORV\\nothere.pal");
  EXPECT_EQ(table, nearesttab) << "the table stays";
  EXPECT_EQ(0, std::memcmp(palette8, pal.data(), 1024));
  EXPECT_EQ(before.r, vpc::dac(50).r);
}

// Three different values, so that a swapped channel order would show.
TEST(PortPal, WritesIndexThenRedGreenBlue) {
  vtest::machine();
  PORTPal(200, 10, 20, 30);
  vpc::DacEntry e = vpc::dac(200);
  EXPECT_EQ(10, e.r);
  EXPECT_EQ(20, e.g);
  EXPECT_EQ(30, e.b);
}

}  // namespace
