// Blur and noise for the asset drawings.
#include "image.h"

namespace ag {

// Reads maps between pixels, blurs them and makes repeatable noise. sample() and vnoise() both
// blend the four surrounding grid values, but vnoise() takes its values from lattice(), a pure
// hash of cell and seed, so no generator state is carried between calls. blur() runs box_line()
// over the rows into a scratch map and over the columns back again, and fbm() sums vnoise() at
// doubling frequencies.
float Map::sample(float x, float y) const {
  int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  float fx = x - x0, fy = y - y0;
  float a = get(x0, y0), b = get(x0 + 1, y0), c = get(x0, y0 + 1), d = get(x0 + 1, y0 + 1);
  return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

// One box pass along a line of n values with stride `step`, borders clamped, by running sum.
static void box_line(const float* in, float* out, int n, size_t step, int r) {
  float k = 1.f / (2 * r + 1);
  auto at = [&](int i) { return in[(size_t)(i < 0 ? 0 : (i >= n ? n - 1 : i)) * step]; };
  double sum = 0;
  for (int d = -r; d <= r; ++d) sum += at(d);
  for (int i = 0; i < n; ++i) {
    out[(size_t)i * step] = (float)(sum * k);
    // Slides the window from i - r..i + r to the next position, so the cost does not grow with the
    // radius.
    sum += at(i + r + 1) - at(i - r);
  }
}

Map blur(const Map& m, int radius, int passes) {
  Map a = m, b(m.w, m.h);
  if (radius <= 0) return a;
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < a.h; ++y) box_line(&a.v[(size_t)y * a.w], &b.v[(size_t)y * a.w], a.w, 1, radius);
    for (int x = 0; x < a.w; ++x) box_line(&b.v[x], &a.v[x], a.h, (size_t)a.w, radius);
  }
  return a;
}

static float lattice(int x, int y, uint32_t seed, int px, int py) {
  // The second modulo handles negative cells: with px = 4, x = -1 gives -1 + 4 = 3.
  if (px > 0) x = ((x % px) + px) % px;
  if (py > 0) y = ((y % py) + py) % py;
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.f;
}

float vnoise(float x, float y, uint32_t seed, int px, int py) {
  int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  float fx = x - x0, fy = y - y0;
  // Flattens the slope to zero at the lattice points, which hides creases between cells.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = lattice(x0, y0, seed, px, py), b = lattice(x0 + 1, y0, seed, px, py);
  float c = lattice(x0, y0 + 1, seed, px, py), d = lattice(x0 + 1, y0 + 1, seed, px, py);
  return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

float fbm(float x, float y, uint32_t seed, int oct, int px, int py) {
  float s = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < oct; ++o) {
    s += amp * vnoise(x, y, seed + o * 101u, px, py);
    norm += amp;
    x *= 2;
    y *= 2;
    // The period doubles with the frequency, so the sum still repeats every original px; 0 stays
    // 0.
    px *= 2;
    py *= 2;
    amp *= 0.5f;
  }
  return s / norm;
}

}  // namespace ag
