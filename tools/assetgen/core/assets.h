// The complete set of files the game reads: their names, sizes and contents.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bmpwrite.h"
#include "image.h"

namespace ag {

// How the game reads a file, and so how `check` reads it back.
enum class Kind {
  picture,  // loadBMP, exact size
  map,      // loadBMP8, exact size
  bolt,     // loadBMP8, narrower than 620 and at most 458 rows
  palette,  // 1024 bytes
  font      // the font file
};

struct Expect {
  std::string dir, name;  // directory and file name as written on disk
  Kind kind;
  int w = 0, h = 0;
};

// Every file the game reads, in a fixed order.
std::vector<Expect> manifest();

struct File {
  std::string dir, name;
  Bytes bytes;
};

// A palette and the pictures of the screens it serves, as those screens show them.
struct PaletteUse {
  std::string name;
  std::array<Entry, 256> pal{};
  std::vector<Image> pictures;
};

struct AssetSet {
  std::vector<File> files;
  std::vector<PaletteUse> palettes;
};

// Draws and encodes everything; the same bytes on every run.
AssetSet build_assets();

// The about picture as the source unit that defines ABT_BMP (rows bottom first, B G R).
std::string abt_source();

}  // namespace ag
