// What the game relies on in the drawings: mask conventions, cursor hot spots, seamless loops
// and wraps, the closing screen's marked area, the embedded about picture, and the font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "core/art.h"
#include "core/assets.h"
#include "core/font.h"
#include "media/chkFONT.h"
#include "scratch.h"
#include "screens/ABT.h"

namespace {

// Averages, over a's pixels, the sum of the absolute differences of the three channels, so 0 means
// identical and a change of 0.5 in one channel on half the pixels gives 0.25. The loop runs to a's
// size, so b must hold at least as many pixels, and a must not be empty.
double diff(const ag::Image& a, const ag::Image& b) {
  double s = 0;
  for (size_t i = 0; i < a.px.size(); ++i)
    s += std::fabs(a.px[i].r - b.px[i].r) + std::fabs(a.px[i].g - b.px[i].g) + std::fabs(a.px[i].b - b.px[i].b);
  return s / a.px.size();
}

TEST(Pieces, MasksAreOpaqueInsideClearOutsideWithSoftEdgesAndShadow) {
  struct Kind {
    bool white, king;
    int design;
  };
  std::vector<Kind> kinds = {{false, false, 0}, {true, false, 0}, {false, true, 0}};
  // Only white kings are drawn with every design number; the other three kinds are tested with
  // design 0.
  for (int d = 0; d < ag::KING_DESIGNS; ++d) kinds.push_back({true, true, d});
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::to_string(k.white) + std::to_string(k.king) + std::to_string(k.design));
    ag::Piece p = ag::piece(k.white, k.king, k.design);
    ASSERT_EQ(p.img.w, 60);
    ASSERT_EQ(p.mask.size(), 3600u);
    // The mask value is how much background shows through: 255 at the corners leaves the board
    // untouched, 0 at the centre hides it.
    EXPECT_EQ(p.mask[0], 255);
    EXPECT_EQ(p.mask[59], 255);
    EXPECT_EQ(p.mask[59 * 60], 255);
    EXPECT_EQ(p.mask[30 * 60 + 30], 0);
    int soft = 0, shadow = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        int m = p.mask[y * 60 + x];
        // Partly transparent shadow pixels count as soft too, so the two tallies overlap.
        if (m > 0 && m < 255) ++soft;
        // Below and right of the piece the sprite is black and the mask lets part through.
        if (x > 50 && y > 40 && y < 55 && m < 255) {
          ++shadow;
          const ag::Col& c = p.img.at(x, y);
          // The colour is tested only where the mask is nearly clear. A lower value may belong to
          // the blended rim of the piece itself, which is allowed to have colour.
          if (m > 200) {
            EXPECT_LT(c.r + c.g + c.b, 0.05f);
          }
        }
      }
    EXPECT_GT(soft, 100);
    EXPECT_GT(shadow, 10);
  }
}

TEST(Pieces, TenDistinctKingDesigns) {
  std::vector<ag::Piece> kings;
  for (int d = 0; d < ag::KING_DESIGNS; ++d) kings.push_back(ag::piece(true, true, d));
  ag::Piece man = ag::piece(true, false);
  for (int a = 0; a < ag::KING_DESIGNS; ++a) {
    // On a 60 by 60 sprite a mean above 0.01 needs a total above 36, which is more than 12 pixels
    // turning from black to white.
    EXPECT_GT(diff(kings[a].img, man.img), 0.01) << "design " << a << " looks like a man";
    for (int b = a + 1; b < ag::KING_DESIGNS; ++b)
      EXPECT_GT(diff(kings[a].img, kings[b].img), 0.01) << a << " and " << b;
  }
}

TEST(Cursors, HotSpotIsTheTipAndMasksAreBinary) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "arrow");
    ag::Cursor c = busy ? ag::busy_cursor() : ag::arrow_cursor();
    ASSERT_EQ(c.idx.size(), 1024u);
    int shown = 0;
    for (uint8_t v : c.clear) {
      ASSERT_LE(v, 1);
      // Here 0 marks a drawn pixel and 1 a transparent one, so this counts the visible part of the
      // 32 by 32 cursor.
      shown += v == 0;
    }
    EXPECT_GT(shown, 60);
    EXPECT_LT(shown, 700);
    // Nothing reaches the last row and column, so no cursor is cut by the buffer edge.
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(c.clear[31 * 32 + i], 1);
      EXPECT_EQ(c.clear[i * 32 + 31], 1);
    }
    // Only the arrow is held to a drawn pixel at index 0; the busy cursor has no such check.
    if (!busy) {
      EXPECT_EQ(c.clear[0], 0) << "the arrow's tip is its top-left pixel";
    }
  }
}

TEST(Frames, LoopsCloseSeamlesslyAndHoverFramesChange) {
  // The logo and the title loop: the step from the last frame to the first is an ordinary one.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which ? "title" : "logo");
    int n = which ? 20 : 40;
    auto f = [&](int i) { return which ? ag::title_frame(i) : ag::logo_frame(i); };
    // The step from last frame to first is kept out of worst, which covers only neighbouring
    // frames. If the largest ordinary step is 0.02, the wrap may be at most about 0.03.
    double worst = 0, wrap = diff(f(n - 1), f(0));
    for (int i = 0; i + 1 < n; ++i) worst = std::max(worst, diff(f(i), f(i + 1)));
    EXPECT_GT(worst, 0) << "the loop does not move";
    EXPECT_LE(wrap, worst * 1.5 + 1e-6);
  }
  // A button's frames: rest differs from hover, and the animation moves every frame.
  ag::Image rest = ag::button_frame("Load", 0);
  // Frame 0 is the button at rest, so k = 1 also checks that the first hover frame already differs
  // from it.
  for (int k = 1; k < 20; ++k) EXPECT_GT(diff(ag::button_frame("Load", k), ag::button_frame("Load", k - 1)), 0) << k;
  EXPECT_GT(diff(rest, ag::button_frame("Load", 19)), 0.02);
}

TEST(AboutMaps, CloudsWrapAndBoltsFit) {
  for (int which = 0; which < 2; ++which) {
    ag::Map m = ag::cloud_map(which);
    EXPECT_EQ(m.w, 1024);
    EXPECT_EQ(m.h, which ? 160 : 128);
    double across = 0, wrap = 0, peak = 0;
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x + 1 < m.w; ++x) {
        // The steepest step between horizontal neighbours becomes the yardstick for the seam. The
        // cast is needed because std::max takes two arguments of one type and the map yields
        // floats.
        across = std::max(across, (double)std::fabs(m.at(x, y) - m.at(x + 1, y)));
        peak = std::max(peak, (double)m.at(x, y));
      }
      // Column w - 1 meets column 0 when the map repeats, so this pair must not differ more than
      // some pair inside the map does.
      wrap = std::max(wrap, (double)std::fabs(m.at(m.w - 1, y) - m.at(0, y)));
    }
    EXPECT_GT(peak, 200) << "clouds too faint";
    EXPECT_LE(wrap, across + 1e-3) << "cloud " << which << " shows a seam where it wraps";
  }
  for (int which = 0; which < 2; ++which) {
    ag::Map b = ag::bolt_map(which);
    EXPECT_LT(b.w, 620);
    EXPECT_LE(b.h, 458);
    float peak = 0;
    for (float v : b.v) peak = std::max(peak, v);
    EXPECT_GE(peak, 250);
    // The bolt reaches from its top row to its bottom rows.
    float top = 0, bottom = 0;
    for (int x = 0; x < b.w; ++x) {
      top = std::max(top, b.at(x, 0));
      // One bright pixel anywhere in the row is enough. The row read is eight up from the map's
      // height, so the map must be at least 8 rows high.
      bottom = std::max(bottom, b.at(x, b.h - 8));
    }
    EXPECT_GT(top, 100);
    EXPECT_GT(bottom, 100);
  }
}

TEST(ClosingScreen, MarksItsClickArea) {
  ag::Image img = ag::closing_screen();
  // The rim of the marked panel lies on the bounds; just outside them is the sky.
  auto lum = [&](int x, int y) { const ag::Col& c = img.at(x, y); return c.r + c.g + c.b; };
  // Each side is probed at its middle, one pixel inside the bound and three outside. Moving the
  // panel or the CLOSE constants without the other breaks the brightness step of 0.8, on a scale
  // where white is 3.
  int y = (ag::CLOSE_Y0 + ag::CLOSE_Y1) / 2, x = (ag::CLOSE_X0 + ag::CLOSE_X1) / 2;
  EXPECT_GT(lum(ag::CLOSE_X0 + 1, y), lum(ag::CLOSE_X0 - 3, y) + 0.8f);
  EXPECT_GT(lum(ag::CLOSE_X1 - 1, y), lum(ag::CLOSE_X1 + 3, y) + 0.8f);
  EXPECT_GT(lum(x, ag::CLOSE_Y0 + 1), lum(x, ag::CLOSE_Y0 - 3) + 0.8f);
  EXPECT_GT(lum(x, ag::CLOSE_Y1 - 1), lum(x, ag::CLOSE_Y1 + 3) + 0.8f);
}

TEST(AboutPicture, EmbeddedBytesAreTheDrawingBottomRowFirst) {
  ag::Image img = ag::about_picture();
  ASSERT_EQ(img.w, ABT_WIDTH);
  ASSERT_EQ(img.h, ABT_HEIGHT);
  int lit = 0, edges = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      // Rows are stored upside down with three bytes per pixel in blue, green, red order. Drawing
      // row 0 therefore starts at byte 127 * 256 * 3 = 97536, and row 127 at byte 0.
      const unsigned char* p = ABT_BMP + ((127 - y) * 256 + x) * 3;
      const ag::Col& c = img.at(x, y);
      ASSERT_EQ(p[0], ag::to8(c.b));
      ASSERT_EQ(p[1], ag::to8(c.g));
      ASSERT_EQ(p[2], ag::to8(c.r));
      lit += (p[0] | p[1] | p[2]) != 0;
      // The first column has no left neighbour; stepping back from it would compare with a pixel
      // of another row.
      if (x > 0) {
        const unsigned char* q = p - 3;
        int l1 = p[0] + p[1] + p[2], l0 = q[0] + q[1] + q[2];
        edges += std::abs(l1 - l0) > 120;
      }
    }
  // Mostly drawn, with strong edges for the relief to catch the light.
  EXPECT_GT(lit, 256 * 128 * 3 / 4);
  EXPECT_GT(edges, 500);
}

TEST(Font, EveryPrintableCharacterIsDrawnAndDistinct) {
  const ag::Font& f = ag::game_font();
  std::set<std::string> seen;
  for (int c = 33; c < 127; ++c) {
    // The explicit length keeps zero bytes, which are blank rows, from ending the string early.
    std::string rows(reinterpret_cast<const char*>(&f.glyphs[c * 16]), 16);
    EXPECT_NE(rows, std::string(16, '\0')) << "glyph " << c << " '" << (char)c << "' is blank";
    // insert reports false in second when the same 16 rows are already in the set, which exposes
    // two characters with one shape.
    EXPECT_TRUE(seen.insert(rows).second) << "glyph " << c << " '" << (char)c << "' repeats another";
  }
  std::string space(reinterpret_cast<const char*>(&f.glyphs[32 * 16]), 16);
  EXPECT_EQ(space, std::string(16, '\0'));
}

TEST(Font, TheGameLoadsTheGeneratedFile) {
  // A round trip: the generated bytes are written to disk, read by the game's own loader, and all
  // 256 glyphs are compared with the source, not just the printable ones.
  ag::Bytes b = ag::font_file(ag::game_font().glyphs);
  {
    // The game opens DOS names relative to the working directory.
    const ScratchDir here;
    ASSERT_TRUE(here.ok());
    ASSERT_TRUE(writefile("font.rff", Bytes(b.begin(), b.end())));
    EXPECT_EQ(fontusable("font.rff"), 1);
    loadfont("font.rff");
  }
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 16; ++r) ASSERT_EQ(__font_data[c][r], ag::game_font().glyphs[c * 16 + r]) << c << " " << r;
}

TEST(Font, ParserNamesTheFaultyLine) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const std::string ok16 = std::string(16 * 9, '.');
  std::string rows;
  for (int i = 0; i < 16; ++i) rows += "........\n";
  // Reasons are matched as substrings. Comment lines count towards the line number, codes are read
  // as hexadecimal so 141 exceeds a byte, and the last message gives 41 in decimal as 65.
  const Case cases[] = {
      {"# comment\nglyf 41\n", "line 2: expected 'glyph HH'"},
      {"glyph zz\n", "line 1: bad character code"},
      {"glyph 141\n", "line 1: bad character code"},
      {"glyph 41\n.......\n", "line 2: a glyph row is 8 cells"},
      {"glyph 41\n...x....\n", "line 2: a glyph row is 8 cells"},
      {"glyph 41\n........\n", "glyph 65 has fewer than 16 rows"},
  };
  for (const Case& c : cases) {
    ag::Font f;
    std::string err;
    EXPECT_FALSE(ag::parse_font(c.text, f, err)) << c.text;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  ag::Font f;
  std::string err;
  std::string twice = "glyph 41\n" + rows + "glyph 41\n" + rows;
  EXPECT_FALSE(ag::parse_font(twice, f, err));
  EXPECT_NE(err.find("drawn twice"), std::string::npos) << err;
  std::string one = "glyph 41 A\n" + rows;
  // The header with its newline takes 11 characters and each row 9, so this is index 40: row 3,
  // column 2.
  one[11 + 9 * 3 + 2] = '#';
  ASSERT_TRUE(ag::parse_font(one, f, err)) << err;
  // The leftmost cell is the highest bit, so column 2 sets bit 5, which is 0x20.
  EXPECT_EQ(f.glyphs[0x41 * 16 + 3], 0x20);
  (void)ok16;
}

}  // namespace
