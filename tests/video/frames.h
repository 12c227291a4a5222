// Test and benchmark material for the video conversions: frames and palettes, random and
// shaped like the game's (gradients, flat areas, sharp edges), all from fixed seeds.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "media/bgr.h"

namespace vframes {

inline std::vector<_BGR> randomframe(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<_BGR> f(640 * 480);
  for (auto& p : f) {
    uint32_t v = rng();
    p = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16)};
  }
  return f;
}

// Marble-like squares, a lit gradient, flat black and white areas and a little noise.
inline std::vector<_BGR> gameframe(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<_BGR> f(640 * 480);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      _BGR& p = f[y * 640 + x];
      int n = (int)(rng() % 9) - 4;
      auto c = [&](int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); };
      if (x < 480) {
        bool dark = ((x / 60) + (y / 60)) & 1;
        int base = dark ? 60 + (x % 60) : 170 + (y % 60) / 2;
        p = {c(base / 2 + n), c(base / 3 + n), c(base + n)};
      } else if (y < 120) {
        p = {0, 0, 0};
      } else if (y < 160) {
        p = {255, 255, 255};
      } else {
        int t = (y - 160) * 255 / 320;
        p = {c(t), c(255 - t), c((x - 480) * 255 / 160 + n)};
      }
    }
  return f;
}

inline std::vector<_BGRA> randompalette(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<_BGRA> pal(256);
  for (auto& e : pal) {
    uint32_t v = rng();
    e = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), 0};
  }
  return pal;
}

// A 6 x 6 x 6 colour cube and a grey ramp: a palette like the ones made for the pictures.
inline std::vector<_BGRA> cubepalette() {
  std::vector<_BGRA> pal(256);
  int k = 0;
  for (int r = 0; r < 6; r++)
    for (int g = 0; g < 6; g++)
      for (int b = 0; b < 6; b++)
        pal[k++] = {(unsigned char)(b * 51), (unsigned char)(g * 51), (unsigned char)(r * 51), 0};
  for (int i = 0; k < 256; i++, k++) {
    unsigned char v = (unsigned char)(8 + i * 6);
    pal[k] = {v, v, v, 0};
  }
  return pal;
}

}  // namespace vframes
