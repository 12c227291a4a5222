// Writers of the game's file formats into byte vectors: BMP (1, 4, 8, 24 bits; RLE4, RLE8),
// palette files and the font file.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "image.h"

namespace ag {

struct Entry {
  uint8_t b = 0, g = 0, r = 0, a = 0;
};
using Bytes = std::vector<uint8_t>;

// A 24-bit uncompressed bitmap of the picture.
Bytes bmp24(const Image& img);
// An 8-bit bitmap of the indices, with a 256-entry colour table; rle selects RLE8.
Bytes bmp8(int w, int h, const std::vector<uint8_t>& idx, const std::array<Entry, 256>& pal,
           bool rle);
// A 4-bit bitmap of the indices (0..15), with a 16-entry colour table; rle selects RLE4.
Bytes bmp4(int w, int h, const std::vector<uint8_t>& idx, const std::array<Entry, 16>& pal,
           bool rle);
// A 1-bit bitmap of the bits (0 or 1), with a 2-entry colour table.
Bytes bmp1(int w, int h, const std::vector<uint8_t>& bits, const std::array<Entry, 2>& pal);
// The grey table an index map is stored with, so that any viewer shows index i as grey i.
std::array<Entry, 256> grey_table();
// A palette file: 256 records of blue, green, red, 0.
Bytes palette_file(const std::array<Entry, 256>& pal);
// A font file: the six header bytes and 256 glyphs of 16 rows.
Bytes font_file(const std::array<uint8_t, 4096>& glyphs);

}  // namespace ag
