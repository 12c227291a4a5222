// Font text parser and the smooth, scalable lettering used in the pictures.
#include "font.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <sstream>

// Turns a text drawing of the font into 16-byte glyph bitmaps and letters coverage maps with them.
// The drawing is parsed on the first call of game_font(), and later calls share that one Font; a
// malformed drawing ends the program there with status 2. draw_text() fetches the font and adds
// ink to a Map, from the raw cells or from a smoothed field depending on the scale.
// draw_text_centred() only works out the top-left corner and passes the rest on.
extern const char* const ag_font_text;

namespace ag {

// code is the parser's state: negative between glyphs, otherwise the glyph whose rows are being
// read. Glyphs missing from the text stay blank without an error, and on failure f keeps the rows
// read so far.
bool parse_font(const std::string& text, Font& f, std::string& err) {
  f.glyphs.fill(0);
  std::istringstream in(text);
  std::string line;
  int lineno = 0, code = -1, row = 0;
  bool seen[256] = {};
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (code < 0) {
      if (line.empty() || line[0] == '#') continue;
      if (line.compare(0, 6, "glyph ") != 0) {
        err = "line " + std::to_string(lineno) + ": expected 'glyph HH'";
        return false;
      }
      char* end = nullptr;
      long c = std::strtol(line.c_str() + 6, &end, 16);
      // end still at the start means no hex digit was found. Text after the digits is ignored, so
      // "glyph 41 A" selects 65.
      if (end == line.c_str() + 6 || c < 0 || c > 255) {
        err = "line " + std::to_string(lineno) + ": bad character code";
        return false;
      }
      if (seen[c]) {
        err = "line " + std::to_string(lineno) + ": glyph drawn twice";
        return false;
      }
      seen[c] = true;
      code = (int)c;
      row = 0;
      continue;
    }
    // Inside a glyph neither blank lines nor '#' comments are skipped, since a leading '#' is ink
    // here.
    if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
      err = "line " + std::to_string(lineno) + ": a glyph row is 8 cells of '#' or '.'";
      return false;
    }
    uint8_t v = 0;
    // The leftmost cell goes to bit 7, as Font::ink() expects: "#......#" becomes 0x81.
    for (int k = 0; k < 8; ++k)
      if (line[k] == '#') v |= (uint8_t)(0x80 >> k);
    f.glyphs[code * 16 + row] = v;
    if (++row == 16) code = -1;
  }
  if (code >= 0) {
    err = "glyph " + std::to_string(code) + " has fewer than 16 rows";
    return false;
  }
  return true;
}

const Font& game_font() {
  static Font f;
  static bool done = false;
  if (!done) {
    std::string err;
    if (!parse_font(ag_font_text, f, err)) {
      std::fprintf(stderr, "checkers-assets: font drawing: %s\n", err.c_str());
      std::exit(2);
    }
    done = true;
  }
  return f;
}

float text_width(const std::string& s, float scale, float gap) {
  // Without this test an empty string would come out as minus one gap. Two characters at scale 2
  // and gap 1 give (2 * 9 - 1) * 2 = 34.
  if (s.empty()) return 0;
  return (s.size() * (8 + gap) - gap) * scale;
}

// Ink of a glyph as a smooth field: bilinear over cell centres, so that a threshold at 0.5
// rounds the corners of the pixel drawing.
static float field(const Font& f, int code, float u, float v) {
  // Moves whole numbers onto cell centres, so u = 0.5 reads column 0 unmixed. Neighbours outside
  // the glyph count as paper.
  u -= 0.5f;
  v -= 0.5f;
  int x0 = (int)std::floor(u), y0 = (int)std::floor(v);
  float fx = u - x0, fy = v - y0;
  auto s = [&](int x, int y) { return f.ink(code, x, y) ? 1.f : 0.f; };
  return lerp(lerp(s(x0, y0), s(x0 + 1, y0), fx), lerp(s(x0, y0 + 1), s(x0 + 1, y0 + 1), fx), fy);
}

void draw_text(Map& m, const std::string& s, float x, float y, float scale, float gap) {
  const Font& f = game_font();
  for (size_t i = 0; i < s.size(); ++i) {
    int code = (unsigned char)s[i];
    float gx = x + i * (8 + gap) * scale;
    int x0 = (int)std::floor(gx) - 1, x1 = (int)std::ceil(gx + 8 * scale) + 1;
    int y0 = (int)std::floor(y) - 1, y1 = (int)std::ceil(y + 16 * scale) + 1;
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        if (px < 0 || py < 0 || px >= m.w || py >= m.h) continue;
        float cov = 0;
        // Near scale 1 the cell under the pixel centre is taken whole, which keeps small text
        // crisp.
        if (scale <= 1.01f) {
          int u = (int)std::floor((px + 0.5f - gx) / scale), v = (int)std::floor((py + 0.5f - y) / scale);
          cov = f.ink(code, u, v) ? 1.f : 0.f;
        } else {
          // 4 x 4 samples per pixel of the thresholded field.
          for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
              float u = (px + (sx + 0.5f) / 4 - gx) / scale, v = (py + (sy + 0.5f) / 4 - y) / scale;
              if (field(f, code, u, v) >= 0.5f) cov += 1.f / 16;
            }
        }
        if (cov > 0) m.at(px, py) = std::min(1.f, m.at(px, py) + cov);
      }
  }
}

void draw_text_centred(Map& m, const std::string& s, float cx, float cy, float scale, float gap) {
  draw_text(m, s, cx - text_width(s, scale, gap) / 2, cy - 8 * scale, scale, gap);
}

}  // namespace ag
