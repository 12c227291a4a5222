// checkers-assets sheet: every picture, map, palette and the font of a run directory on one page.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "core/assets.h"
#include "core/art.h"
#include "core/bmpwrite.h"
#include "media/bmp.h"
#include "platform/dosfile.h"
#include "platform/newfile.h"

namespace {

// A contact sheet is built from a run directory and saved as one BMP. The manifest is walked in
// order: each entry's DOS name is resolved, the file is turned into an Image according to its
// kind, and the result joins the list of tiles. Two composed pictures follow, then the tiles are
// placed on shelves and copied to the page. An entry that is missing or cannot be decoded is
// reported and counted without stopping the run, and turns the exit status into 1; a status of 2
// means that no sheet was written.
constexpr int SHEET_W = 1400, GAP = 6;

struct Tile {
  ag::Image img;
};

ag::Image from_bgr(const _BGR* p, int w, int h) {
  ag::Image img(w, h);
  for (int i = 0; i < w * h; ++i) img.px[i] = {p[i].r / 255.f, p[i].g / 255.f, p[i].b / 255.f};
  return img;
}

ag::Image from_map(const unsigned char* p, int w, int h) {
  ag::Image img(w, h);
  for (int i = 0; i < w * h; ++i) img.px[i] = {p[i] / 255.f, p[i] / 255.f, p[i] / 255.f};
  return img;
}

// A palette as 16 x 16 swatches of 6 pixels.
ag::Image swatches(const std::string& host) {
  ag::Image img(96, 96);
  FILE* f = std::fopen(host.c_str(), "rb");
  // Zeroed first, so a file that is absent or short gives black swatches for the entries it lacks.
  unsigned char b[1024] = {};
  if (f) {
    size_t n = std::fread(b, 1, sizeof b, f);
    (void)n;
    std::fclose(f);
  }
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      // Swatches run left to right, then down: pixel (13, 7) is in column 2 of row 1, entry 18.
      // Each entry takes four bytes, blue first, and the fourth is not used.
      int i = (y / 6) * 16 + x / 6;
      img.at(x, y) = {b[4 * i + 2] / 255.f, b[4 * i + 1] / 255.f, b[4 * i] / 255.f};
    }
  return img;
}

// The glyph table as the game draws it: 16 rows of 16 characters.
ag::Image glyphs(const std::string& host) {
  ag::Image img(16 * 10, 16 * 18, {0.1f, 0.1f, 0.15f});
  FILE* f = std::fopen(host.c_str(), "rb");
  // 4102 bytes are 6 skipped ones and 256 glyphs of 16 rows, one byte a row; bytes that were not
  // read stay 0 and draw nothing.
  unsigned char b[4102] = {};
  if (f) {
    size_t n = std::fread(b, 1, sizeof b, f);
    (void)n;
    std::fclose(f);
  }
  // The 10 x 18 cell leaves a pixel free on each side of an 8 x 16 glyph. Character 65 starts at
  // byte 6 + 65 * 16 = 1046 and goes to column 1, row 4; the top bit is the leftmost pixel.
  for (int c = 0; c < 256; ++c)
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 8; ++k)
        if (b[6 + c * 16 + r] & (0x80 >> k)) img.at((c % 16) * 10 + 1 + k, (c / 16) * 18 + 1 + r) = {1, 1, 1};
  return img;
}

// The pixels belong to the caller, which releases them with free.
_BGR* pic(const char* dos) {
  int w, h;
  return loadBMP(dos, &w, &h);
}
unsigned char* msk(const char* dos) {
  int w, h;
  return loadBMP8(dos, &w, &h);
}

// The game screen as the board drawing composes it: shaded squares, pieces through their masks,
// the menu column at rest. Null pictures leave their place black.
ag::Image game_preview() {
  ag::Image img(640, 480);
  _BGR* sq[2] = {pic("QORV\\Rmarb.ckr"), pic("QORV\\Gmarb.ckr")};
  _BGR* pc[4] = {pic("QORV\\black.ckr"), pic("QORV\\white.ckr"), pic("QORV\\blackK.ckr"), pic("QORV\\whiteK0.ckr")};
  unsigned char* pm[4] = {msk("QORV\\black2.ckr"), msk("QORV\\white2.ckr"), msk("QORV\\blackK2.ckr"), msk("QORV\\whiteK02.ckr")};
  std::vector<_BGR> buf(640 * 480, _BGR{0, 0, 0});
  auto put = [&](int x0, int y0, const _BGR* p, int w, int h) {
    if (!p) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) buf[(y0 + y) * 640 + x0 + x] = p[y * w + x];
  };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const _BGR* s = sq[(x + y) & 1];
      if (s)
        for (int j = 0; j < 60; ++j)
          for (int i = 0; i < 60; ++i) {
            // k falls from 958 at the board's top left to 0 at its bottom right, so the light
            // grows along the diagonal: a value of 200 becomes 200 * 1024 / 1982 = 103 in the
            // first corner and stays 200 in the last.
            int X = 60 * x + i, Y = 60 * y + j, k = 958 - X - Y;
            _BGR c = s[j * 60 + i];
            buf[Y * 640 + X] = {(unsigned char)(c.b * 1024 / (k + 1024)), (unsigned char)(c.g * 1024 / (k + 1024)),
                                (unsigned char)(c.r * 1024 / (k + 1024))};
          }
      // code indexes both pc and pm, and -1 means no piece. Pieces stand on the even squares of
      // the three left and three right columns, with the K pictures at (2, 2) and (5, 5).
      int code = -1;
      if (((x + y) & 1) == 0 && x <= 2) code = (y == 2 && x == 2) ? 2 : 0;
      if (((x + y) & 1) == 0 && x >= 5) code = (y == 5 && x == 5) ? 3 : 1;
      if (code >= 0 && pc[code] && pm[code])
        for (int j = 0; j < 60; ++j)
          for (int i = 0; i < 60; ++i) {
            int m = pm[code][j * 60 + i];
            // The mask is the weight of the square: 255 keeps it exactly, where the blend would
            // darken it slightly because it divides by 256. At 0 the piece covers it, 200 coming
            // out as 199.
            if (m == 255) continue;
            _BGR& d = buf[(60 * y + j) * 640 + 60 * x + i];
            const _BGR& s2 = pc[code][j * 60 + i];
            d = {(unsigned char)((d.b * m + s2.b * (255 - m)) / 256), (unsigned char)((d.g * m + s2.g * (255 - m)) / 256),
                 (unsigned char)((d.r * m + s2.r * (255 - m)) / 256)};
          }
    }
  _BGR* logo = pic("CData\\logo01.frm");
  // The eight squares of 60 pixels end at column 480, so the 160 pixels left over hold the menu
  // column.
  put(480, 0, logo, 160, 32);
  std::free(logo);
  const char* items[] = {"menu", "new", "load", "save", "deck", "about", "exit"};
  for (int i = 0; i < 7; ++i) {
    std::string n = std::string("CData\\") + items[i] + (i == 2 ? "07" : "01") + ".frm";
    _BGR* f = pic(n.c_str());
    // Items are 64 rows apart below the logo; the last starts at 448 and ends with the screen at
    // 480.
    put(496, 64 * (i + 1), f, 128, 32);
    std::free(f);
  }
  // free accepts null, so pictures that failed to load need no test here.
  for (int i = 0; i < 2; ++i) std::free(sq[i]);
  for (int i = 0; i < 4; ++i) {
    std::free(pc[i]);
    std::free(pm[i]);
  }
  for (int i = 0; i < 640 * 480; ++i) img.px[i] = {buf[i].r / 255.f, buf[i].g / 255.f, buf[i].b / 255.f};
  return img;
}

}  // namespace

int assets_sheet(const std::string& dir, const std::string& out) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 2;
  // Made absolute before chdir, or a relative OUT would land inside the run directory.
  std::string outpath = out[0] == '/' ? out : std::string(cwd) + "/" + out;
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "checkers-assets: cannot enter %s\n", dir.c_str());
    return 2;
  }
  std::vector<ag::Image> tiles;
  std::vector<bool> newrow;
  std::string last_group;
  int missing = 0;
  for (const ag::Expect& e : ag::manifest()) {
    std::string dos = e.dir + "\\" + e.name, host;
    // The picture loaders take the DOS name, while palettes and the font are opened directly and
    // need the host path found here.
    if (dos_resolve(dos.c_str(), false, &host) != DOSFILE_OK) {
      std::fprintf(stderr, "checkers-assets: %s: missing\n", dos.c_str());
      ++missing;
      continue;
    }
    int w = 0, h = 0;
    ag::Image img;
    if (e.kind == ag::Kind::picture) {
      _BGR* p = loadBMP(dos.c_str(), &w, &h);
      if (p) img = from_bgr(p, w, h);
      std::free(p);
    } else if (e.kind == ag::Kind::map || e.kind == ag::Kind::bolt) {
      unsigned char* p = loadBMP8(dos.c_str(), &w, &h);
      if (p) img = from_map(p, w, h);
      std::free(p);
    } else if (e.kind == ag::Kind::palette) {
      img = swatches(host);
    } else {
      img = glyphs(host);
    }
    // A failed load leaves img as it was constructed, with zero width.
    if (img.w == 0) {
      std::fprintf(stderr, "checkers-assets: %s: unreadable\n", dos.c_str());
      ++missing;
      continue;
    }
    // A new row whenever the kind of picture changes (by size), so that groups stay together.
    std::string group = std::to_string(img.w) + "x" + std::to_string(img.h);
    // newrow runs parallel to tiles, so both must be pushed together. Tiles narrower than 100
    // pixels never force a row and simply flow on.
    newrow.push_back(group != last_group && img.w >= 100);
    last_group = group;
    tiles.push_back(img);
  }
  // Two pictures that are no single file: the game screen, and the about relief (compiled in).
  tiles.push_back(game_preview());
  newrow.push_back(true);
  tiles.push_back(ag::about_picture());
  newrow.push_back(false);
  // Shelf packing, left to right.
  std::vector<std::pair<int, int>> at;
  int x = GAP, y = GAP, row_h = 0;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const ag::Image& t = tiles[i];
    // The x > GAP test avoids an empty shelf when a forced row falls where one has just begun.
    // After a 640 pixel tile at the left edge x is 652, so a neighbour of up to 742 pixels still
    // fits.
    if (x + t.w + GAP > SHEET_W || (newrow[i] && x > GAP)) {
      x = GAP;
      y += row_h + GAP;
      row_h = 0;
    }
    at.push_back({x, y});
    x += t.w + GAP;
    row_h = std::max(row_h, t.h);
  }
  // The height is known only after packing: the top of the last shelf, its tallest tile and a
  // closing gap.
  ag::Image sheet(SHEET_W, y + row_h + GAP, {0.25f, 0.22f, 0.3f});
  for (size_t i = 0; i < tiles.size(); ++i)
    for (int ty = 0; ty < tiles[i].h; ++ty)
      for (int tx = 0; tx < tiles[i].w; ++tx) sheet.at(at[i].first + tx, at[i].second + ty) = tiles[i].at(tx, ty);
  ag::Bytes b = ag::bmp24(sheet);
  newfile_result r = newfile_write(outpath, b.data(), b.size());
  if (r != NEWFILE_OK) {
    std::fprintf(stderr, "checkers-assets: cannot write %s: %s\n", outpath.c_str(), newfile_strerror(r).c_str());
    return 2;
  }
  return missing ? 1 : 0;
}
