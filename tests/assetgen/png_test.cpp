// The icons' PNG files: compressed, and pixel for pixel what was drawn, read back by a decoder of
// the test's own (every chunk's CRC, zlib's inflate, the five row filters) and by ImageMagick.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/art.h"
#include "core/pngwrite.h"
#include "scratch.h"

namespace {
using Bytes = std::vector<uint8_t>;

uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The RGBA pixels of an 8-bit RGBA PNG without interlace; empty, with the reason, when the file
// is not one.
Bytes decode(const Bytes& png, int* w, int* h, std::string* why) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(sig, sig + 8, png.begin())) return *why = "no signature", Bytes();
  Bytes idat;
  bool ended = false;
  for (size_t at = 8; !ended;) {
    if (at + 12 > png.size()) return *why = "truncated", Bytes();
    const uint32_t len = be32(png, at);
    if (at + 12 + len > png.size()) return *why = "truncated chunk", Bytes();
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    if (crc32(0, png.data() + at + 4, len + 4) != be32(png, at + 8 + len)) return *why = type + ": bad CRC", Bytes();
    const uint8_t* data = png.data() + at + 8;
    if (type == "IHDR") {
      *w = int(be32(png, at + 8));
      *h = int(be32(png, at + 12));
      if (len != 13 || data[8] != 8 || data[9] != 6 || data[12] != 0) return *why = "not 8-bit RGBA", Bytes();
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  const size_t stride = size_t(*w) * 4;
  Bytes raw(size_t(*h) * (stride + 1));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != raw.size())
    return *why = "IDAT does not inflate to the rows", Bytes();
  Bytes out(size_t(*h) * stride);
  for (int y = 0; y < *h; ++y) {
    const uint8_t f = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* row = &out[y * stride];
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= 4 ? row[i - 4] : 0, b = y > 0 ? row[i - stride] : 0, c = i >= 4 && y > 0 ? row[i - stride - 4] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int pred;
      switch (f) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c; break;
        default: return *why = "unknown filter " + std::to_string(f), Bytes();
      }
      row[i] = uint8_t(in[i] + pred);
    }
  }
  return out;
}

// Pictures for every row filter: the icon at the desktop's sizes, noise, flat colour, a ramp.
struct Case {
  std::string name;
  int w, h;
  Bytes rgba;
};
std::vector<Case> cases() {
  std::vector<Case> all;
  for (int n : {16, 48, 256}) all.push_back({"icon " + std::to_string(n), n, n, ag::app_icon(n)});
  std::mt19937 rng(7);
  Bytes noise(37 * 23 * 4);
  for (uint8_t& v : noise) v = uint8_t(rng());
  all.push_back({"noise", 37, 23, noise});
  all.push_back({"flat", 40, 9, Bytes(40 * 9 * 4, 0x5a)});
  Bytes ramp(64 * 64 * 4);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i / 4 % 64 * 3 + i / 256 * 2 + i % 4 * 50);
  all.push_back({"ramp", 64, 64, ramp});
  all.push_back({"one pixel", 1, 1, {1, 2, 3, 4}});
  return all;
}

TEST(Png, PixelsReadBackExactly) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Bytes png = ag::png_rgba(c.w, c.h, c.rgba);
    int w = 0, h = 0;
    std::string why;
    const Bytes got = decode(png, &w, &h, &why);
    ASSERT_FALSE(got.empty()) << why;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_TRUE(got == c.rgba);
  }
}

// Compressed: the 256 px icon in well under a third of its pixels' size (stored it took more).
TEST(Png, IconsAreCompressed) {
  const Bytes png = ag::png_rgba(256, 256, ag::app_icon(256));
  EXPECT_LT(png.size(), 256u * 256u * 4u / 3u);
  // The same pixels, the same bytes.
  EXPECT_TRUE(png == ag::png_rgba(256, 256, ag::app_icon(256)));
}

TEST(Png, ImageMagickReadsTheSamePixels) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert is not installed";
  const ScratchDir scratch("checkers-png-im");
  ASSERT_TRUE(scratch.ok());
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string in = scratch.path() + "/in.png", out = scratch.path() + "/out.rgba";
    const Bytes png = ag::png_rgba(c.w, c.h, c.rgba);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ASSERT_EQ(std::system(("convert " + in + " -depth 8 rgba:" + out + " 2>/dev/null").c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    const Bytes got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == c.rgba);
  }
}

}  // namespace
