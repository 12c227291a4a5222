// Builds every asset file and the six palettes from the pictures of the screens they serve.
#include "assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "art.h"
#include "font.h"
#include "palette.h"

namespace ag {

namespace {

// Pads to two digits, so 1 becomes "01". manifest() and build_assets() both use it, which keeps
// their frame names the same.
std::string two(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", i);
  return b;
}

// One animation: the start of its file names, its frame count and the size of each frame.
struct Stem {
  const char* stem;
  int frames, w, h;
};
// Only manifest() reads this table. build_assets() has its own loops and sizes, so a change to a
// frame count or a stem has to be made in both.
const Stem FRAME_STEMS[] = {{"logo", 40, 160, 32}, {"menu", 20, 128, 32}, {"new", 20, 128, 32},
                            {"load", 20, 128, 32}, {"save", 20, 128, 32}, {"deck", 20, 128, 32},
                            {"about", 20, 128, 32}, {"exit", 20, 128, 32}, {"done", 20, 128, 32},
                            {"csl", 20, 512, 64}};
// The order follows the index that icon() takes.
const char* ICONS[6] = {"N_Def.icn", "N_Agg.icn", "N_XYZ.icn", "N_AIC.icn", "N_Dea.icn", "N_Nig.icn"};
const char* Q = "QORV";
const char* CD = "CData";

// The shading the board squares get on screen, as the game's table gives it.
uint8_t shade(uint8_t v, int X, int Y) { return (uint8_t)(v * 1024 / (1024 + 958 - X - Y)); }

// Rounds each channel to a level a byte can hold, so the pictures kept with a palette have the
// precision of a file and not of the float originals.
Image bytes_image(const Image& src) {
  Image o = src;
  for (auto& c : o.px) c = {to8(c.r) / 255.f, to8(c.g) / 255.f, to8(c.b) / 255.f};
  return o;
}

// Composes a sprite with its mask the way the game's masked blitter does.
void blit_masked(Image& dst, int x0, int y0, const Image& spr, const std::vector<uint8_t>& mask) {
  for (int y = 0; y < spr.h; ++y)
    for (int x = 0; x < spr.w; ++x) {
      // A mask value of 255 keeps the background and 0 takes the sprite; values between mix the
      // two.
      int m = mask[y * spr.w + x];
      if (m == 255) continue;
      int X = x0 + x, Y = y0 + y;
      if (X < 0 || Y < 0 || X >= dst.w || Y >= dst.h) continue;
      Col& d = dst.at(X, Y);
      const Col& s = spr.at(x, y);
      auto ch = [m](float dv, float sv) {
        // The integer division by 256 truncates, so even a solid sprite darkens slightly: a byte
        // of 200 with m = 0 gives 200 * 255 / 256 = 199. The palettes are fitted to these results,
        // so a rounder formula would shift the colours.
        return ((int)to8(dv) * m + (int)to8(sv) * (255 - m)) / 256 / 255.f;
      };
      d = {ch(d.r, s.r), ch(d.g, s.g), ch(d.b, s.b)};
    }
}

// Opaque copy; pixels that fall outside the target are dropped.
void blit(Image& dst, int x0, int y0, const Image& spr) {
  for (int y = 0; y < spr.h; ++y)
    for (int x = 0; x < spr.w; ++x) {
      int X = x0 + x, Y = y0 + y;
      if (X >= 0 && Y >= 0 && X < dst.w && Y < dst.h) dst.at(X, Y) = spr.at(x, y);
    }
}

// Expects the 0 to 255 scale of cloud_map and bolt_map. A coverage map from 0 to 1 would come out
// almost black. Values are limited first, because a cast of an out-of-range number would wrap.
std::vector<uint8_t> map_bytes(const Map& m) {
  std::vector<uint8_t> v(m.v.size());
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = (uint8_t)std::lround(std::min(255.f, std::max(0.f, m.v[i])));
  return v;
}

// k = 0 leaves the picture unchanged and k = 1 gives the plain target colour.
Image blend_towards(const Image& src, Col target, float k) {
  Image o = src;
  for (auto& c : o.px) c = mix(c, target, k);
  return o;
}

Image scaled(const Image& src, float k) {
  Image o = src;
  for (auto& c : o.px) c = c * k;
  return o;
}

// Every third pixel: transient pictures weigh less and cost less.
void add_sparse(ColourSet& set, const Image& img, float w) {
  // The weight applies per pixel taken, so a picture counts for about a third of what set.add
  // would give it at the same w.
  for (size_t i = 0; i < img.px.size(); i += 3) set.add(img.px[i], w);
}

}  // namespace

// Lists each file with its folder, kind and size, without building anything. It repeats by hand
// the names that build_assets() writes, so the two must change together. Entries of 0 x 0 state no
// size.
std::vector<Expect> manifest() {
  std::vector<Expect> m;
  for (int i = 0; i < 6; ++i) m.push_back({Q, "check" + std::to_string(i) + ".pal", Kind::palette, 0, 0});
  for (const char* n : {"intro.ckr", "Credits.ckr", "demo.ckr"}) m.push_back({Q, n, Kind::picture, 640, 480});
  for (const char* n : {"Gmarb.ckr", "Rmarb.ckr", "black.ckr", "white.ckr", "blackK.ckr", "whiteK0.ckr"})
    m.push_back({Q, n, Kind::picture, 60, 60});
  for (const char* n : {"black2.ckr", "white2.ckr", "blackK2.ckr", "whiteK02.ckr"})
    m.push_back({Q, n, Kind::map, 60, 60});
  // Starts at 1 because design 0 has its own spelling, whiteK0, and is listed above.
  for (int d = 1; d < KING_DESIGNS; ++d) {
    m.push_back({Q, "whitek" + std::to_string(d) + ".ckr", Kind::picture, 60, 60});
    m.push_back({Q, "whitek" + std::to_string(d) + "2.ckr", Kind::map, 60, 60});
  }
  for (const char* n : {"mousecur.ckr", "mousemas.ckr", "mousecur2.ckr", "mousemas2.ckr"})
    m.push_back({Q, n, Kind::picture, 32, 32});
  m.push_back({Q, "cloud1.ckr", Kind::map, 1024, 128});
  m.push_back({Q, "cloud2.ckr", Kind::map, 1024, 160});
  m.push_back({Q, "light1.ckr", Kind::bolt, 0, 0});
  m.push_back({Q, "light2.ckr", Kind::bolt, 0, 0});
  for (const char* n : ICONS) m.push_back({Q, n, Kind::picture, 128, 40});
  m.push_back({Q, "chkr.rff", Kind::font, 0, 0});
  // File numbers start at 1, while the drawing functions count their frames from 0.
  for (const Stem& s : FRAME_STEMS)
    for (int i = 1; i <= s.frames; ++i) m.push_back({CD, s.stem + two(i) + ".frm", Kind::picture, s.w, s.h});
  return m;
}

// Draws each picture once, stores it as a file, and keeps it in memory so that the palettes can
// later be fitted to the same pixels. The palettes come last since they need the pictures of whole
// screens.
AssetSet build_assets() {
  AssetSet out;
  auto add = [&](const char* dir, const std::string& name, Bytes b) {
    out.files.push_back({dir, name, std::move(b)});
  };
  // One grey table serves all the 8-bit masks and maps, whose bytes are amounts and not colours.
  const auto grey = grey_table();

  // Board and pieces.
  Image light = marble(false), dark = marble(true);
  add(Q, "Gmarb.ckr", bmp24(light));
  add(Q, "Rmarb.ckr", bmp24(dark));
  Piece bm = piece(false, false), wm = piece(true, false), bk = piece(false, true);
  std::vector<Piece> kings;
  // The position in this vector is the design number; the file names and the piece-set screen
  // below rely on that.
  for (int d = 0; d < KING_DESIGNS; ++d) kings.push_back(piece(true, true, d));
  add(Q, "black.ckr", bmp24(bm.img));
  add(Q, "black2.ckr", bmp8(60, 60, bm.mask, grey, true));
  add(Q, "white.ckr", bmp24(wm.img));
  add(Q, "white2.ckr", bmp8(60, 60, wm.mask, grey, false));
  add(Q, "blackK.ckr", bmp24(bk.img));
  add(Q, "blackK2.ckr", bmp8(60, 60, bk.mask, grey, true));
  for (int d = 0; d < KING_DESIGNS; ++d) {
    // Design 0 is spelt with a capital K and the others with a small one, as in manifest().
    std::string stem = d == 0 ? "whiteK0" : "whitek" + std::to_string(d);
    add(Q, stem + ".ckr", bmp24(kings[d].img));
    add(Q, stem + "2.ckr", bmp8(60, 60, kings[d].mask, grey, true));
  }

  // Cursors: 16-colour pictures, 1-bit masks whose entry 1 (white) is transparent.
  Cursor arrow = arrow_cursor(), busy = busy_cursor();
  const std::array<Entry, 2> bw = {Entry{0, 0, 0, 0}, Entry{255, 255, 255, 0}};
  add(Q, "mousecur.ckr", bmp4(32, 32, arrow.idx, arrow.pal, true));
  add(Q, "mousemas.ckr", bmp1(32, 32, arrow.clear, bw));
  add(Q, "mousecur2.ckr", bmp4(32, 32, busy.idx, busy.pal, false));
  add(Q, "mousemas2.ckr", bmp1(32, 32, busy.clear, bw));

  // Full screens.
  Image intro = intro_screen(), credits = credits_screen(), closing = closing_screen();
  add(Q, "intro.ckr", bmp24(intro));
  add(Q, "Credits.ckr", bmp24(credits));
  add(Q, "demo.ckr", bmp24(closing));

  // Menu frames.
  std::vector<Image> logos, titles;
  for (int i = 0; i < 40; ++i) logos.push_back(logo_frame(i));
  for (int i = 0; i < 20; ++i) titles.push_back(title_frame(i));
  struct Btn {
    const char *stem, *label;
  };
  // The order matters below: the first six fill the menu column, index 3 heads the piece-set
  // screen and index 6 is the Done button.
  const Btn buttons[] = {{"new", "New Game"}, {"load", "Load"},   {"save", "Save"}, {"deck", "Piece Set"},
                         {"about", "About"},  {"exit", "Exit"},   {"done", "Done"}};
  std::vector<std::vector<Image>> btn(7);
  for (int b = 0; b < 7; ++b)
    for (int k = 0; k < 20; ++k) btn[b].push_back(button_frame(buttons[b].label, k));
  std::vector<Image> banner;
  for (int k = 0; k < 20; ++k) banner.push_back(banner_frame(k));
  // Frame 0 goes to file 01, and so on up to file 40.
  for (int i = 0; i < 40; ++i) add(CD, "logo" + two(i + 1) + ".frm", bmp24(logos[i]));
  for (int i = 0; i < 20; ++i) add(CD, "menu" + two(i + 1) + ".frm", bmp24(titles[i]));
  for (int b = 0; b < 7; ++b)
    for (int k = 0; k < 20; ++k) add(CD, std::string(buttons[b].stem) + two(k + 1) + ".frm", bmp24(btn[b][k]));
  for (int k = 0; k < 20; ++k) add(CD, "csl" + two(k + 1) + ".frm", bmp24(banner[k]));

  // Icons: the playable ones in true colour, the locked ones as 8-bit pictures.
  std::vector<Image> icons;
  for (int i = 0; i < 6; ++i) icons.push_back(icon(i));
  for (int i = 0; i < 6; ++i) {
    // The limit of 3 must match the one in icon(), which draws the icons from there on as locked.
    if (i < 3) {
      add(Q, ICONS[i], bmp24(icons[i]));
    } else {
      ColourSet s;
      s.add(icons[i]);
      // Each locked icon gets a palette of its own, fitted to its colours alone with no entries
      // held fixed.
      auto pal = fit_palette(s, {});
      add(Q, ICONS[i], bmp8(128, 40, index_with(icons[i], pal), pal, i != 4));
    }
  }

  // About screen maps.
  Map c1 = cloud_map(0), c2 = cloud_map(1), l1 = bolt_map(0), l2 = bolt_map(1);
  add(Q, "cloud1.ckr", bmp8(c1.w, c1.h, map_bytes(c1), grey, true));
  add(Q, "cloud2.ckr", bmp8(c2.w, c2.h, map_bytes(c2), grey, true));
  add(Q, "light1.ckr", bmp8(l1.w, l1.h, map_bytes(l1), grey, true));
  add(Q, "light2.ckr", bmp8(l2.w, l2.h, map_bytes(l2), grey, false));

  add(Q, "chkr.rff", font_file(game_font().glyphs));

  // Palettes. Each screen family's pictures are composed as shown; run-time colours come
  // from the effects' own formulas.
  const std::vector<C8> bw_fixed = {{0, 0, 0}, {255, 255, 255}};
  Image arrow_img = arrow.img, busy_img = busy.img;

  // The game screen: board with the opening position, some kings, the menu column, cursors.
  Image game(640, 480);
  // The 8 x 8 board of 60-pixel squares fills the left 480 columns, and the menu column takes the
  // remaining 160.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Image& sq = ((x + y) & 1) ? light : dark;
      for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 60; ++i) {
          int X = 60 * x + i, Y = 60 * y + j;
          const Col& c = sq.at(i, j);
          // The shading divides by 1982 - X - Y, so the top left corner keeps about 52% of its
          // brightness (1024 / 1982) and the bottom right one, at 479 and 479, keeps all of it.
          game.at(X, Y) = {shade(to8(c.r), X, Y) / 255.f, shade(to8(c.g), X, Y) / 255.f,
                           shade(to8(c.b), X, Y) / 255.f};
        }
      // Pieces stand only on squares with an even x + y, which are the dark ones.
      if (((x + y) & 1) == 0) {
        const Piece* p = nullptr;
        // The sides face each other across the columns: black in 0 to 2, white in 5 to 7. The
        // kings in row 0 bring the black king's colours into the palette.
        if (x <= 2) p = (y == 0) ? &bk : &bm;
        if (x >= 5) p = (y == 6 && x == 7) ? &kings[0] : &wm;
        if (p) blit_masked(game, 60 * x, 60 * y, p->img, p->mask);
      }
    }
  blit(game, 480, 0, logos[0]);
  blit(game, 496, 64, titles[0]);
  // Six buttons 64 rows apart: the last starts at row 448 and ends with the screen at 480.
  for (int b = 0; b < 6; ++b) blit(game, 496, 128 + 64 * b, btn[b][0]);
  std::vector<uint8_t> arrow_mask(1024), busy_mask(1024);
  // Turns the cursors' clear flags into the mask values of blit_masked, where 255 keeps the
  // background.
  for (int i = 0; i < 1024; ++i) {
    arrow_mask[i] = arrow.clear[i] ? 255 : 0;
    busy_mask[i] = busy.clear[i] ? 255 : 0;
  }
  blit_masked(game, 300, 200, arrow_img, arrow_mask);
  blit_masked(game, 120, 330, busy_img, busy_mask);

  // The piece-set screen: the designs over black and over the white mark.
  Image deck(640, 480);
  blit(deck, 256, 64, btn[3][0]);
  for (int d = 0; d < KING_DESIGNS; ++d) {
    // Five designs to a row, 120 pixels apart. Design 7 lands at x = 2 * 120 + 50 = 290 and y =
    // 120 + 182 = 302.
    int x = (d % 5) * 120 + 50, y = (d / 5) * 120 + 182;
    if (d == 0)
      for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 60; ++i) deck.at(x + i, y + j) = {1, 1, 1};
    blit_masked(deck, x, y, kings[d].img, kings[d].mask);
  }
  blit(deck, 256, 416, btn[6][0]);
  {
    // The palette is left empty here and filled in once the colours have been collected.
    PaletteUse u{"check1.pal", {}, {bytes_image(game), bytes_image(deck)}};
    ColourSet s;
    // The weights say how much an error in each picture matters; the game screen counts most.
    s.add(game, 4);
    s.add(deck, 1);
    // Starts at frame 1, since the resting frames are already part of the game and piece-set
    // pictures.
    for (int b = 0; b < 7; ++b)
      for (int k = 1; k < 20; ++k) s.add(btn[b][k], 0.5f);
    for (int i = 0; i < 40; ++i) s.add(logos[i], 0.3f);
    for (int i = 0; i < 20; ++i) s.add(titles[i], 0.3f);
    for (int d = 0; d < KING_DESIGNS; ++d) s.add(kings[d].img, 3);
    // End of game: every colour drifts to its own grey.
    Image grey_game = game;
    for (auto& c : grey_game.px) {
      // The average is taken in whole bytes: 200, 100 and 50 add up to 350 and give 116.
      float g = (to8(c.r) + to8(c.g) + to8(c.b)) / 3 / 255.f;
      c = {g, g, g};
    }
    // Samples the drift at about 25, 50 and 75%; both ends are in the set as full pictures.
    for (int k : {64, 128, 192}) {
      Image f = game;
      for (size_t i = 0; i < f.px.size(); ++i) f.px[i] = mix(game.px[i], grey_game.px[i], k / 255.f);
      add_sparse(s, f, 0.8f);
    }
    s.add(grey_game, 1.5f);
    // Placement animations: fades from black, to white and back from white.
    for (float k : {0.2f, 0.4f, 0.6f, 0.8f}) {
      add_sparse(s, scaled(game, k), 0.25f);
      add_sparse(s, blend_towards(game, {1, 1, 1}, k), 0.25f);
    }
    u.pal = fit_palette(s, bw_fixed);
    u.pictures.push_back(bytes_image(grey_game));
    out.palettes.push_back(u);
  }

  // The about screen: fire, flashes, moon, relief, bolts and clouds.
  {
    Image abt = about_picture();
    ColourSet s;
    // Fills the entries from a0 to a1, both included, with an even blend. a1 must be larger than
    // a0, since their difference is the divisor.
    auto ramp = [&](std::vector<Col>& pal, int a0, int a1, Col c0, Col c1) {
      for (int i = a0; i <= a1; ++i) pal[i] = mix(c0, c1, (float)(i - a0) / (a1 - a0));
    };
    auto fire = [&](int a) {  // a = 0: base colours, 1..4 flash intensity
      std::vector<Col> pal(1024);
      if (a == 0) {
        ramp(pal, 0, 63, hex(0x000000), hex(0x7f1f00));
        ramp(pal, 64, 127, hex(0x7f1f00), hex(0xff7f00));
        ramp(pal, 128, 383, hex(0xff7f00), hex(0xffff00));
        ramp(pal, 384, 1023, hex(0xffff00), hex(0xffffff));
      } else {
        // Flash values in whole bytes: a = 4 gives v = 63, w = 31, m1 = 95 and m2 = 47. The ramp
        // then starts from grey 63 instead of black, and the later colours are lifted towards
        // white to match.
        int v = (255 * a) >> 4, w = (255 * a) >> 5, m1 = (v + 127) >> 1, m2 = (v + 31) >> 1;
        auto c = [](int r, int g, int b) { return rgb(r / 255.f, g / 255.f, b / 255.f); };
        ramp(pal, 0, 63, c(v, v, v), c(m1, m2, w));
        ramp(pal, 64, 127, c(m1, m2, w), c(255, m1, w));
        ramp(pal, 128, 383, c(255, m1, w), c(255, 255, w));
        ramp(pal, 384, 1023, c(255, 255, w), c(255, 255, 255));
      }
      return pal;
    };
    // Fire values fall off quickly with height: weight the low ones most.
    Image sample(1, 1);
    std::vector<Col> skycols;
    for (int a = 0; a <= 4; ++a) {
      auto pal = fire(a);
      // The four flash ramps together count for less than half of the base ramp, so they do not
      // crowd out its colours.
      float aw = a == 0 ? 1.f : 0.12f;
      s.add(pal[0], 40000.f * aw);
      for (int i = 1; i < 1024; ++i) s.add(pal[i], aw * 600.f / (1 + i / 24.f));
      // Takes seven entries from the low end of each ramp to stand for the background behind
      // clouds and bolts.
      for (int i : {0, 8, 24, 48, 80, 140, 260}) skycols.push_back(pal[i]);
    }
    // Clouds over the sky, moon over black, the relief lit to various degrees, bolts.
    for (const Col& sc : skycols)
      for (int g = 2; g < 128; g += 3) {
        // Cloud opacity is four times the grey value and full from g = 64 on; g = 10 gives 40 /
        // 255.
        float al = std::min(4 * g, 255) / 255.f;
        s.add(mix(sc, Col{g / 255.f, g / 255.f, g / 255.f}, al), 60);
      }
    for (int g = 192; g < 224; g += 4)
      for (int a = 16; a < 256; a += 24) s.add(Col{g / 255.f, g / 255.f, g / 255.f} * (a / 255.f), 30);
    // The relief is taken at four brightness levels, so its darker states find matching entries
    // too.
    for (float L : {0.25f, 0.5f, 0.75f, 1.f}) add_sparse(s, scaled(abt, L), 1.f);
    for (const Col& sc : skycols)
      for (int v = 16; v < 256; v += 16) {
        float al = v / 255.f;
        // A bolt changes only red and green; the blue of the background stays as it is.
        s.add(Col{lerp(sc.r, v / 255.f, al), lerp(sc.g, v / 255.f, al), sc.b}, 40);
      }
    PaletteUse u{"check2.pal", {}, {}};
    u.pal = fit_palette(s, bw_fixed);
    // One row for each of the five ramps, so this picture holds every fire colour at its index.
    Image fires(1024, 5);
    for (int a = 0; a <= 4; ++a) {
      auto pal = fire(a);
      for (int i = 0; i < 1024; ++i) fires.at(i, a) = pal[i];
    }
    u.pictures = {bytes_image(fires), bytes_image(abt)};
    out.palettes.push_back(u);
  }

  // The new-game screen: icons bright and dimmed, banner, done button, depth bar and marker.
  {
    Image ng(640, 480);
    for (int i = 0; i < 6; ++i) {
      // Two columns of three icons: i = 4 lands at x = 432, y = 248.
      int x = 80 + 352 * (i / 3), y = 168 + 80 * (i % 3);
      Image ic = icons[i];
      // Only the first icon is shown bright; the others are halved in whole bytes.
      if (i != 0)
        for (auto& c : ic.px) c = {to8(c.r) * 128 / 256 / 255.f, to8(c.g) * 128 / 256 / 255.f, to8(c.b) * 128 / 256 / 255.f};
      blit(ng, x, y, ic);
    }
    for (int r = 0; r < 256; ++r)
      for (int x = 304; x < 336; ++x)
        ng.at(x, 144 + r) = r < 128 ? rgb(2 * r / 255.f, 1, 0) : rgb(1, (511 - 2 * r) / 255.f, 0);
    for (int y = 172; y < 180; ++y)
      for (int x = 288; x < 352; ++x) ng.at(x, y) = {1, 1, 1};
    blit(ng, 64, 64, banner[10]);
    blit(ng, 256, 416, btn[6][0]);
    blit_masked(ng, 150, 190, arrow_img, arrow_mask);
    ColourSet s;
    s.add(ng, 3);
    for (int k = 0; k < 20; ++k) s.add(banner[k], 0.3f);
    for (int k = 0; k < 20; ++k) s.add(btn[6][k], 0.3f);
    // Each icon is counted both bright and halved, so the palette suits either state and not only
    // the one composed above.
    for (int i = 0; i < 6; ++i) {
      s.add(icons[i], 2);
      s.add(scaled(icons[i], 0.5f), 2);
    }
    PaletteUse u{"check4.pal", {}, {bytes_image(ng)}};
    u.pal = fit_palette(s, bw_fixed);
    out.palettes.push_back(u);
  }

  // The single pictures: intro, credits and the closing screen with its cursor.
  auto single = [&](const char* name, const Image& img, bool cursor) {
    ColourSet s;
    s.add(img);
    // The cursor covers few pixels next to a full screen, so its colours need a high weight to
    // earn entries.
    if (cursor) s.add(arrow_img, 20);
    PaletteUse u{name, {}, {bytes_image(img)}};
    u.pal = fit_palette(s, bw_fixed);
    out.palettes.push_back(u);
  };
  single("check0.pal", intro, false);
  single("check3.pal", credits, false);
  single("check5.pal", closing, true);
  // The blocks above finish in the order 1, 2, 4, 0, 3, 5. Sorting by name puts each palette at
  // the index in its name, which works as long as the numbers have one digit.
  std::sort(out.palettes.begin(), out.palettes.end(),
            [](const PaletteUse& a, const PaletteUse& b) { return a.name < b.name; });
  for (const PaletteUse& u : out.palettes) add(Q, u.name, palette_file(u.pal));
  return out;
}

// Returns the text of a C++ source file and writes nothing itself. The relief is drawn again here;
// its noise seed is fixed, so it equals the picture used for check2.pal.
std::string abt_source() {
  Image img = about_picture();
  std::string s =
      "// The about screen's relief picture: 256 x 128, blue green red, bottom row first.\n"
      "// Written by checkers-assets at build time.\n"
      "#include \"screens/ABT.h\"\n\n"
      "const unsigned char ABT_BMP[ABT_BMP_SIZE] = {\n";
  // The longest entry, "255,", takes five bytes with its terminator.
  char buf[8];
  int n = 0;
  for (int y = img.h - 1; y >= 0; --y)
    for (int x = 0; x < img.w; ++x) {
      const Col& c = img.at(x, y);
      for (uint8_t v : {to8(c.b), to8(c.g), to8(c.r)}) {
        std::snprintf(buf, sizeof buf, "%u,", v);
        s += buf;
        // Breaks the line after 24 values, or eight pixels. The picture has 256 * 128 * 3 = 98304
        // values, a multiple of 24, so the closing brace starts on a line of its own.
        if (++n % 24 == 0) s += "\n";
      }
    }
  s += "};\n";
  return s;
}

}  // namespace ag
