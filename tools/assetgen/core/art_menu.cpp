// The menu column's animated frames, the new-game banner and the personality icons.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "font.h"
#include "shapes.h"

namespace ag {

namespace {
// Single-precision pi for the looping frames, which need sine and cosine terms that close after
// one turn.
constexpr float PI = 3.14159265f;

// Text with a soft glow: the glow is the blurred coverage, added as light.
void glow_text(Image& img, const std::string& s, float cx, float cy, float scale, Col ink,
               Col glow, float glow_amount, int radius, Col ink2 = {-1, 0, 0}) {
  // The text is drawn once into a map of the image's own size. Glow, shadow and ink then all read
  // that map, so they line up pixel for pixel.
  Map cov(img.w, img.h);
  draw_text_centred(cov, s, cx, cy, scale);
  // The glow goes in before the ink, so solid letters cover it and only the halo around them
  // shows. Adding light can push a channel above 1; the three callers each finish with
  // img.clamp().
  if (glow_amount > 0) {
    Map g = blur(cov, radius, 3);
    for (int i = 0; i < img.w * img.h; ++i) img.px[i] = img.px[i] + glow * (g.v[i] * glow_amount);
  }
  // The gradient runs 8 * scale rows above and below the centre. With cy = 16 and scale 1.5 it
  // spans rows 4 to 28, so row 15 mixes in (15.5 - 4) / 24, or about 48%, of ink2.
  float top = cy - 8 * scale, bottom = cy + 8 * scale;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      float c = cov.at(x, y);
      if (c <= 0) continue;
      Col k = ink;
      // A negative red in ink2 means a single flat ink; the default argument relies on this.
      if (ink2.r >= 0) k = mix(ink, ink2, clamp01((y + 0.5f - top) / (bottom - top)));
      // A dark drop shadow one pixel down-right keeps letters readable on any plate.
      img.blend(x + 1, y + 1, hex(0x000000), c * 0.6f);
      // Shadow and ink can share one pass because the shadow pixel, one right and one down, is
      // visited later in the scan. Its own ink then lands on top of the shadow; scanning in the
      // other direction would darken finished letters.
      img.at(x, y) = mix(img.at(x, y), k, c);
    }
}

// The dark glass plate behind a button; `lit` (0..1) brightens its rim.
void plate(Image& img, float lit, Col tint) {
  // Half extents of cx - 1 and cy - 1 leave a one-pixel margin, so the soft edge is not cut off by
  // the picture's border.
  float cx = img.w / 2.f, cy = img.h / 2.f;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      float d = sd_roundrect(x + 0.5f, y + 0.5f, cx, cy, cx - 1, cy - 1, 7);
      // d is negative inside the shape. Coverage is 1 at d = -0.5, one half at d = 0 and 0 at d =
      // 0.5, which gives an edge smoothed over one pixel.
      float inside = clamp01(0.5f - d);
      if (inside <= 0) continue;
      float t = (y + 0.5f) / img.h;
      Col body = mix(hex(0x1a2438), hex(0x070a12), t) + tint * (0.10f * (1 - t));
      // The rim is solid from d = -2 to d = -1 and fades to nothing at d = -3 and d = 0.
      float rim = clamp01(1.5f - std::fabs(d + 1.5f));
      // The rim of the lower half is dimmed to 60%, so the plate looks lit from above.
      Col rimc = mix(hex(0x3a4a68), hex(0xe8c060), lit) * (y < cy ? 1.0f : 0.6f);
      Col c = mix(body, rimc, rim);
      img.at(x, y) = mix(img.at(x, y), c, inside);
    }
}
}  // namespace

// Expects k from 0 to 19. The plate rim, ink and glow all follow the same t, so the frames play as
// one smooth change forwards or backwards.
Image button_frame(const std::string& label, int k) {
  Image img(128, 32);
  float t = k / 19.f;  // 0 at rest, 1 at the top of the hover animation
  plate(img, t, hex(0x203a70));
  // A band of light sweeps over the plate as the pointer rests on it.
  if (k > 0) {
    // The band's centre runs from about -11 at k = 1 to 148 at k = 19, past the right edge at 128,
    // so the sweep has nearly left the plate when the animation ends.
    float pos = -20 + t * 168;
    for (int y = 1; y < 31; ++y)
      for (int x = 1; x < 127; ++x) {
        // The band leans: its centre moves 0.6 pixels right for each row down. Its strength falls
        // to 1/e about 9.5 pixels from that line.
        float d = (x - pos) - (y - 16) * 0.6f;
        float band = std::exp(-d * d / 90.f) * 0.18f;
        // The test keeps the light off the outermost edge and out of the rounded corners, where
        // there is no plate to light.
        if (sd_roundrect(x + 0.5f, y + 0.5f, 64, 16, 63, 15, 7) < -1) img.add(x, y, hex(0xfff0c0) * band);
      }
  }
  Col ink = mix(hex(0xc8b68a), hex(0xfff6d8), t);
  glow_text(img, label, 64, 16, 1.25f, ink, mix(hex(0x6080ff), hex(0xffb040), t), 0.25f + 1.6f * t, 3);
  img.clamp();
  return img;
}

// Expects i from 0 to 39. ph stops short of 1, and the value 1 would give frame 0 again, so the
// sequence repeats without a doubled frame.
Image logo_frame(int i) {
  Image img(160, 32);
  float ph = i / 40.f;
  // A deep red ground with a moving checker pattern.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 160; ++x) {
      // Over one loop the pattern shifts 16 pixels, which is two 8-pixel squares and so one full
      // colour period. At i = 20 the shift is 8 and the two colours have swapped places. A
      // distance that is not a multiple of 16 would make the loop jump.
      int cx = ((x + (int)(ph * 16)) / 8), cy = y / 8;
      bool dark = ((cx + cy) & 1) != 0;
      // One brightness wave spans the 160 columns and travels one full width per loop, scaling the
      // ground between 0.8 and 1.2.
      float v = 0.5f + 0.5f * std::sin(2 * PI * (x / 160.f - ph));
      Col c = dark ? hex(0x140608) : hex(0x2a0c10);
      img.at(x, y) = c * (0.8f + 0.4f * v);
    }
  // A shine that crosses the word once per loop.
  Map cov(160, 32);
  draw_text_centred(cov, "Checkers", 80, 16, 1.75f);
  Map g = blur(cov, 3, 3);
  // The shine starts at -40 and has reached 194 in the last frame, both far enough outside the
  // picture that its jump back to the start is not seen.
  float pos = -40 + ph * 240;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 160; ++x) {
      // Here the glow is added pixel by pixel during the scan, after the shadow cast by the pixel
      // up-left, so it also lightens the shadow.
      img.add(x, y, hex(0xff9020) * (g.at(x, y) * 0.9f));
      float c = cov.at(x, y);
      if (c <= 0) continue;
      float tv = y / 31.f;
      Col gold = mix(hex(0xfff0a0), hex(0xc07818), tv);
      float d = (x - pos) + (y - 16) * 0.5f;
      float shine = std::exp(-d * d / 60.f);
      gold = mix(gold, hex(0xffffff), shine * 0.85f);
      img.blend(x + 1, y + 1, hex(0x000000), c * 0.7f);
      img.at(x, y) = mix(img.at(x, y), gold, c);
    }
  img.clamp();
  return img;
}

// Expects i from 0 to 19. The cosine gives a pulse of 0 at i = 0 and 1 at i = 10, and i = 20 would
// be 0 again, so the frames loop smoothly.
Image title_frame(int i) {
  Image img(128, 32);
  float pulse = 0.5f - 0.5f * std::cos(2 * PI * i / 20.f);
  glow_text(img, "Menu", 64, 16, 1.5f, hex(0xfff4d0), mix(hex(0x4060ff), hex(0x60d0ff), pulse),
            0.6f + 1.2f * pulse, 4, hex(0xe0a040));
  // Two small rules either side of the word.
  for (int x = 8; x < 120; ++x) {
    // Leaves columns 37 to 91 free for the word.
    if (x > 36 && x < 92) continue;
    float a = 0.35f + 0.4f * pulse;
    // Each rule is brightest at its middle, column 22 or 106, and fades out 14 pixels away: x = 8
    // and x = 36 both give 0.
    float fade = 1 - std::fabs(x < 64 ? (x - 22) / 14.f : (x - 106) / 14.f);
    img.blend(x, 16, hex(0xe8c060), a * clamp01(fade));
  }
  img.clamp();
  return img;
}

// Expects k from 0 to 19. The rim, glow and sparks all brighten with t.
Image banner_frame(int k) {
  Image img(512, 64);
  float t = k / 19.f;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 512; ++x) {
      float d = sd_roundrect(x + 0.5f, y + 0.5f, 256, 32, 255, 31, 14);
      float in = clamp01(0.5f - d);
      float v = (y + 0.5f) / 64;
      Col c = mix(hex(0x301018), hex(0x0a0306), v);
      float rim = clamp01(1.5f - std::fabs(d + 2));
      c = mix(c, mix(hex(0x805020), hex(0xffd070), t), rim);
      // Scaling by the coverage leaves black outside the rounded shape, instead of mixing with
      // what was there as plate does.
      img.at(x, y) = c * in;
    }
  glow_text(img, "Choose your opponent", 256, 32, 2.2f, hex(0xfff2c8),
            mix(hex(0xc02010), hex(0xffa020), t), 0.5f + 1.3f * t, 5, hex(0xf0a030));
  // Sparks drift along the banner as it plays.
  Rng rng(77);
  for (int s = 0; s < 40; ++s) {
    float x0 = rng.range(20, 492), y0 = rng.range(8, 56), sp = rng.range(0.5f, 1.5f);
    // A spark moves up to 45 pixels either side of x0 (0.5 * 60 * 1.5), so one that starts at 20
    // can be at -25 in the first frame. The loop relies on add coping with positions outside the
    // picture.
    float x = x0 + (t - 0.5f) * 60 * sp;
    float b = 0.3f + 0.7f * rng.uni();
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        float f = std::exp(-(dx * dx + dy * dy) / 1.5f) * b * (0.4f + 0.6f * t);
        img.add((int)x + dx, (int)y0 + dy, hex(0xffb050) * f);
      }
  }
  img.clamp();
  return img;
}

// The index wraps at six, so non-negative values beyond the table still give a name. The strings
// are static and need no freeing.
const char* icon_name(int i) {
  static const char* names[6] = {"Default", "Aggressor", "Fuzzy", "A.I.Champ", "Deadly", "Nightmare"};
  return names[i % 6];
}

// Expects i from 0 to 5, since the tints and notes are indexed without the wrap that icon_name
// has. From 3 upwards the icon is drawn locked, in greys and without a glow on the name.
Image icon(int i) {
  Image img(128, 40);
  bool locked = i >= 3;
  static const unsigned tints[6] = {0x3070d0, 0xd03020, 0x30b060, 0x8080a0, 0x8080a0, 0x8080a0};
  Col tint = hex(tints[i]);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 128; ++x) {
      float d = sd_roundrect(x + 0.5f, y + 0.5f, 64, 20, 63, 19, 8);
      float in = clamp01(0.5f - d);
      float v = (y + 0.5f) / 40;
      Col c = mix(tint * 0.45f, tint * 0.12f, v);
      if (locked) c = mix(hex(0x3a3a44), hex(0x15151a), v);
      float rim = clamp01(1.5f - std::fabs(d + 1.5f));
      c = mix(c, locked ? hex(0x70707a) : mix(tint, hex(0xffffff), 0.4f), rim);
      img.at(x, y) = c * in;
    }
  // The emblem in a disc at the left.
  Map disc(128, 40), sym(128, 40);
  fill_disc(disc, 21, 20, 15);
  float cx = 21, cy = 20;
  switch (i) {
    case 0:  // a shield
      fill_polygon(sym, {{cx - 9, cy - 10}, {cx + 9, cy - 10}, {cx + 9, cy}, {cx, cy + 11}, {cx - 9, cy}});
      break;
    case 1: {  // a flame of three tongues
      // Builds one tongue from its tip (t = 0) to its base (t = 1). The half width w * t^0.7 is
      // zero at the tip, and the lean bends mostly the top because it fades with (1 - t) squared.
      // The first tongue has base 25 and height 17, so its tip is at row 8.
      auto tongue = [&](float x0, float base, float height, float w, float lean) {
        std::vector<Pt> p;
        for (int k = 0; k <= 16; ++k) {
          float t = k / 16.f;
          p.push_back({x0 + lean * (1 - t) * (1 - t) - w * std::pow(t, 0.7f), base - height * (1 - t)});
        }
        // The right side is walked back from base to tip, so the outline closes without crossing
        // itself.
        for (int k = 16; k >= 0; --k) {
          float t = k / 16.f;
          p.push_back({x0 + lean * (1 - t) * (1 - t) + w * std::pow(t, 0.7f), base - height * (1 - t)});
        }
        fill_polygon(sym, p);
        // The disc rounds off the flat base; its radius equals the half width reached at t = 1.
        fill_disc(sym, x0, base, w);
      };
      tongue(cx, cy + 5, 17, 6.5f, 1.5f);
      tongue(cx - 5, cy + 7, 10, 3.5f, -2.5f);
      tongue(cx + 5, cy + 7, 9, 3.5f, 2.5f);
      break;
    }
    case 2:  // a die showing five
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 128; ++x)
          sym.at(x, y) = clamp01(0.5f - sd_roundrect(x + 0.5f, y + 0.5f, cx, cy, 9, 9, 3));
      for (int k = 0; k < 5; ++k) {
        static const float ox[5] = {-4.5f, 4.5f, 0, -4.5f, 4.5f}, oy[5] = {-4.5f, -4.5f, 0, 4.5f, 4.5f};
        fill_disc(sym, cx + ox[k], cy + oy[k], 1.7f, -2);
      }
      break;
    default:  // a padlock
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 128; ++x) {
          float body = clamp01(0.5f - sd_roundrect(x + 0.5f, y + 0.5f, cx, cy + 4, 8, 6.5f, 2));
          // The shackle is a ring of radius 5.5 around a point two rows above the centre, kept
          // only above the body.
          float r = std::hypot(x + 0.5f - cx, y + 0.5f - (cy - 2));
          float shackle = (y + 0.5f < cy - 1) ? clamp01(1.8f - std::fabs(r - 5.5f)) : 0;
          // Two straight legs fill rows 18 and 19, joining the ring to the body without a notch.
          if (y + 0.5f >= cy - 2 && y + 0.5f < cy && std::fabs(std::fabs(x + 0.5f - cx) - 5.5f) < 1.8f) shackle = 1;
          sym.at(x, y) = std::max(body, shackle);
        }
      fill_disc(sym, cx, cy + 3, 1.6f, -2);
      break;
  }
  // Overlapping shapes, and the pips and keyhole drawn with an amount of -2, can leave the range 0
  // to 1. The mixing below needs true coverage.
  for (auto& v : sym.v) v = clamp01(v);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 42; ++x) {
      float dsc = disc.at(x, y);
      // The highlight sits 4 pixels up-left of the centre. The farthest point of the disc is about
      // 20.7 pixels from it, so dividing by 24 keeps the shade positive across the disc.
      float shade = 1 - std::hypot(x - cx + 4, y - cy + 4) / 24;
      Col dc = locked ? hex(0x55555e) * (0.5f + 0.6f * shade) : mix(tint * 0.3f, tint, shade);
      img.at(x, y) = mix(img.at(x, y), dc, dsc);
      float s = sym.at(x, y);
      // The flame goes from yellow at row 8, the tip of its tallest tongue, to red at row 32.
      Col sc = locked ? hex(0xb0b0b8) : (i == 1 ? mix(hex(0xfff080), hex(0xff5010), (y - 8) / 24.f) : hex(0xf8f4e8));
      // The default's shield is quartered like a board.
      if (i == 0 && ((x + 0.5f < cx) != (y + 0.5f < cy - 1))) sc = hex(0x0c1a36);
      img.at(x, y) = mix(img.at(x, y), sc, s);
    }
  Col ink = locked ? hex(0x9a9aa4) : hex(0xfff8e8);
  const std::string name = icon_name(i);
  // Names longer than seven characters lose the extra letter gap so they fit beside the emblem:
  // "Default" keeps it, "Nightmare" does not.
  float gap = name.size() > 7 ? 0.f : 1.f;
  Map nc(128, 40);
  draw_text_centred(nc, name, 84, 14, 1.0f, gap);
  if (!locked) {
    Map g = blur(nc, 2, 3);
    for (int k = 0; k < 128 * 40; ++k) img.px[k] = img.px[k] + tint * (g.v[k] * 0.6f);
  }
  // The shadow gets a pass of its own before the ink, so no letter is darkened by its neighbour's
  // shadow.
  for (int k = 0; k < 128 * 40; ++k) {
    if (nc.v[k] <= 0) continue;
    img.blend(k % 128 + 1, k / 128 + 1, hex(0x000000), nc.v[k] * 0.6f);
  }
  for (int k = 0; k < 128 * 40; ++k) img.px[k] = mix(img.px[k], ink, nc.v[k]);
  // A second line says what the opponent is like, or that it cannot be chosen yet.
  static const char* notes[6] = {"balanced", "attacks", "erratic", "locked", "locked", "locked"};
  Map c(128, 40);
  draw_text_centred(c, notes[i], 84, 29, 1.0f, 0.f);
  Col nink = locked ? hex(0xc05040) : mix(tint, hex(0xffffff), 0.65f);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 128; ++x)
      if (c.at(x, y) > 0) img.at(x, y) = mix(img.at(x, y), nink, c.at(x, y) * 0.9f);
  img.clamp();
  return img;
}

}  // namespace ag
