// Test set-up on the virtual PC: a fresh machine with a chosen mode list, the game's output
// mode, and what the scan-out must show for a frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/vpc.h"
#include "video/config.h"
#include "video/gengcpp.h"

namespace vtest {

inline void machine() {
  static bool installed = false;
  if (!installed) {
    headless_install();
    installed = true;
  }
  vpc::reset();
}

inline vpc::VbeMode mode(uint16_t number, int bpp, uint16_t gran = 64,
                         uint16_t attr = vpc::kAttrUsual, int w = 640, int h = 480) {
  vpc::VbeMode m;
  m.number = number;
  m.bpp = (uint8_t)bpp;
  m.granularity_kb = gran;
  m.attributes = attr;
  m.width = (uint16_t)w;
  m.height = (uint16_t)h;
  return m;
}

// 640 x 480 at 8, 16, 24 and 32 bits per pixel, all with a linear frame buffer.
inline vpc::VbeConfig fourmodes(uint16_t gran) {
  vpc::VbeConfig c = vpc::default_vbe_config();
  c.modes = {mode(0x201, 8, gran), mode(0x202, 16, gran), mode(0x203, 24, gran),
             mode(0x204, 32, gran)};
  return c;
}

// Puts the game's globals back to their start: no buffers, no table, zero video state.
inline void forget() {
  std::free(nearesttab);
  nearesttab = nullptr;
  std::memset(palette8, 0, sizeof palette8);
  __vbe_VESA_ver = 0;
  __vbe_Xres = __vbe_Yres = __vbe_BPP = __vbe_gran = __vbe_bank = 0;
  __vbe_VESA_lin = 0;
  __vbe_video = nullptr;
}

// A palette in palette8, its table, and the DAC programmed as loadpalette would.
inline void usepalette(const std::vector<_BGRA>& pal) {
  std::memcpy(palette8, pal.data(), sizeof palette8);
  std::free(nearesttab);
  nearesttab = static_cast<unsigned char*>(std::malloc(NEARESTTAB_SIZE));
  buildnearesttab(palette8, nearesttab);
  auto d = [](unsigned char v) { return (unsigned char)std::min(63, (v + 1) >> 2); };
  for (int i = 0; i < 256; i++) PORTPal((unsigned char)i, d(pal[i].r), d(pal[i].g), d(pal[i].b));
}

inline uint8_t widen5(unsigned v) { return uint8_t(v << 3 | v >> 2); }
inline uint8_t widen6(unsigned v) { return uint8_t(v << 2 | v >> 4); }

// Compares the scan-out with an expected r, g, b picture; reports the first few differences.
inline void expectpicture(const vpc::Picture& got, int w, int h, const std::vector<uint8_t>& rgb) {
  ASSERT_EQ(w, got.width);
  ASSERT_EQ(h, got.height);
  int bad = 0;
  for (int i = 0; i < w * h && bad < 5; i++)
    if (got.px[size_t(i)] != (uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2])) {
      bad++;
      const uint32_t v = got.px[size_t(i)];
      ADD_FAILURE() << "pixel (" << i % w << ", " << i / w << ") shows " << (v >> 16) << ","
                    << (v >> 8 & 255) << "," << (v & 255)
                    << ", expected " << int(rgb[3 * i]) << "," << int(rgb[3 * i + 1]) << ","
                    << int(rgb[3 * i + 2]);
    }
}

// A fresh machine with no game state before each test, and whatever the test set up closed
// and forgotten afterwards.
class FreshVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    machine();
    forget();
  }
  void TearDown() override {
    if (bbuffer) closeall();
    forget();
  }
};

}  // namespace vtest
