// The bitmap font: file reading, alignment, clipping and the settings' ranges.
#include <gtest/gtest.h>

#include "media/chkFONT.h"
#include "testfiles.h"

namespace {

// The font module keeps its glyphs and text settings in globals, so the fixture clears the glyphs
// before each test and restores both afterwards. Loading tests build small font files and compare
// __font_data with a byte pattern. Drawing tests put simple dots or blocks into the glyphs, draw
// into a 640 x 480 buffer and compare the list of inked pixels with computed positions.
constexpr _BGR kInk{1, 2, 3};

// Restores the module's settings and glyphs around each test.
class Font : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_, __font_data, sizeof saved_);
    // Starts with blank glyphs, so only what a test sets can leave ink.
    std::memset(__font_data, 0, sizeof __font_data);
    buf_.assign(640 * 480, _BGR{0, 0, 0});
  }
  void TearDown() override {
    std::memcpy(__font_data, saved_, sizeof saved_);
    // These values are the starting state that the centred text test relies on, since it never
    // calls settextsettings.
    __font_hor = __font_vrt = 1;
    __font_gap = 2;
  }
  bool ink(int x, int y) const {
    const _BGR& p = buf_[y * 640 + x];
    return p.b == kInk.b && p.g == kInk.g && p.r == kInk.r;
  }
  // Lists pixels row by row and left to right; expected lists must have the same order to compare
  // equal.
  std::vector<std::pair<int, int>> inked() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (ink(x, y)) out.emplace_back(x, y);
    return out;
  }
  unsigned char saved_[256][16];
  std::vector<_BGR> buf_;
};

Bytes fontfile(unsigned char w, unsigned char h, size_t glyphbytes) {
  Bytes b = {'R', 'F', 'F', 1, w, h};
  // Glyph byte i is i * 7 + 1 modulo 256, so a shifted read shows up as a wrong value.
  for (size_t i = 0; i < glyphbytes; i++) b.push_back(static_cast<unsigned char>(i * 7 + 1));
  return b;
}

TEST_F(Font, LoadsTheGlyphsByDosName) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir("QORV", 0777), 0);
  ASSERT_TRUE(writefile("QORV/chkr.rff", fontfile(8, 16, 4096)));
  EXPECT_EQ(fontusable("qorV\\chkr.rff"), 1);
  loadfont("qorV\\chkr.rff");
  EXPECT_EQ(__font_data[0][0], 1);
  // Row 3 of glyph 200 is byte 200 * 16 + 3 = 3203, and 3203 * 7 + 1 = 22422 is 150 modulo 256.
  EXPECT_EQ(__font_data[200][3], static_cast<unsigned char>((200 * 16 + 3) * 7 + 1));
  EXPECT_EQ(__font_data[255][15], static_cast<unsigned char>(4095 * 7 + 1));
  EXPECT_EQ(__font_curnt_h.type, 1);
  EXPECT_EQ(__font_curnt_r.height, 16);
}

TEST_F(Font, UnusableFilesChangeNothingOrOnlyCompleteGlyphs) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* what;
    Bytes file;
    int usable;
    int glyphsloaded;
  };
  // 40 glyph bytes hold two whole glyphs of 16 and half of a third. Such a file counts as
  // unusable, yet loadfont still takes glyphs 0 and 1.
  const Case cases[] = {
      {"wrong width", fontfile(9, 16, 4096), 0, 0},
      {"wrong height", fontfile(8, 8, 4096), 0, 0},
      {"header only", fontfile(8, 16, 0), 0, 0},
      {"ends inside glyph 2", fontfile(8, 16, 40), 0, 2},
      {"cut before the sizes", Bytes{'R', 'F', 'F'}, 0, 0},
      {"longer than needed", fontfile(8, 16, 5000), 1, 256},
  };
  for (const Case& c : cases) {
    // Marks every glyph as untouched. The row tested below holds 112 * g + 36 modulo 256 when
    // loaded, a multiple of 4, so it can never equal 0xEE.
    std::memset(__font_data, 0xEE, sizeof __font_data);
    ASSERT_TRUE(writefile("f.rff", c.file));
    EXPECT_EQ(fontusable("f.rff"), c.usable) << c.what;
    loadfont("f.rff");
    for (int g = 0; g < 256; g++)
      EXPECT_EQ(__font_data[g][5], g < c.glyphsloaded ? static_cast<unsigned char>((g * 16 + 5) * 7 + 1) : 0xEE)
          << c.what << " glyph " << g;
  }
  std::memset(__font_data, 0xEE, sizeof __font_data);
  loadfont("missing.rff");
  EXPECT_EQ(fontusable("missing.rff"), 0);
  EXPECT_EQ(__font_data[0][0], 0xEE);
}

// "YOU WIN" centred at (240, 240): first character at x = 205, y = 232, pitch 10.
TEST_F(Font, CentredTextStartsWhereTheGameExpects) {
  for (int c = 0; c < 256; c++) __font_data[c][0] = 0x80;  // one dot at each cell's corner
  outtextxys(240, 240, "YOU WIN", buf_.data(), kInk);
  std::vector<std::pair<int, int>> want;
  // Seven characters at a pitch of 8 + 2 count as 70 pixels, the gap after the last one included,
  // so the text starts at 240 - 35 = 205. Half the height of 16 gives 240 - 8 = 232.
  for (int k = 0; k < 7; k++) want.emplace_back(205 + 10 * k, 232);
  EXPECT_EQ(inked(), want);
  EXPECT_EQ(want.back().first, 265);
}

TEST_F(Font, AlignmentsAndGap) {
  for (int c = 0; c < 256; c++) __font_data[c][0] = 0x80;
  struct Case {
    int hor, vrt, gap, x0, y0, pitch;
  };
  // Setting 0 starts at the given point, 1 centres and 2 ends there. With a gap of 5 the text is 3
  // * 13 = 39 wide, and half of it rounds down to 19.
  for (Case c : {Case{0, 0, 0, 100, 100, 8}, Case{2, 2, 2, 100 - 30, 100 - 16, 10},
                 Case{1, 0, 5, 100 - 19, 100, 13}, Case{0, 1, 2, 100, 92, 10}}) {
    buf_.assign(640 * 480, _BGR{0, 0, 0});
    settextsettings(c.hor, c.vrt, c.gap);
    outtextxys(100, 100, "abc", buf_.data(), kInk);
    std::vector<std::pair<int, int>> want;
    for (int k = 0; k < 3; k++) want.emplace_back(c.x0 + c.pitch * k, c.y0);
    EXPECT_EQ(inked(), want) << c.hor << c.vrt << c.gap;
  }
  settextsettings(0, 0, 0);
  // The values before this call are all 0, so a range error that clamped to an upper limit or
  // stored the value would show.
  settextsettings(3, -1, -5);  // all out of range: nothing changes
  EXPECT_EQ(__font_hor, 0);
  EXPECT_EQ(__font_vrt, 0);
  EXPECT_EQ(__font_gap, 0);
}

TEST_F(Font, ClippedAtTheBufferEdges) {
  std::memset(__font_data['#'], 0xFF, 16);  // a solid block
  outtextxy(-8, 0, "#", buf_.data(), kInk);
  EXPECT_TRUE(inked().empty());
  outtextxy(-3, 0, "#", buf_.data(), kInk);
  std::vector<std::pair<int, int>> got = inked();
  EXPECT_EQ(got.size(), 5u * 16);
  // Rows lie end to end in the buffer, so an unclipped column -1 would appear at x = 639 of the
  // row above.
  for (auto [x, y] : got) EXPECT_LE(x, 4);

  buf_.assign(640 * 480, _BGR{0, 0, 0});
  outtextxy(636, -10, "#", buf_.data(), kInk);  // rows -10..5 and columns 636..643
  got = inked();
  // Columns 636 to 639 and rows 0 to 5 remain.
  EXPECT_EQ(got.size(), 4u * 6);
  buf_.assign(640 * 480, _BGR{0, 0, 0});
  outtextxy(0, 470, "#", buf_.data(), kInk);  // rows 470..485
  EXPECT_EQ(inked().size(), 8u * 10);
  buf_.assign(640 * 480, _BGR{0, 0, 0});
  outtextxy(640, 0, "#", buf_.data(), kInk);
  outtextxy(0, 480, "#", buf_.data(), kInk);
  outtextxy(-100000, -100000, "#", buf_.data(), kInk);
  EXPECT_TRUE(inked().empty());
}

TEST_F(Font, RowBitsAndUnsignedCodes) {
  __font_data[200][0] = 0xA1;  // pixels 0, 2 and 7
  // Where char is signed, 200 is a negative value; the code must be read as unsigned to reach
  // glyph 200.
  const char s[] = {static_cast<char>(200), 0};
  outtextxy(10, 20, s, buf_.data(), kInk);
  EXPECT_EQ(inked(), (std::vector<std::pair<int, int>>{{10, 20}, {12, 20}, {17, 20}}));
  // A background other than black shows whether clear bits paint anything.
  buf_.assign(640 * 480, _BGR{7, 7, 7});
  outtextxys(320, 240, "", buf_.data(), kInk);
  EXPECT_TRUE(inked().empty());
  __font_showrow8(5, 5, 0, buf_.data(), kInk);  // a clear row leaves the background
  EXPECT_EQ(buf_[5 * 640 + 5].b, 7);
}

}  // namespace
