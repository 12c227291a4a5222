// Float pictures, weight maps, a seeded random generator and noise for drawing the assets.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace ag {

struct Col {
  float r = 0, g = 0, b = 0;
};
inline Col rgb(float r, float g, float b) { return Col{r, g, b}; }
inline Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Col operator-(Col a, Col b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Col operator*(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Col operator*(Col a, Col b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Col mix(Col a, Col b, float t) { return a + (b - a) * t; }
// A colour given as 0..255 channels.
inline Col hex(unsigned v) {
  return {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f};
}

inline float clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
inline float smooth(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
// A channel in 0..1 as a byte, rounded and clamped.
inline uint8_t to8(float v) {
  float x = v * 255.f + 0.5f;
  return x <= 0 ? 0 : (x >= 255 ? 255 : (uint8_t)x);
}

// A true-colour picture, channels 0..1, rows from the top.
struct Image {
  int w = 0, h = 0;
  std::vector<Col> px;
  Image() = default;
  Image(int w_, int h_, Col fill = {}) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
  Col& at(int x, int y) { return px[(size_t)y * w + x]; }
  const Col& at(int x, int y) const { return px[(size_t)y * w + x]; }
  // Composites c over the pixel with opacity a (0..1); outside pixels are ignored.
  void blend(int x, int y, Col c, float a) {
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    Col& d = at(x, y);
    d = mix(d, c, a > 1 ? 1 : a);
  }
  // Adds light; used for glows.
  void add(int x, int y, Col c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    Col& d = at(x, y);
    d = d + c;
  }
  void clamp() {
    for (auto& c : px) c = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
  }
};

// A map of floats (coverage, height, weight), rows from the top.
struct Map {
  int w = 0, h = 0;
  std::vector<float> v;
  Map() = default;
  Map(int w_, int h_, float fill = 0) : w(w_), h(h_), v((size_t)w_ * h_, fill) {}
  float& at(int x, int y) { return v[(size_t)y * w + x]; }
  float at(int x, int y) const { return v[(size_t)y * w + x]; }
  // Reads with clamping at the borders.
  float get(int x, int y) const {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return v[(size_t)y * w + x];
  }
  // Bilinear read at a fractional position.
  float sample(float x, float y) const;
};

// Separable box blur of the given radius, applied `passes` times (three passes look Gaussian).
Map blur(const Map& m, int radius, int passes = 3);

// A small deterministic generator (the same numbers on every platform).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  }
  float uni() { return (next() & 0xFFFFFF) / 16777216.f; }
  float range(float a, float b) { return a + (b - a) * uni(); }
};

// Value noise in 0..1 with a lattice that repeats every `px` x `py` cells (0: no repeat).
float vnoise(float x, float y, uint32_t seed, int px = 0, int py = 0);
// Fractal sum of `oct` octaves of vnoise, about 0..1; the period doubles with each octave.
float fbm(float x, float y, uint32_t seed, int oct, int px = 0, int py = 0);

}  // namespace ag
