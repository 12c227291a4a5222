// The program's icon: the white king of the game on one of its dark marble squares.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "shapes.h"

namespace ag {

namespace {
// Premultiplied colour and opacity, channels 0..1.
struct Px {
  float r = 0, g = 0, b = 0, a = 0;
};

// The icon at the size it is drawn at: the tile with rounded corners, the piece and its shadow.
std::vector<Px> draw_icon(int S) {
  const Image tile = marble(true, S);
  const int ps = (int)std::lround(S * 0.84f);
  const Piece king = piece(true, true, 0, ps);
  const int off = (S - ps) / 2;
  const float margin = S * 0.03f, radius = S * 0.15f, half = S / 2.f;
  std::vector<Px> out((size_t)S * S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float sd = sd_roundrect(px, py, half, half, half - margin, half - margin, radius);
      const float cover = clamp01(0.5f - sd);
      if (cover <= 0) continue;
      // A lit upper-left rim and a darker lower-right one, as the board's squares have.
      const float rim = smooth(S * 0.035f, 0, -sd);
      Col c = tile.at(x, y) * (1 + rim * (px + py < S ? 0.35f : -0.35f));
      const int sx = x - off, sy = y - off;
      if (sx >= 0 && sy >= 0 && sx < ps && sy < ps) {
        const float m = king.mask[(size_t)sy * ps + sx] / 255.f;
        c = c * m + king.img.at(sx, sy) * (m < 1 ? 1.f : 0.f);
      }
      c = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
      out[(size_t)y * S + x] = {c.r * cover, c.g * cover, c.b * cover, cover};
    }
  return out;
}

// Area-weighted reduction from S x S to n x n (each output pixel the mean of the source area it
// covers), on premultiplied pixels so that transparent edges do not darken.
std::vector<Px> reduce(const std::vector<Px>& src, int S, int n) {
  if (n == S) return src;
  const float k = (float)S / n;
  auto weights = [&](int o, std::vector<std::pair<int, float>>* w) {
    w->clear();
    const float a = o * k, b = (o + 1) * k;
    for (int i = (int)a; i < S && i < b; ++i) w->push_back({i, std::min<float>(b, i + 1) - std::max<float>(a, i)});
  };
  std::vector<Px> out((size_t)n * n);
  std::vector<std::pair<int, float>> wx, wy;
  for (int y = 0; y < n; ++y) {
    weights(y, &wy);
    for (int x = 0; x < n; ++x) {
      weights(x, &wx);
      Px sum;
      for (auto [sy, fy] : wy)
        for (auto [sx, fx] : wx) {
          const Px& p = src[(size_t)sy * S + sx];
          const float f = fx * fy / (k * k);
          sum.r += p.r * f;
          sum.g += p.g * f;
          sum.b += p.b * f;
          sum.a += p.a * f;
        }
      out[(size_t)y * n + x] = sum;
    }
  }
  return out;
}
}  // namespace

std::vector<uint8_t> app_icon(int size) {
  // Small sizes are reduced from a large drawing, which keeps the crown's shape readable.
  const int S = std::max(size, 256);
  const std::vector<Px> px = reduce(draw_icon(S), S, size);
  std::vector<uint8_t> rgba;
  rgba.reserve(px.size() * 4);
  for (const Px& p : px) {
    const float a = clamp01(p.a);
    const float un = a > 0 ? 1 / a : 0;
    rgba.insert(rgba.end(), {to8(p.r * un), to8(p.g * un), to8(p.b * un), to8(a)});
  }
  return rgba;
}

}  // namespace ag
