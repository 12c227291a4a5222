// The game font: parsed from its text drawing, and used to letter the pictures.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "image.h"

namespace ag {

struct Font {
  std::array<uint8_t, 4096> glyphs{};  // 256 glyphs of 16 rows, bit 7 leftmost
  bool ink(int code, int x, int y) const {
    if (x < 0 || x > 7 || y < 0 || y > 15) return false;
    return (glyphs[(code & 255) * 16 + y] >> (7 - x)) & 1;
  }
};

// Parses the text drawing: blocks of "glyph HH" and 16 rows of 8 cells ('#' ink, '.' paper).
// Returns false with a one-line reason (naming the line) on any malformed block.
bool parse_font(const std::string& text, Font& f, std::string& err);
// The font compiled into this program from assets/font.txt.
const Font& game_font();

// Width in pixels of text at the given scale: 8 cells per character and `gap` between.
float text_width(const std::string& s, float scale, float gap = 1);
// Adds the coverage (0..1) of the text to the map, its top-left at (x, y), each font cell
// `scale` pixels; scales above 1 are drawn with rounded, antialiased outlines.
void draw_text(Map& m, const std::string& s, float x, float y, float scale, float gap = 1);
// The same centred on (cx, cy).
void draw_text_centred(Map& m, const std::string& s, float cx, float cy, float scale,
                       float gap = 1);

}  // namespace ag
