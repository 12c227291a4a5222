// BMP files built field by field (and, through the support headers, the scratch directory and
// child processes every test directory uses).
#pragma once
#include <string>
#include <vector>

#include "child.h"
#include "scratch.h"

inline void put16(Bytes& b, size_t at, unsigned v) {
  b[at] = v & 255;
  b[at + 1] = (v >> 8) & 255;
}
inline void put32(Bytes& b, size_t at, unsigned v) {
  for (int i = 0; i < 4; i++) b[at + i] = (v >> (8 * i)) & 255;
}

// A BMP file: a 54-byte header (info header 40 bytes unless headersize says more, the extra
// bytes zero), then `palette` (BGRA entries as bytes) and the pixel data. `offset` is set to
// the start of the data unless given.
struct BmpLayout {
  unsigned width = 1, height = 1, bits = 24, compress = 0, colores = 0;
  unsigned headersize = 40;
  long offset = -1;
  Bytes palette, data;
};

inline Bytes makebmp(const BmpLayout& s) {
  size_t pal = 14 + s.headersize;
  Bytes b(pal, 0);
  b[0] = 'B';
  b[1] = 'M';
  size_t start = pal + s.palette.size();
  put32(b, 2, static_cast<unsigned>(start + s.data.size()));
  put32(b, 10, static_cast<unsigned>(s.offset >= 0 ? s.offset : static_cast<long>(start)));
  put32(b, 14, s.headersize);
  put32(b, 18, s.width);
  put32(b, 22, s.height);
  put16(b, 26, 1);
  put16(b, 28, s.bits);
  put32(b, 30, s.compress);
  put32(b, 34, static_cast<unsigned>(s.data.size()));
  put32(b, 46, s.colores);
  b.insert(b.end(), s.palette.begin(), s.palette.end());
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

// A palette of n entries where entry i is (b, g, r) = (i, 255 - i, i ^ 0x5a).
inline Bytes rampalette(int n) {
  Bytes p;
  for (int i = 0; i < n; i++) {
    p.push_back(static_cast<unsigned char>(i));
    p.push_back(static_cast<unsigned char>(255 - i));
    p.push_back(static_cast<unsigned char>(i ^ 0x5a));
    p.push_back(0);
  }
  return p;
}
