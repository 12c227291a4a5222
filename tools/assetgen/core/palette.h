// 256-colour palettes fitted to the colours a screen shows, and the game's nearest-colour rule.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "bmpwrite.h"
#include "image.h"

namespace ag {

struct C8 {
  uint8_t r = 0, g = 0, b = 0;
};
inline bool operator==(C8 a, C8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A weighted collection of the colours one screen family shows.
struct ColourSet {
  std::vector<uint32_t> key;  // 0xRRGGBB
  std::vector<float> weight;
  void add(C8 c, float w = 1) {
    key.push_back((uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b);
    weight.push_back(w);
  }
  void add(Col c, float w = 1) { add(C8{to8(c.r), to8(c.g), to8(c.b)}, w); }
  // Every pixel of the picture, each with weight w.
  void add(const Image& img, float w = 1);
};

// Fits a palette: the fixed colours first, in order, then median cut over the remaining
// entries, refined by a few rounds of k-means under the same Euclidean distance the game uses.
std::array<Entry, 256> fit_palette(const ColourSet& set, const std::vector<C8>& fixed);

// The game's nearest-colour table: entry (R6 << 11) | (G6 << 5) | B5 holds the index of the
// entry nearest to (R6 x 4, G6 x 4, B5 x 8), lowest index on ties, 0 beyond distance 336.
std::vector<uint8_t> nearest_table(const std::array<Entry, 256>& pal);
// Mean Euclidean distance (in 8-bit units) between the pixels and their palette colours.
double mean_error(const std::vector<uint8_t>& table, const std::array<Entry, 256>& pal,
                  const Image& img);

}  // namespace ag
