// The BMP readers (1, 4, 8 and 24 bits, uncompressed, RLE8 and RLE4) and the 24-bit writer.
#include "media/bmp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dosfile.h"

// Decodes a BMP stream into a newly allocated pixel array and encodes 24-bit pictures. The loaders
// by name open the file and pass the stream to readbmp, which checks the header, fills the
// palette, seeks to the pixel data and runs readplain or readrle. Both decoders store palette
// codes through a Sink, while 24-bit rows go straight into its colour array. STANPALET is shared
// state that put looks up for each coloured pixel, so two palette reads must not overlap.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BMPFULLINFO is read as stored");

_BGRA STANPALET[256];

namespace {

// Where decoded pixels go: palette colours (or 24-bit values) for loadBMP, raw indices for
// loadBMP8.
struct Sink {
  // One of colour and index is null; put chooses by testing index.
  _BGR* colour;
  unsigned char* index;
  size_t width;

  // Checks no bounds: callers keep x and y inside the picture and v below 256.
  void put(size_t x, size_t y, unsigned v) const {
    size_t i = y * width + x;
    if (index) {
      index[i] = static_cast<unsigned char>(v);
    } else {
      colour[i].b = STANPALET[v].b;
      colour[i].g = STANPALET[v].g;
      colour[i].r = STANPALET[v].r;
    }
  }
};

// Size of the stream from `base` on, or -1 when it cannot be told.
long streamsize(FILE* f, long base) {
  // Leaves the stream at its end, so the caller must seek before reading on.
  if (base < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  if (end < base) return -1;
  return end - base;
}

// Pads a row to a multiple of 4 bytes: 5 pixels at 4 bits need 3 bytes and give 4, 3 pixels at 24
// bits need 9 and give 12.
size_t rowbytes(size_t w, unsigned bits) {
  size_t data = bits == 24 ? 3 * w : bits == 8 ? w : bits == 4 ? (w + 1) / 2 : (w + 7) / 8;
  return (data + 3) / 4 * 4;
}

// Rows stored bottom-up; a short file leaves the rest of the picture at zero.
bool readplain(FILE* f, const Sink& out, size_t w, size_t h, unsigned bits) {
  size_t rw = rowbytes(w, bits);
  unsigned char* tmpbuf = static_cast<unsigned char*>(std::malloc(rw));
  if (!tmpbuf) return false;
  for (size_t row = 0; row < h; row++) {
    size_t y = h - 1 - row;
    size_t got = std::fread(tmpbuf, 1, rw, f);
    for (size_t x = 0; x < w; x++) {
      if (bits == 24) {
        // A pixel counts only if its third byte arrived, so stale buffer bytes from the previous
        // row are never used.
        if (3 * x + 2 >= got) break;
        _BGR& p = out.colour[y * w + x];
        p.b = tmpbuf[3 * x];
        p.g = tmpbuf[3 * x + 1];
        p.r = tmpbuf[3 * x + 2];
      } else if (bits == 8) {
        if (x >= got) break;
        out.put(x, y, tmpbuf[x]);
      } else if (bits == 4) {
        if (x / 2 >= got) break;
        unsigned char b = tmpbuf[x / 2];
        // The high half of a byte is the left pixel of the pair.
        out.put(x, y, x % 2 ? b & 15 : b >> 4);
      } else {
        if (x / 8 >= got) break;
        out.put(x, y, (tmpbuf[x / 8] >> (7 - x % 8)) & 1);
      }
    }
    if (got < rw) break;
  }
  std::free(tmpbuf);
  return true;
}

// RLE8 / RLE4. Pixels past the right edge and rows outside the picture are dropped.
void readrle(FILE* f, const Sink& out, size_t w, size_t h, unsigned bits) {
  size_t x = 0;
  // Signed, so that moving up past the top row gives a negative value that ends the loop.
  long long y = static_cast<long long>(h) - 1;
  auto put = [&](size_t k, unsigned v) {
    if (y >= 0 && x + k < w) out.put(x + k, static_cast<size_t>(y), v);
  };
  // Stops x at w, so further runs on a finished row are dropped by put until an escape resets x.
  auto advance = [&](size_t n) { x = x + n < w ? x + n : w; };
  while (y >= 0) {
    int count = std::fgetc(f);
    int value = std::fgetc(f);
    // Testing the second byte is enough, since the end of the file at the first read also shows at
    // this one.
    if (value == EOF) return;
    if (count > 0) {
      // An RLE4 run alternates the two halves of value: count 5 with value 0x3A gives 3, 10, 3,
      // 10, 3.
      for (int k = 0; k < count; k++)
        put(k, bits == 8 ? value : (k % 2 ? value & 15 : value >> 4));
      advance(count);
      continue;
    }
    if (value == 0) {
      x = 0;
      y--;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      int dx = std::fgetc(f);
      int dy = std::fgetc(f);
      if (dy == EOF) return;
      // The pixels jumped over are not written and keep the zero that calloc gave them.
      advance(dx);
      y -= dy;
    } else {
      int n = value;
      // A literal run of 5 pixels at 4 bits takes 3 bytes; the last low half is filler, and a pad
      // byte follows because 3 is odd.
      int bytes = bits == 8 ? n : (n + 1) / 2;
      for (int j = 0; j < bytes; j++) {
        int b = std::fgetc(f);
        if (b == EOF) return;
        if (bits == 8) {
          put(j, b);
        } else {
          put(2 * j, b >> 4);
          if (2 * j + 1 < n) put(2 * j + 1, b & 15);
        }
      }
      if (bytes % 2) std::fgetc(f);
      advance(n);
    }
  }
}

void* readbmp(FILE* f, int* w, int* h, bool indexed) {
  if (!f) return nullptr;
  long base = std::ftell(f);
  BMPFULLINFO hd;
  // Cleared first, so that a short header gives zeros for the fields it lacks when *w and *h are
  // set.
  std::memset(&hd, 0, sizeof hd);
  size_t got = std::fread(&hd, 1, sizeof hd, f);
  *w = static_cast<int>(hd.width);
  *h = static_cast<int>(hd.height);
  if (got < sizeof hd) return nullptr;
  if (hd.identifier[0] != 'B' || hd.identifier[1] != 'M') return nullptr;
  if (hd.headersize < 40) return nullptr;
  if (static_cast<int32_t>(hd.height) < 0) return nullptr;  // top-down rows
  if (hd.width == 0 || hd.height == 0) return nullptr;
  // Multiplied in 64 bits, so that two large 32-bit sizes cannot wrap round to a product below the
  // limit.
  uint64_t pixels = static_cast<uint64_t>(hd.width) * hd.height;
  if (pixels > BMP_MAX_PIXELS) return nullptr;
  size_t width = hd.width, height = hd.height;

  unsigned bits = hd.bits;
  if (indexed && bits == 24) return nullptr;
  Sink out{nullptr, nullptr, width};
  void* result;
  if (indexed)
    result = out.index = static_cast<unsigned char*>(std::calloc(pixels, 1));
  else
    result = out.colour = static_cast<_BGR*>(std::calloc(pixels, sizeof(_BGR)));
  if (!result) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return result;

  // The palette follows the info header; the pixel data starts at `offset` when that lies
  // past the palette and inside the file, else right after the palette.
  uint64_t fixed = bits == 24 ? 0 : 1u << bits;
  // A count of 0 or one too large means the full palette. At 8 bits with a 40-byte info header, 16
  // colours end the palette at 54 + 64 = 118, and 0 colours at 54 + 1024 = 1078.
  uint64_t entries = hd.colores >= 1 && hd.colores <= fixed ? hd.colores : fixed;
  uint64_t palstart = 14 + static_cast<uint64_t>(hd.headersize);
  uint64_t palend = palstart + 4 * entries;
  long size = streamsize(f, base);
  // Codes without a stored entry come out black instead of in the previous file's colours. At 24
  // bits fixed is 0, and the palette stays as it was.
  std::memset(STANPALET, 0, sizeof(_BGRA) * fixed);
  bool seekable = size >= 0;
  if (seekable && palstart <= static_cast<uint64_t>(size) &&
      std::fseek(f, base + static_cast<long>(palstart), SEEK_SET) == 0) {
    unsigned char entry[4];
    for (uint64_t i = 0; i < entries && std::fread(entry, 1, 4, f) == 4; i++) {
      STANPALET[i].b = entry[0];
      STANPALET[i].g = entry[1];
      STANPALET[i].r = entry[2];
      STANPALET[i].a = entry[3];
    }
  }
  uint64_t datastart = palend;
  if (seekable && hd.offset >= palend && hd.offset < static_cast<uint64_t>(size))
    datastart = hd.offset;
  if (!seekable || datastart > static_cast<uint64_t>(size) ||
      std::fseek(f, base + static_cast<long>(datastart), SEEK_SET) != 0)
    return result;  // no pixel data in the file

  // The compress field is ignored at 1 and 24 bits, which are read as plain rows.
  if ((bits == 8 || bits == 4) && hd.compress != 0) {
    readrle(f, out, width, height, bits);
  } else if (!readplain(f, out, width, height, bits)) {
    // readplain fails only when it gets no row buffer; a short file still counts as success.
    std::free(result);
    return nullptr;
  }
  return result;
}

}  // namespace

_BGR* freadBMP(FILE* f, int* w, int* h) { return static_cast<_BGR*>(readbmp(f, w, h, false)); }

unsigned char* freadBMP8(FILE* f, int* w, int* h) {
  return static_cast<unsigned char*>(readbmp(f, w, h, true));
}

_BGR* loadBMP(const char* fname, int* w, int* h) {
  FILE* f = dos_fopen(fname, "rb");
  if (!f) return nullptr;
  _BGR* p = freadBMP(f, w, h);
  std::fclose(f);
  return p;
}

unsigned char* loadBMP8(const char* fname, int* w, int* h) {
  FILE* f = dos_fopen(fname, "rb");
  if (!f) return nullptr;
  unsigned char* p = freadBMP8(f, w, h);
  std::fclose(f);
  return p;
}

void initbmpinfo(BMPFULLINFO* bfi, unsigned long w, unsigned long h, unsigned short b) {
  // Rounds the row's bits up to whole 32-bit words: w = 5 at 24 bits gives 151 / 32 = 4 words, 16
  // bytes, the same as rowbytes.
  unsigned long row = (w * b + 31) / 32 * 4;
  bfi->identifier[0] = 'B';
  bfi->identifier[1] = 'M';
  bfi->filesize = static_cast<unsigned int>(54 + row * h);
  bfi->reserved = 0;
  bfi->offset = 54;
  bfi->headersize = 40;
  bfi->width = static_cast<unsigned int>(w);
  bfi->height = static_cast<unsigned int>(h);
  bfi->planes = 1;
  bfi->bits = b;
  bfi->compress = 0;
  bfi->bmpdata = bfi->filesize - 54;
  bfi->hori_res = 3300;
  bfi->vert_res = 3300;
  bfi->colores = 0;
  bfi->impcolores = 0;
}

// The caller keeps the stream and closes it; after -1 it may already hold part of the picture.
int fwriteBMP24(FILE* f, const _BGR* pixels, int w, int h) {
  if (!f || !pixels || w <= 0 || h <= 0) return -1;
  BMPFULLINFO bfi;
  initbmpinfo(&bfi, static_cast<unsigned long>(w), static_cast<unsigned long>(h), 24);
  if (std::fwrite(&bfi, sizeof bfi, 1, f) != 1) return -1;
  size_t data = 3 * static_cast<size_t>(w);
  size_t pad = rowbytes(static_cast<size_t>(w), 24) - data;
  static const unsigned char zeros[4] = {0, 0, 0, 0};
  for (int y = h - 1; y >= 0; y--) {
    // Rows go out straight from memory because _BGR is three packed bytes in the file's own order,
    // blue first.
    if (std::fwrite(pixels + static_cast<size_t>(y) * w, 1, data, f) != data) return -1;
    if (pad && std::fwrite(zeros, 1, pad, f) != pad) return -1;
  }
  return 0;
}
