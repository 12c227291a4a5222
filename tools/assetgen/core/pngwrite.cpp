// PNG: signature, IHDR, one IDAT of the filtered rows compressed by zlib at its best level, IEND.
#include "pngwrite.h"

#include <zlib.h>

#include <new>

namespace ag {

namespace {
using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
  put32(out, (uint32_t)data.size());
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, static_cast<uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}
}  // namespace

std::vector<uint8_t> png_rgba(int w, int h, const std::vector<uint8_t>& rgba) {
  // The filtered image: each row starts with the filter that leaves the smallest sum of
  // magnitudes (the usual choice of PNG encoders), from none, sub, up, average and Paeth.
  const size_t stride = 4 * (size_t)w;
  Bytes raw;
  raw.reserve((size_t)h * (1 + stride));
  Bytes zero(stride, 0), cand[5];
  for (Bytes& c : cand) c.resize(stride);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rgba.data() + (size_t)y * stride;
    const uint8_t* up = y > 0 ? row - stride : zero.data();
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= 4 ? row[i - 4] : 0, b = up[i], c = i >= 4 ? up[i - 4] : 0;
      const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      cand[0][i] = row[i];
      cand[1][i] = (uint8_t)(row[i] - a);
      cand[2][i] = (uint8_t)(row[i] - b);
      cand[3][i] = (uint8_t)(row[i] - ((a + b) >> 1));
      cand[4][i] = (uint8_t)(row[i] - paeth);
    }
    int best = 0;
    long best_sum = -1;
    for (int f = 0; f < 5; ++f) {
      long sum = 0;
      for (uint8_t v : cand[f]) sum += v < 128 ? v : 256 - v;
      if (best_sum < 0 || sum < best_sum) best = f, best_sum = sum;
    }
    raw.push_back((uint8_t)best);
    raw.insert(raw.end(), cand[best].begin(), cand[best].end());
  }
  // zlib at level 9. The same rows give the same bytes, so a build's icons do not change from
  // run to run.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::bad_alloc();
  z.resize(size);

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32(ihdr, (uint32_t)w);
  put32(ihdr, (uint32_t)h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace ag
