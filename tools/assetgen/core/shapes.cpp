// Shape coverage helpers.
#include "shapes.h"

#include <algorithm>
#include <cmath>

namespace ag {

// Shapes become coverage, which is added to a Map pixel by pixel and capped at 1, so overlapping
// shapes build up instead of replacing each other. Polygons are sampled through the crossing test
// here, which flips its answer at each edge lying to the right of the point. Lines and discs
// instead turn the distance from the pixel's centre into a soft edge one pixel wide. Each drawing
// loop is first clipped to the map, so shapes may lie partly or wholly outside it.
static bool inside(const std::vector<Pt>& p, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    // An edge counts only when its ends lie on different sides of y, so horizontal edges drop out
    // and the division below never meets a zero height.
    if ((p[i].y > y) != (p[j].y > y) &&
        x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  }
  return in;
}

void fill_polygon(Map& m, const std::vector<Pt>& poly, float amount) {
  if (poly.size() < 3) return;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (Pt p : poly) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  for (int y = std::max(0, (int)std::floor(y0)); y <= std::min(m.h - 1, (int)std::ceil(y1)); ++y)
    for (int x = std::max(0, (int)std::floor(x0)); x <= std::min(m.w - 1, (int)std::ceil(x1)); ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(poly, x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++n;
      // With amount 1, a pixel with 8 of its 16 samples inside gains 0.5.
      if (n) m.at(x, y) = std::min(1.f, m.at(x, y) + amount * n / 16.f);
    }
}

float sd_roundrect(float x, float y, float cx, float cy, float hx, float hy, float r) {
  float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
  float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  // The root measures outside the corner arcs and the min term is negative inside: with hx = hy =
  // 10 and r = 2, the centre gives -8 - 2 = -10.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float dist_segment(Pt p, Pt a, Pt b) {
  float vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
  float l = vx * vx + vy * vy;
  // A segment of zero length keeps t at 0, which gives the distance to a.
  float t = l > 0 ? clamp01((wx * vx + wy * vy) / l) : 0;
  float dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

void draw_line(Map& m, Pt a, Pt b, float width, float amount) {
  int x0 = std::max(0, (int)std::floor(std::min(a.x, b.x) - width - 1));
  int x1 = std::min(m.w - 1, (int)std::ceil(std::max(a.x, b.x) + width + 1));
  int y0 = std::max(0, (int)std::floor(std::min(a.y, b.y) - width - 1));
  int y1 = std::min(m.h - 1, (int)std::ceil(std::max(a.y, b.y) + width + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float d = dist_segment({x + 0.5f, y + 0.5f}, a, b);
      // Coverage is one half at the nominal edge: for width 2 it is full up to d = 0.5 and gone at
      // d = 1.5.
      float c = clamp01(width / 2 + 0.5f - d);
      if (c > 0) m.at(x, y) = std::min(1.f, m.at(x, y) + c * amount);
    }
}

void fill_disc(Map& m, float cx, float cy, float r, float amount) {
  for (int y = std::max(0, (int)(cy - r - 2)); y <= std::min(m.h - 1, (int)(cy + r + 2)); ++y)
    for (int x = std::max(0, (int)(cx - r - 2)); x <= std::min(m.w - 1, (int)(cx + r + 2)); ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float c = clamp01(r + 0.5f - d);
      if (c > 0) m.at(x, y) = std::min(1.f, m.at(x, y) + c * amount);
    }
}

std::vector<Pt> star(float cx, float cy, float ro, float ri, int n, float rot) {
  std::vector<Pt> p;
  for (int i = 0; i < 2 * n; ++i) {
    float a = rot + i * 3.14159265f / n;
    float r = (i & 1) ? ri : ro;
    // y grows downwards, so with rot 0 the first point, an outer one, is straight above the
    // centre.
    p.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
  }
  return p;
}

}  // namespace ag
