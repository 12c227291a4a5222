// The drawings of every picture the game shows.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bmpwrite.h"
#include "image.h"

namespace ag {

// Maps a true-colour picture onto an N-colour table, nearest colour (lowest index on ties).
template <size_t N>
std::vector<uint8_t> index_with(const Image& img, const std::array<Entry, N>& pal) {
  std::vector<uint8_t> idx(img.px.size());
  for (size_t i = 0; i < img.px.size(); ++i) {
    int r = to8(img.px[i].r), g = to8(img.px[i].g), b = to8(img.px[i].b), best = 0;
    long bd = 1L << 30;
    for (size_t k = 0; k < N; ++k) {
      long d = (long)(r - pal[k].r) * (r - pal[k].r) + (long)(g - pal[k].g) * (g - pal[k].g) +
               (long)(b - pal[k].b) * (b - pal[k].b);
      if (d < bd) {
        bd = d;
        best = (int)k;
      }
    }
    idx[i] = (uint8_t)best;
  }
  return idx;
}

// A sprite with its blend mask: 0 opaque, 255 transparent, shadows and edges between.
struct Piece {
  Image img;
  std::vector<uint8_t> mask;
};

// The board squares, 60 x 60: light = the other squares, dark = the playable ones. Another size
// draws the same square larger or smaller (the icon).
Image marble(bool dark, int size = 60);
// A man or king, 60 x 60; design picks the white king's emblem (0..9), ignored otherwise.
// Another size draws the same piece larger or smaller (the icon).
Piece piece(bool white, bool king, int design = 0, int size = 60);
constexpr int KING_DESIGNS = 10;

// A 32 x 32 cursor: its 16-colour picture and its 1-bit mask (1 = transparent).
struct Cursor {
  std::vector<uint8_t> idx;
  std::array<Entry, 16> pal{};
  std::vector<uint8_t> clear;
  Image img;  // the picture as true colour
};
Cursor arrow_cursor();
Cursor busy_cursor();

// Full screens, 640 x 480.
Image intro_screen();
Image credits_screen();
Image closing_screen();
// The click area of the closing screen (inclusive).
constexpr int CLOSE_X0 = 64, CLOSE_X1 = 384, CLOSE_Y0 = 264, CLOSE_Y1 = 448;

// The program's icon, size x size RGBA bytes (rows from the top): the white king on a dark
// marble tile with rounded corners, the corners transparent.
std::vector<uint8_t> app_icon(int size);

// Menu column frames.
Image logo_frame(int i);                           // 160 x 32, i = 0..39, a loop
Image title_frame(int i);                          // 128 x 32, i = 0..19, a loop
Image button_frame(const std::string& label, int k);  // 128 x 32, k = 0 rest, 1..19 hover
Image banner_frame(int k);                         // 512 x 64, k = 0..19, played back and forth

// Personality icons, 128 x 40: 0 default, 1 aggressive, 2 fuzzy; 3..5 locked.
Image icon(int i);
const char* icon_name(int i);

// The about screen's 8-bit maps.
Map cloud_map(int which);  // 0: 1024 x 128, 1: 1024 x 160, values 0..255, seamless across
Map bolt_map(int which);   // lightning, values 0..255
// The about picture, 256 x 128, shown as a relief: luminance is height.
Image about_picture();

}  // namespace ag
