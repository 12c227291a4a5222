// The full-screen pictures (intro, credits, closing), the about screen's clouds and bolts, and
// the about relief.
#include <algorithm>
#include <cmath>
#include <functional>

#include "art.h"
#include "font.h"
#include "shapes.h"

namespace ag {

namespace {

// Ink over a picture from a coverage map, with an optional vertical gradient and glow.
void paint(Image& img, const Map& cov, Col top, Col bottom, float y0, float y1, Col glow = {},
           float glow_amount = 0, int radius = 4, float shadow = 0.7f) {
  // Glow, shadow and ink are laid down in that order, each over the whole picture. The coverage
  // map must have the image's size, because the glow pairs the two arrays by index.
  if (glow_amount > 0) {
    Map g = blur(cov, radius, 3);
    for (size_t i = 0; i < img.px.size(); ++i) img.px[i] = img.px[i] + glow * (g.v[i] * glow_amount);
  }
  // The shadow is finished for the whole picture before any ink is placed, so it shows only where
  // the letters leave it uncovered.
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      float c = cov.at(x, y);
      if (c <= 0) continue;
      if (shadow > 0) {
        img.blend(x + 2, y + 2, hex(0x000000), c * shadow);
      }
    }
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      float c = cov.at(x, y);
      if (c <= 0) continue;
      // Above y0 the ink is purely top and below y1 purely bottom. The two rows must differ, since
      // their difference is the divisor.
      img.at(x, y) = mix(img.at(x, y), mix(top, bottom, clamp01((y - y0) / (y1 - y0))), c);
    }
}

// Draws one centred line with a gradient from 6 * scale above cy to 6 * scale below it. With the
// default glow amount of 0, paint skips the blur.
void text(Image& img, const std::string& s, float cx, float cy, float scale, Col top, Col bottom,
          Col glow = {}, float glow_amount = 0, int radius = 4) {
  Map cov(img.w, img.h);
  draw_text_centred(cov, s, cx, cy, scale);
  // Larger lettering gets the stronger shadow; a scale of exactly 1.5 still gets the lighter one.
  paint(img, cov, top, bottom, cy - 6 * scale, cy + 6 * scale, glow, glow_amount, radius,
        scale > 1.5f ? 0.7f : 0.5f);
}

// Night sky gradient with a few stars.
void sky(Image& img, Col top, Col bottom, uint32_t seed, int stars) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      // Subtracting 0.5 centres the noise, so it both brightens and darkens the gradient.
      float n = fbm(x / 90.f, y / 90.f, seed, 4) - 0.5f;
      img.at(x, y) = mix(top, bottom, (float)y / img.h) * (1 + 0.25f * n);
    }
  // The stars use the same seed as the noise, so a given seed yields the same sky on each run.
  Rng r(seed);
  for (int s = 0; s < stars; ++s) {
    // Stars stay in the upper 55% of the picture: rows below 264 at a height of 480.
    int x = (int)r.range(0, (float)img.w), y = (int)r.range(0, img.h * 0.55f);
    float b = r.range(0.2f, 1);
    img.add(x, y, Col{1, 1, 1} * b);
    // Only the brightest stars get a small cross of light around them.
    if (b > 0.85f) {
      img.add(x + 1, y, Col{1, 1, 1} * (b * 0.3f));
      img.add(x - 1, y, Col{1, 1, 1} * (b * 0.3f));
      img.add(x, y + 1, Col{1, 1, 1} * (b * 0.3f));
      img.add(x, y - 1, Col{1, 1, 1} * (b * 0.3f));
    }
  }
}

// A checkerboard floor in perspective below the horizon, marble squares from the game.
void floor_board(Image& img, float horizon, const Image& light, const Image& dark) {
  // The squares must be at least 60 x 60, because they are sampled by that size below. The floor
  // overwrites what was drawn there, so it has to come after the sky.
  float cx = img.w / 2.f;
  // Starting one row below the horizon keeps sy - horizon positive, so the division for the depth
  // cannot meet zero.
  for (int y = (int)horizon + 1; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      Col acc{};
      // Four samples per pixel, at a quarter and three quarters in each direction, soften the
      // edges of the squares.
      for (int s = 0; s < 4; ++s) {
        float sx = x + (s & 1) * 0.5f + 0.25f, sy = y + (s >> 1) * 0.5f + 0.25f;
        float depth = 180.f / (sy - horizon);  // distance along the floor
        // Multiplying by the depth makes squares narrower towards the horizon. The centre column
        // gives u = 4, a whole number, so an edge between two squares runs down the middle.
        float u = (sx - cx) * depth / 60.f * 0.9f + 4, v = depth * 2.2f;
        int iu = (int)std::floor(u), iv = (int)std::floor(v);
        const Image& sq = ((iu + iv) & 1) ? light : dark;
        float fu = u - iu, fv = v - iv;
        // For a tiny negative u the fraction can round up to 1, which would index column 60; the
        // minimum keeps it at 59.
        Col c = sq.at(std::min(59, (int)(fu * 60)), std::min(59, (int)(fv * 60)));
        // Fog starts at v = 2 and is complete at v = 18. As v = 396 / (sy - horizon), the first 22
        // rows below the horizon are plain fog, which hides squares too small to draw.
        float fog = clamp01((v - 2) / 16);
        acc = acc + mix(c, hex(0x1a0f24), fog) * 0.25f;
      }
      img.at(x, y) = acc;
    }
}
}  // namespace

// A piece enlarged with bilinear filtering of its picture and its mask.
static void place_piece(Image& img, const Piece& p, int x0, int y0, float scale, float squash = 1) {
  Map a(60, 60), r(60, 60), g(60, 60), b(60, 60);
  for (int i = 0; i < 3600; ++i) {
    // The mask is inverted: 255 means clear and 0 solid, so a mask of 255 gives alpha 0.
    float al = 1 - p.mask[i] / 255.f;
    a.v[i] = al;
    // Premultiplied, so that the black shadow does not bleed into the piece's edge.
    r.v[i] = p.img.px[i].r * al;
    g.v[i] = p.img.px[i].g * al;
    b.v[i] = p.img.px[i].b * al;
  }
  // The squash shortens only the height. A scale of 2.4 with squash 0.5 gives 144 x 72 pixels.
  int n = (int)(60 * scale), m = (int)(60 * scale * squash);
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < n; ++x) {
      // Maps the centre of a target pixel to source coordinates; without the half-pixel shifts the
      // enlarged piece would sit off its place.
      float u = (x + 0.5f) / scale - 0.5f, v = (y + 0.5f) / (scale * squash) - 0.5f;
      float al = a.sample(u, v);
      // Nearly clear pixels are left out, as the next step divides by alpha to undo the
      // premultiplication.
      if (al <= 0.001f) continue;
      Col c{r.sample(u, v) / al, g.sample(u, v) / al, b.sample(u, v) / al};
      img.blend(x0 + x, y0 + y, c, al);
    }
}

// Paints from back to front: sky, floor, horizon glow, pieces, titles. The clamp comes last
// because the stars and glows add light without a limit.
Image intro_screen() {
  Image img(640, 480);
  sky(img, hex(0x05030c), hex(0x2a1030), 3, 260);
  float horizon = 300;
  floor_board(img, horizon, marble(false), marble(true));
  // A glow on the horizon.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The glow is strongest at the horizon's middle, at 0.35, and drops to 1/e of that 60 rows
      // above or below.
      float d = std::fabs(y - horizon) / 60, dx = (x - 320) / 420.f;
      img.add(x, y, hex(0xff7030) * (0.35f * std::exp(-d * d) * std::exp(-dx * dx * 4)));
    }
  // Two standing pieces on the floor.
  Piece w = piece(true, true, 0), b = piece(false, false);
  // Lying on the floor: flattened by the view from above the horizon.
  place_piece(img, b, 80, 350, 2.4f, 0.5f);
  place_piece(img, w, 410, 375, 2.2f, 0.45f);
  text(img, "Checkers", 320, 140, 6.0f, hex(0xfff4c0), hex(0xd07818), hex(0xff6020), 1.4f, 10);
  text(img, "a game of draughts", 320, 215, 1.5f, hex(0xf0e0ff), hex(0xb8a0d8), hex(0x8040ff), 0.8f, 4);
  img.clamp();
  return img;
}

Image credits_screen() {
  Image img(640, 480);
  sky(img, hex(0x02060e), hex(0x0c1c30), 8, 180);
  // A vignette keeps the eye in the middle.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      float dx = (x - 320) / 360.f, dy = (y - 240) / 300.f;
      // The factor is 1.1 in the middle and about 0.24 in the corners, so it darkens without
      // turning colours negative.
      img.at(x, y) = img.at(x, y) * (1.1f - 0.6f * (dx * dx + dy * dy));
    }
  text(img, "Credits", 320, 70, 3.5f, hex(0xfff4c0), hex(0xd09030), hex(0x3080ff), 1.0f, 6);
  const char* lines[] = {"Programming", "the Checkers team", "", "Pictures, palettes and font",
                         "drawn in code by the asset generator", "", "Rules", "checkers on an 8 x 8 board,",
                         "one jump per turn"};
  float y = 140;
  for (const char* l : lines) {
    // Headings are recognised by their positions 0, 3 and 6 in the array, so inserting or removing
    // a line means changing these indices too.
    bool head = l[0] && (l == lines[0] || l == lines[3] || l == lines[6]);
    // An empty string draws nothing but still moves y down, which separates the groups.
    if (l[0])
      text(img, l, 320, y, head ? 1.5f : 1.25f, head ? hex(0xffd890) : hex(0xd8e4f4),
           head ? hex(0xe0a040) : hex(0xa0b4d0), hex(0x2050a0), head ? 0.6f : 0, 3);
    y += head ? 30 : 24;
  }
  text(img, "Loading ...", 320, 440, 1.5f, hex(0xffffff), hex(0xa0c0e0), hex(0x40a0ff), 1.0f, 4);
  img.clamp();
  return img;
}

Image closing_screen() {
  Image img(640, 480);
  sky(img, hex(0x040208), hex(0x201030), 11, 220);
  text(img, "Thank you for playing", 320, 80, 2.5f, hex(0xfff4c0), hex(0xd08030), hex(0xff5020), 1.0f, 6);
  text(img, "Checkers", 320, 150, 4.0f, hex(0xfff8e0), hex(0xc0a070), hex(0xa040ff), 0.8f, 8);
  // The marked exit area, drawn as a lit panel exactly over its click bounds.
  for (int y = CLOSE_Y0; y <= CLOSE_Y1; ++y)
    for (int x = CLOSE_X0; x <= CLOSE_X1; ++x) {
      // The bounds include both end pixels, hence the + 1. Bounds of 10 and 19 would give a centre
      // of 15 and a half width of 5, covering exactly ten pixels.
      float cx = (CLOSE_X0 + CLOSE_X1 + 1) / 2.f, cy = (CLOSE_Y0 + CLOSE_Y1 + 1) / 2.f;
      float hx = (CLOSE_X1 - CLOSE_X0 + 1) / 2.f, hy = (CLOSE_Y1 - CLOSE_Y0 + 1) / 2.f;
      float d = sd_roundrect(x + 0.5f, y + 0.5f, cx, cy, hx, hy, 10);
      float in = clamp01(0.5f - d);
      float v = (y - CLOSE_Y0) / (float)(CLOSE_Y1 - CLOSE_Y0);
      Col body = mix(hex(0x3a1020), hex(0x12040a), v);
      // Solid from d = -3.5 to -1.5, so this rim is about twice as thick as the one on the icons.
      float rim = clamp01(2.0f - std::fabs(d + 2.5f));
      Col c = mix(body, hex(0xffc060), rim);
      img.at(x, y) = mix(img.at(x, y), c, in);
    }
  // Only the column follows the click bounds. The rows of the three texts are fixed numbers and
  // must be moved by hand if the panel moves vertically.
  float mx = (CLOSE_X0 + CLOSE_X1) / 2.f;
  text(img, "Click here", mx, 325, 3.0f, hex(0xffffff), hex(0xffc070), hex(0xff6020), 1.0f, 6);
  text(img, "to end the game", mx, 385, 1.5f, hex(0xffe8c8), hex(0xd8b080));
  text(img, "(or press Esc)", mx, 420, 1.0f, hex(0xc0a0a0), hex(0xa08080));
  // A standing king to the right of the panel.
  place_piece(img, piece(true, true, 0), 440, 280, 2.5f);
  img.clamp();
  return img;
}

Map cloud_map(int which) {
  // The heights must agree with the sizes that manifest() lists for the two cloud files.
  int h = which == 0 ? 128 : 160;
  Map m(1024, h);
  uint32_t seed = which == 0 ? 301 : 302;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 1024; ++x) {
      // Eight lattice cells across 1024 columns at the base octave: the map wraps seamlessly.
      float n = fbm(x / 128.f, y / 48.f + which * 7, seed, 5, 8, 0);
      // Noise below 0.42 becomes clear sky and above 0.78 full cloud, with a smooth change
      // between, so separate clouds form instead of an even haze.
      float dens = smooth(0.42f, 0.78f, n);
      // The first factor has its edges in falling order: it is 1 down to 35% of the height and
      // sinks to 0 at the bottom. The second fades the cloud in over the top rows.
      float fall = smooth((float)h, h * 0.35f, (float)y) * smooth(0.f, h * 0.12f, (float)y + 4);
      // Values are on a 0 to 255 scale, not 0 to 1, as map_bytes expects.
      m.at(x, y) = 255.f * dens * fall;
    }
  return m;
}

Map bolt_map(int which) {
  int w = which == 0 ? 160 : 128, h = which == 0 ? 420 : 360;
  Map core(w, h);
  // Each bolt has its own fixed seed. Its shape depends on the order of the draws, so an added or
  // moved call to r changes the whole bolt.
  Rng r(900 + which);
  // A jagged main channel from top to bottom, with a few forks.
  struct Seg {
    Pt a, b;
    float width;
  };
  std::vector<Seg> segs;
  // The lambda calls itself, so it needs a named std::function that it can capture by reference.
  std::function<void(Pt, Pt, float, int)> split;
  // Midpoint displacement: the middle of a line is pushed aside and both halves are split again
  // until depth 0 stores a segment. The main channel starts at depth 7 and so ends as 128
  // segments.
  split = [&](Pt a, Pt b, float width, int depth) {
    if (depth == 0) {
      segs.push_back({a, b, width});
      return;
    }
    float len = std::hypot(b.x - a.x, b.y - a.y);
    // Offsets scale with the line's length, so finer levels make smaller kinks. The two coarsest
    // levels, 7 and 6, are damped to 40%, which stops the whole channel from swinging far to one
    // side.
    Pt mpt{(a.x + b.x) / 2 + r.range(-0.16f, 0.16f) * len * (depth > 5 ? 0.4f : 1.f), (a.y + b.y) / 2 + r.range(-0.05f, 0.05f) * len};
    // The glow needs room: keep every bend well inside the map.
    mpt.x = std::max(14.f, std::min(w - 14.f, mpt.x));
    split(a, mpt, width, depth - 1);
    split(mpt, b, width, depth - 1);
    // A fork goes on with depth - 2, and from depth 1 that would be -1, which misses the test for
    // 0 and would recurse without end. Requiring at least 3 prevents this and also keeps forks off
    // the smallest pieces.
    if (depth >= 3 && r.uni() < 0.35f) {
      // The vertical offset is positive, so forks head downwards; the limits after it hold their
      // ends inside the map.
      Pt end{mpt.x + r.range(-0.6f, 0.6f) * len, mpt.y + r.range(0.3f, 0.7f) * len};
      end.x = std::max(14.f, std::min(w - 14.f, end.x));
      end.y = std::min(h - 4.f, end.y);
      split(mpt, end, width * 0.55f, depth - 2);
    }
  };
  split({w * 0.5f, 0}, {w * (which ? 0.35f : 0.62f), h - 2.f}, 2.2f, 7);
  for (const Seg& s : segs) draw_line(core, s.a, s.b, s.width);
  Map g1 = blur(core, 2, 2), g2 = blur(core, 7, 3);
  Map m(w, h);
  // A sharp core, a narrow halo and a wide one are summed. The sum can go past full brightness
  // near the channel, hence the cap at 255.
  for (int i = 0; i < w * h; ++i) m.v[i] = std::min(255.f, 255.f * (core.v[i] + g1.v[i] * 0.9f + g2.v[i] * 1.6f));
  return m;
}

Image about_picture() {
  Image img(256, 128);
  // A bronze plaque: raised frame, the name in large letters, pieces in the corners.
  Map height(256, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      float d = sd_roundrect(x + 0.5f, y + 0.5f, 128, 64, 126, 62, 12);
      // The plate is a flat level of 0.35.
      float base = clamp01(0.5f - d) * 0.35f;
      // The frame adds 0.45 on top of the plate, level from d = -8.5 to d = -3.5 with a one-pixel
      // slope on either side.
      float frame = clamp01(3.5f - std::fabs(d + 6)) * 0.45f;
      height.at(x, y) = base + frame;
    }
  Map letters(256, 128);
  draw_text_centred(letters, "Checkers", 128, 54, 3.2f);
  Map sub(256, 128);
  draw_text_centred(sub, "drawn in code", 128, 98, 1.25f);
  Map discs(256, 128);
  for (int k = 0; k < 4; ++k) {
    // The two low bits of k choose left or right and top or bottom, giving the four corners.
    float cx = (k & 1) ? 228 : 28, cy = (k & 2) ? 100 : 28;
    fill_disc(discs, cx, cy, 11);
    // The negative amount lowers the inner part of each disc, leaving a raised ring like the edge
    // of a game piece.
    fill_disc(discs, cx, cy, 6, -0.5f);
  }
  // One pixel of blur gives the letters sloping shoulders instead of steps.
  Map l = blur(letters, 1, 1);
  for (int i = 0; i < 256 * 128; ++i)
    height.v[i] = std::max(height.v[i], 0.35f + 0.65f * l.v[i]);
  for (int i = 0; i < 256 * 128; ++i) {
    height.v[i] = std::max(height.v[i], 0.35f + 0.5f * sub.v[i]);
    if (discs.v[i] > 0) height.v[i] = std::max(height.v[i], 0.35f + 0.55f * clamp01(discs.v[i]));
  }
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      float h = height.at(x, y);
      if (h <= 0.01f) {
        img.at(x, y) = Col{};
        continue;
      }
      float grain = fbm(x / 10.f, y / 10.f, 55, 3) - 0.5f;
      // Height is shown directly as colour, from dark bronze for low to pale gold for high, with a
      // little noise as metal grain. No light direction is applied here.
      Col c = mix(hex(0x6a4828), hex(0xfff2c8), h) * (1 + 0.2f * grain);
      img.at(x, y) = c;
    }
  img.clamp();
  return img;
}

}  // namespace ag
