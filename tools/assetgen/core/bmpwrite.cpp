// BMP, palette and font writers; every output is a pure function of its input.
#include "bmpwrite.h"

namespace ag {

static void put16(Bytes& o, unsigned v) {
  o.push_back(v & 255);
  o.push_back((v >> 8) & 255);
}
static void put32(Bytes& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back((v >> (8 * i)) & 255);
}
static void set32(Bytes& o, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + i] = (v >> (8 * i)) & 255;
}

// The 54-byte header followed by the colour table; sizes are patched in by finish().
static Bytes header(int w, int h, int bits, uint32_t compress, const Entry* pal, int n) {
  Bytes o;
  o.push_back('B');
  o.push_back('M');
  put32(o, 0);  // file size
  put32(o, 0);
  put32(o, 54 + 4 * n);
  put32(o, 40);
  put32(o, (uint32_t)w);
  put32(o, (uint32_t)h);
  put16(o, 1);
  put16(o, bits);
  put32(o, compress);
  put32(o, 0);  // data size
  put32(o, 2835);
  put32(o, 2835);
  put32(o, n);
  put32(o, 0);
  for (int i = 0; i < n; ++i) {
    o.push_back(pal[i].b);
    o.push_back(pal[i].g);
    o.push_back(pal[i].r);
    o.push_back(0);
  }
  return o;
}
static void finish(Bytes& o, int n) {
  set32(o, 2, (uint32_t)o.size());
  set32(o, 34, (uint32_t)(o.size() - 54 - 4 * n));
}

Bytes bmp24(const Image& img) {
  Bytes o = header(img.w, img.h, 24, 0, nullptr, 0);
  int stride = (3 * img.w + 3) / 4 * 4;
  for (int y = img.h - 1; y >= 0; --y) {
    size_t start = o.size();
    for (int x = 0; x < img.w; ++x) {
      const Col& c = img.at(x, y);
      o.push_back(to8(c.b));
      o.push_back(to8(c.g));
      o.push_back(to8(c.r));
    }
    while (o.size() - start < (size_t)stride) o.push_back(0);
  }
  finish(o, 0);
  return o;
}

// Length of the run of equal values starting at x, at most 255.
static int runlen(const uint8_t* row, int x, int w) {
  int n = 1;
  while (x + n < w && n < 255 && row[x + n] == row[x]) ++n;
  return n;
}

// One row of RLE8: runs of two or more as encoded runs, other stretches of three or more as
// absolute runs (padded to a 16-bit boundary), single leftovers as runs of one.
static void rle8_row(Bytes& o, const uint8_t* row, int w) {
  int x = 0;
  while (x < w) {
    int r = runlen(row, x, w);
    if (r >= 2) {
      o.push_back((uint8_t)r);
      o.push_back(row[x]);
      x += r;
      continue;
    }
    int e = x;
    while (e < w && e - x < 255 && runlen(row, e, w) < 3) ++e;
    int n = e - x;
    if (n < 3) {
      for (int i = 0; i < n; ++i) {
        o.push_back(1);
        o.push_back(row[x + i]);
      }
    } else {
      o.push_back(0);
      o.push_back((uint8_t)n);
      for (int i = 0; i < n; ++i) o.push_back(row[x + i]);
      if (n & 1) o.push_back(0);
    }
    x = e;
  }
}

// One row of RLE4: runs of one colour, pairs, and absolute runs of two nibbles per byte.
static void rle4_row(Bytes& o, const uint8_t* row, int w) {
  int x = 0;
  while (x < w) {
    int r = runlen(row, x, w);
    if (r >= 3 || (r == 2 && x + 2 >= w)) {
      o.push_back((uint8_t)r);
      o.push_back((uint8_t)((row[x] << 4) | row[x]));
      x += r;
      continue;
    }
    int e = x;
    while (e < w && e - x < 255 && runlen(row, e, w) < 3) ++e;
    int n = e - x;
    if (n < 3) {
      o.push_back((uint8_t)n);
      o.push_back((uint8_t)((row[x] << 4) | (n > 1 ? row[x + 1] : row[x])));
    } else {
      o.push_back(0);
      o.push_back((uint8_t)n);
      int bytes = (n + 1) / 2;
      for (int i = 0; i < bytes; ++i) {
        uint8_t hi = row[x + 2 * i], lo = (2 * i + 1 < n) ? row[x + 2 * i + 1] : 0;
        o.push_back((uint8_t)((hi << 4) | lo));
      }
      if (bytes & 1) o.push_back(0);
    }
    x = e;
  }
}

// An 8-bit row as stored: one byte a pixel, padded to four bytes.
static void plain8_row(Bytes& o, const uint8_t* row, int w) {
  int stride = (w + 3) / 4 * 4;
  for (int x = 0; x < stride; ++x) o.push_back(x < w ? row[x] : 0);
}

// A 4-bit row as stored: two pixels a byte, high nibble first, padded to four bytes.
static void plain4_row(Bytes& o, const uint8_t* row, int w) {
  int stride = ((w + 1) / 2 + 3) / 4 * 4;
  for (int i = 0; i < stride; ++i) {
    uint8_t hi = 2 * i < w ? row[2 * i] : 0, lo = 2 * i + 1 < w ? row[2 * i + 1] : 0;
    o.push_back((uint8_t)((hi << 4) | lo));
  }
}

using RowWriter = void (*)(Bytes&, const uint8_t*, int);

// A palettised picture, bottom-up; compressed rows end with an end-of-line escape, the last
// one with the end-of-bitmap escape instead.
static Bytes indexed_bmp(int w, int h, int bits, const std::vector<uint8_t>& idx, const Entry* pal,
                         int colours, bool rle, RowWriter rle_row, RowWriter plain_row) {
  Bytes o = header(w, h, bits, rle ? (bits == 8 ? 1 : 2) : 0, pal, colours);
  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* row = &idx[(size_t)y * w];
    if (!rle) {
      plain_row(o, row, w);
      continue;
    }
    rle_row(o, row, w);
    if (y > 0) {
      o.push_back(0);
      o.push_back(0);
    }
  }
  if (rle) {
    o.push_back(0);
    o.push_back(1);
  }
  finish(o, colours);
  return o;
}

Bytes bmp8(int w, int h, const std::vector<uint8_t>& idx, const std::array<Entry, 256>& pal,
           bool rle) {
  return indexed_bmp(w, h, 8, idx, pal.data(), 256, rle, rle8_row, plain8_row);
}

Bytes bmp4(int w, int h, const std::vector<uint8_t>& idx, const std::array<Entry, 16>& pal,
           bool rle) {
  return indexed_bmp(w, h, 4, idx, pal.data(), 16, rle, rle4_row, plain4_row);
}

Bytes bmp1(int w, int h, const std::vector<uint8_t>& bits, const std::array<Entry, 2>& pal) {
  Bytes o = header(w, h, 1, 0, pal.data(), 2);
  int stride = ((w + 7) / 8 + 3) / 4 * 4;
  for (int y = h - 1; y >= 0; --y) {
    for (int i = 0; i < stride; ++i) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) {
        int x = 8 * i + k;
        if (x < w && bits[(size_t)y * w + x]) v |= (uint8_t)(0x80 >> k);
      }
      o.push_back(v);
    }
  }
  finish(o, 2);
  return o;
}

std::array<Entry, 256> grey_table() {
  std::array<Entry, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = {(uint8_t)i, (uint8_t)i, (uint8_t)i, 0};
  return t;
}

Bytes palette_file(const std::array<Entry, 256>& pal) {
  Bytes o;
  for (const Entry& e : pal) {
    o.push_back(e.b);
    o.push_back(e.g);
    o.push_back(e.r);
    o.push_back(0);
  }
  return o;
}

Bytes font_file(const std::array<uint8_t, 4096>& glyphs) {
  // Identification "CKF", type 0, then the cell size the reader insists on.
  Bytes o(6 + glyphs.size());
  const uint8_t head[6] = {'C', 'K', 'F', 0, 8, 16};
  for (int i = 0; i < 6; ++i) o[i] = head[i];
  for (size_t i = 0; i < glyphs.size(); ++i) o[6 + i] = glyphs[i];
  return o;
}

}  // namespace ag
