// Board squares, lit pieces with their masks, and the two mouse cursors.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "font.h"
#include "shapes.h"

namespace ag {

namespace {
// Computes its pictures by formula: noise for the marble, a lit height map for the pieces, shape
// maps for the cursors. A piece passes through coverage and height, then the emblem added to the
// height, then the shadow, then shading from the finished height, so whatever alters the relief
// must come before the shading loop. Both cursors end in finish_cursor, which reduces them to
// sixteen colours and cuts the mask. Between calls only constants are kept.
constexpr float PI = 3.14159265f;

struct V3 {
  float x, y, z;
};
// The vector must not have zero length, as the division is unguarded; normal_at meets this by
// passing a z of 1.
V3 norm(V3 v) {
  float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Light from the top left, a little above the board.
const V3 LIGHT = norm({-0.55f, -0.65f, 0.55f});
// The direction halfway between the light and a viewer straight above, used for highlights. It
// reads LIGHT, so it must stay defined after it.
const V3 HALF = norm({LIGHT.x, LIGHT.y, LIGHT.z + 1});

// Takes the slope from the neighbours on both sides and leans the normal away from rising ground;
// k exaggerates or flattens the relief. With k = 1, a height growing by 1 per pixel to the right
// gives (-1, 0, 1) before scaling to unit length.
V3 normal_at(const Map& h, int x, int y, float k) {
  float dx = (h.get(x + 1, y) - h.get(x - 1, y)) * 0.5f, dy = (h.get(x, y + 1) - h.get(x, y - 1)) * 0.5f;
  return norm({-dx * k, -dy * k, 1});
}
}  // namespace

Image marble(bool dark, int size) {
  const int N = size;
  Image img(N, N);
  uint32_t seed = dark ? 71 : 23;
  Col base = dark ? hex(0x6a161c) : hex(0xe2ddcb);
  Col deep = dark ? hex(0x3a070c) : hex(0xb9c0ad);
  Col vein = dark ? hex(0xd7a08f) : hex(0x7e8f7c);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Periodic noise and vein phase, so that neighbouring squares join without a seam.
      float u = x * 4.f / N, v = y * 4.f / N;
      float turb = fbm(u, v, seed, 4, 4, 4);
      float mott = fbm(u * 2, v * 2, seed + 9, 3, 8, 8);
      // The whole-number factors 2 and 1 make the phase advance by full turns across and down the
      // square, so the sine meets itself at the opposite edge. Fractional factors would show a
      // seam.
      float phase = 2 * PI * (2 * x + y) / N + 7.f * turb;
      float s = std::fabs(std::sin(phase));
      // Veins lie where the sine crosses zero; the power thins them. For a dark square, s = 0.1
      // leaves 0.9 to the 9th, about 0.39.
      float line = std::pow(1 - s, dark ? 9.f : 7.f);
      float fine = std::pow(1 - std::fabs(std::sin(2 * PI * (x - 3 * y) / N + 9.f * mott)), 22.f);
      Col c = mix(base, deep, smooth(0.35f, 0.75f, mott) * 0.8f);
      c = mix(c, vein, clamp01(line * 0.9f + fine * 0.45f));
      // A faint bevel so the squares read as tiles.
      float e = std::min(std::min(x, y), std::min(N - 1 - x, N - 1 - y));
      // e is the distance to the nearest edge, so only two pixels are touched: the outermost gets
      // the full change and the next one half, 5% lighter at the upper left or 7% darker at the
      // lower right.
      float bevel = e < 2 ? ((x + y < N - 1) ? 0.10f : -0.14f) * (2 - e) / 2 : 0;
      c = c * (1 + bevel);
      img.at(x, y) = c;
    }
  img.clamp();
  return img;
}

// Coverage of the emblem on a king's top, centred on (cx, cy), on an N x N map drawn at s times
// the 60-pixel size.
static Map emblem(int design, float cx, float cy, int N, float s) {
  Map m(N, N);
  // Design 4 has no shape here because piece asks for crown 0 when it stacks two men; an unlisted
  // number returns a blank map.
  switch (design) {
    case 0:
    case 1:
    case 5: {  // crowns
      const float k = 1.15f * s;
      std::vector<Pt> crown = {{cx - 11 * k, cy + 7 * k}, {cx - 12 * k, cy - 5 * k}, {cx - 6 * k, cy + 1 * k},
                               {cx, cy - 9 * k},          {cx + 6 * k, cy + 1 * k},  {cx + 12 * k, cy - 5 * k},
                               {cx + 11 * k, cy + 7 * k}};
      fill_polygon(m, crown);
      fill_disc(m, cx - 12 * k, cy - 6 * k, 2.4f * s);
      fill_disc(m, cx, cy - 10 * k, 2.6f * s);
      fill_disc(m, cx + 12 * k, cy - 6 * k, 2.4f * s);
      break;
    }
    case 2:
      fill_polygon(m, star(cx, cy + 0.5f * s, 13 * s, 5.5f * s, 5, 0));
      break;
    case 3:
      fill_polygon(m, {{cx, cy - 12 * s}, {cx + 10 * s, cy - 2 * s}, {cx, cy + 12 * s}, {cx - 10 * s, cy - 2 * s}});
      break;
    case 6:
      for (int i = 0; i < 12; ++i) {
        float a = i * 2 * PI / 12;
        fill_disc(m, cx + 11 * std::cos(a) * s, cy + 11 * std::sin(a) * s, 2.6f * s);
      }
      fill_disc(m, cx, cy, 3.5f * s);
      break;
    case 7:
      draw_text_centred(m, "K", cx + 0.5f * s, cy + 1.f * s, 1.9f * s);
      break;
    case 8: {  // heart
      std::vector<Pt> p;
      for (int i = 0; i < 64; ++i) {
        float t = i * 2 * PI / 64;
        float x = 16 * std::pow(std::sin(t), 3.f);
        float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // The curve has y pointing up while rows count downwards, hence the subtraction.
        p.push_back({cx + x * 0.72f * s, cy - y * 0.72f * s + 1 * s});
      }
      fill_polygon(m, p);
      break;
    }
    case 9:
      fill_disc(m, cx, cy, 6 * s);
      for (int i = 0; i < 8; ++i) {
        float a = i * 2 * PI / 8 + PI / 8;
        draw_line(m, {cx + 8 * std::cos(a) * s, cy + 8 * std::sin(a) * s},
                  {cx + 13 * std::cos(a) * s, cy + 13 * std::sin(a) * s}, 2.4f * s);
      }
      break;
    default:
      break;
  }
  return m;
}

static Col emblem_colour(bool white, int design) {
  if (!white) return hex(0xe8b838);
  static const unsigned c[KING_DESIGNS] = {0xe8b838, 0xc8ccd6, 0xf0c040, 0xd01830, 0xe8b838,
                                           0x3060e0, 0x30a050, 0xd8a030, 0xc01848, 0xf08020};
  return hex(c[design % KING_DESIGNS]);
}

// Builds coverage and height disc by disc, then shades each pixel and derives its mask from piece
// and shadow together. The design affects only white kings.
Piece piece(bool white, bool king, int design, int size) {
  const int N = size;
  // Lengths are those of the 60-pixel piece times s; heights keep their units.
  const float s = size / 60.f;
  const float R0 = 25.f, R = R0 * s;
  // Rounds a scaled length but keeps at least one pixel: at size 10, a length of 2 becomes 0.33,
  // rounds to 0 and is raised to 1, so the shadow keeps its offset and blur.
  auto px = [s](float v) { return std::max(1, (int)std::lround(v * s)); };
  // Design 4 is the classic king: a second man stacked on the first.
  bool stacked = king && white && design == 4;
  struct Disc {
    float cx, cy;
  };
  std::vector<Disc> discs = {{29.5f * s, 29.f * s}};
  // The upper man must come last: later discs are lifted and drawn over earlier ones, and
  // discs.back() places the emblem and the rim shading.
  if (stacked) discs = {{31.f * s, 31.5f * s}, {28.f * s, 26.5f * s}};
  Map cov(N, N), height(N, N);
  for (size_t k = 0; k < discs.size(); ++k) {
    float lift = 4.5f * k;
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        float d = std::hypot(x + 0.5f - discs[k].cx, y + 0.5f - discs[k].cy);
        // Gives a one-pixel soft edge: 1 up to half a pixel inside the radius, 0.5 on it, 0 half a
        // pixel outside.
        float c = clamp01(R + 0.5f - d);
        if (c <= 0) continue;
        // From here d is in units of the 60-pixel piece, which the profile constants below expect;
        // coverage had to be taken first, in real pixels.
        d /= s;
        // Rounded rim, a raised ring, a groove and a shallow dish in the middle.
        float h;
        if (d > R0 - 5) {
          // The rim falls as a quarter ellipse from 4 at d = 20 to 0 at d = 25; d = 24 gives t =
          // 0.8 and a height of 2.4. Soft edge pixels lie beyond 25, where the max keeps the root
          // from going negative.
          float t = (d - (R0 - 5)) / 5;
          h = 4.f * std::sqrt(std::max(0.f, 1 - t * t));
        } else {
          h = 4.f - 1.3f * std::exp(-(d - 15.5f) * (d - 15.5f) / 1.6f) -
              0.5f * std::exp(-(d - 8.f) * (d - 8.f) / 3.f) - 0.25f * (1 - d / (R0 - 5));
        }
        h += lift;
        if (c >= cov.at(x, y) || k > 0) {
          // A lifted disc is blended over the lower one by its coverage, so its soft edge does not
          // leave a jagged step in the relief.
          height.at(x, y) = lift > 0 ? std::max(height.at(x, y) * (1 - c), 0.f) + c * h : h;
        }
        cov.at(x, y) = std::max(cov.at(x, y), c);
      }
  }
  Map emb(N, N);
  if (king) {
    const Disc& top = discs.back();
    int d = white ? design : 0;
    if (stacked) d = 0;
    emb = blur(emblem(d, top.cx, top.cy, N, s), 1, 1);
    for (int i = 0; i < N * N; ++i) height.v[i] += 1.6f * emb.v[i];
  }
  Col base = white ? hex(0xf0e9d8) : hex(0x2a282f);
  Col rimc = white ? hex(0xd9ccb0) : hex(0x131218);
  Col ecol = emblem_colour(white, design);
  Map shadow = blur([&] {
    Map sh(N, N);
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) sh.at(x, y) = cov.get(x - px(3), y - px(3));
    return sh;
  }(), px(2), 3);
  Piece p{Image(N, N), std::vector<uint8_t>(N * N, 255)};
  uint32_t seed = white ? 5 : 6;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      float c = cov.at(x, y);
      float sh = shadow.at(x, y) * 0.55f;
      // The shadow counts only where the piece leaves room: c = 0.5 with sh = 0.4 gives 0.5 + 0.5
      // * 0.4 = 0.7.
      float a = c + (1 - c) * sh;
      Col col{};
      if (c > 0) {
        V3 n = normal_at(height, x, y, 1.1f / s);
        float diff = std::max(0.f, dot(n, LIGHT));
        float specular = std::pow(std::max(0.f, dot(n, HALF)), white ? 30.f : 45.f);
        float grain = fbm(x / (6.f * s), y / (6.f * s), seed, 3) - 0.5f;
        float d = std::hypot(x + 0.5f - discs.back().cx, y + 0.5f - discs.back().cy);
        Col body = mix(base, rimc, smooth(R - 7 * s, R, d)) * (1 + grain * (white ? 0.08f : 0.25f));
        col = body * (0.30f + 0.80f * diff) + Col{1, 1, 1} * (specular * (white ? 0.55f : 0.95f));
        float e = emb.at(x, y);
        if (e > 0) {
          Col metal = ecol * (0.25f + 0.95f * diff) + hex(0xfff4d0) * (specular * 1.1f);
          col = mix(col, metal, clamp01(e * 1.2f));
        }
      }
      // The sprite is premultiplied back: edge pixels carry the piece colour alone, the
      // shadow comes from the mask over a black sprite.
      Col out = a > 0 ? col * (c / a) : Col{};
      p.img.at(x, y) = out;
      float m = 255.f * (1 - a);
      // The mask is inverse opacity, so a = 0.6 becomes 102 and a solid pixel 0. The value 255 is
      // kept for pixels with practically no piece or shadow; fainter shadows stop at 254.
      p.mask[y * N + x] = a <= 0.002f ? 255 : (uint8_t)std::min(254.f, std::max(0.f, std::round(m)));
    }
  p.img.clamp();
  return p;
}

// Splits each colour low byte first, so 0xf0c050 is stored as 0x50, 0xc0, 0xf0, 0. Colours past
// the sixteenth are dropped and unfilled entries stay zero.
static std::array<Entry, 16> ramp16(const std::vector<unsigned>& cols) {
  std::array<Entry, 16> pal{};
  for (size_t i = 0; i < cols.size() && i < 16; ++i)
    pal[i] = {(uint8_t)(cols[i] & 255), (uint8_t)((cols[i] >> 8) & 255), (uint8_t)(cols[i] >> 16), 0};
  return pal;
}

// Both inputs must be 32 x 32. The true-colour copy is rebuilt from the palette, so it shows the
// reduced colours and not the ones drawn; pixels whose shape value is below 0.5 stay transparent.
static Cursor finish_cursor(const Image& img, const Map& shape, const std::array<Entry, 16>& pal) {
  Cursor c;
  c.pal = pal;
  c.idx = index_with(img, pal);
  c.img = Image(32, 32);
  c.clear.assign(32 * 32, 1);
  for (int i = 0; i < 32 * 32; ++i) {
    const Entry& e = pal[c.idx[i]];
    c.img.px[i] = {e.r / 255.f, e.g / 255.f, e.b / 255.f};
    if (shape.v[i] >= 0.5f) c.clear[i] = 0;
  }
  return c;
}

Cursor arrow_cursor() {
  Map body(32, 32), outline(32, 32);
  std::vector<Pt> arrow = {{0.6f, 0.6f}, {1, 22}, {6, 17.5f}, {10, 26.5f}, {13.5f, 25}, {9.5f, 16.5f}, {16, 16.5f}};
  fill_polygon(body, arrow);
  // The outline is the body grown by a pixel and a half.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float m = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::max(m, body.get(x + dx, y + dy));
      outline.at(x, y) = m;
    }
  // The hot spot is the top-left pixel: the tip must be drawn there.
  outline.at(0, 0) = 1;
  Image img(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float b = body.at(x, y);
      float t = clamp01((x + y) / 30.f);
      Col fill = mix(hex(0xffffff), hex(0xf0c050), t);
      // Everything outside the body is painted dark, even far from the arrow; the mask made from
      // the outline hides all but the border.
      img.at(x, y) = b >= 0.5f ? fill : hex(0x101010);
    }
  auto pal = ramp16({0x000000, 0x101010, 0xffffff, 0xfff8e8, 0xfff0d0, 0xffe8b8, 0xfce0a0, 0xf8d890,
                     0xf4d080, 0xf0c870, 0xf0c050, 0xe0b040, 0x808080, 0x404040, 0xc0c0c0, 0xa0a0a0});
  return finish_cursor(img, outline, pal);
}

Cursor busy_cursor() {
  Map frame(32, 32), glass(32, 32), sand(32, 32);
  // An hourglass: two caps, two bulbs, sand running into the lower one.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      if (sd_roundrect(px, py, 12, 3, 10, 2.2f, 1) < 0 || sd_roundrect(px, py, 12, 27, 10, 2.2f, 1) < 0)
        frame.at(x, y) = 1;
      float dy = std::fabs(py - 15);
      // Half the glass's width at this row: 1.6 at the neck, where dy is 0, widening to 8.1 at dy
      // = 10.5.
      float half = 1.6f + 6.5f * std::pow(dy / 10.5f, 1.3f);
      if (py > 4.5f && py < 25.5f && std::fabs(px - 12) <= half + 1.2f) glass.at(x, y) = 1;
      bool in = py > 4.5f && py < 25.5f && std::fabs(px - 12) <= half - 0.3f;
      // Three areas hold sand: the heap below row 19, the remainder in the upper bulb, and a thin
      // stream joining them through the neck.
      if (in && ((py > 19 && py < 25.5f) || (py > 8.5f && py < 13.5f && std::fabs(px - 12) <= half - 1.5f) ||
                 (py >= 13.5f && py <= 19 && std::fabs(px - 12) < 0.9f)))
        sand.at(x, y) = 1;
    }
  Image img(32, 32);
  Map shape(32, 32);
  for (int i = 0; i < 32 * 32; ++i) {
    int x = i % 32, y = i / 32;
    Col c = hex(0x101010);
    float inside = 0;
    // Later layers overwrite earlier ones, so sand covers glass and the caps cover both. Sand need
    // not set inside, as it lies within the glass, which already has.
    if (glass.v[i] > 0) {
      c = hex(0x203040);
      inside = 1;
      float dy = std::fabs(y + 0.5f - 15);
      float half = 1.6f + 6.5f * std::pow(dy / 10.5f, 1.3f);
      if (std::fabs(x + 0.5f - 12) <= half - 0.3f) c = mix(hex(0xc8e4f4), hex(0x8cb4d8), (x - 4) / 16.f);
    }
    if (sand.v[i] > 0) c = mix(hex(0xf8c860), hex(0xd88a28), (y - 8) / 18.f);
    if (frame.v[i] > 0) {
      // The remainder restarts the shading for the lower cap: rows 1 and 26 both give the light
      // end.
      c = mix(hex(0xe0a858), hex(0x8a5020), clamp01((y % 25 - 1) / 4.f));
      inside = 1;
    }
    img.px[i] = c;
    shape.v[i] = inside;
  }
  // A one-pixel dark outline around the whole glass.
  Map grown(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float m = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::max(m, shape.get(x + dx, y + dy));
      // Pixels gained by this growth lie outside the glass and caps, so they still hold the dark
      // colour that c started with and form the outline.
      grown.at(x, y) = m;
    }
  auto pal = ramp16({0x000000, 0x101010, 0x203040, 0xc8e4f4, 0xb0d0ec, 0x9cc0e0, 0x8cb4d8, 0xf8c860,
                     0xecae48, 0xd88a28, 0xe0a858, 0xb87838, 0x8a5020, 0xffffff, 0x606060, 0x404850});
  return finish_cursor(img, grown, pal);
}

}  // namespace ag
