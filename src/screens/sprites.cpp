// Sprite blitters into the back buffer and the drawing of the board from the position.
#include "screens/sprites.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixels/pixels.h"
#include "rules/board.h"
#include "screens/images.h"

namespace {
constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kShadeColumns = 960;
constexpr int kSquare = 60;

inline bool onscreen(int X, int Y) { return X >= 0 && X < kW && Y >= 0 && Y < kH; }

// disteffect by column: the three channels of a pixel then read one 256-byte row instead of
// three rows 960 bytes apart, which is most of the cost of drawing the board every frame. Made
// when initdisteffect has filled the table (its only writer) and used while disteffect is that
// table.
unsigned char shade_by_column[kShadeColumns][256];
const unsigned char* shade_made_from = nullptr;

// The shaded copy of a sprite drawn whole and within the table depends only on the sprite's
// pixels and on x + y: the board's squares come in 15 such kinds. A few are kept with the
// pixels they were made from; a draw of the same pixels at the same x + y copies the rows.
struct Shaded {
  const _BGR* bmp = nullptr;
  int w = 0, h = 0, diagonal = 0;
  std::vector<_BGR> from, rows;
};
constexpr int kShadedKept = 24;
constexpr int kShadedMost = 64 * 64;  // pixels of the largest sprite kept
Shaded shaded[kShadedKept];
int shaded_next = 0;

void forget_shaded() {
  for (Shaded& e : shaded) e = Shaded{};
}

void shade_rows(int x, int y, const _BGR* bmp, int w, int i0, int i1, int j0, int j1,
                _BGR* to, int to_stride) {
  for (int i = i0; i < i1; i++) {
    const int Y = y + i;
    const _BGR* s = bmp + i * w;
    _BGR* d = to + (i - i0) * to_stride - j0;
    for (int j = j0; j < j1; j++) {
      int k = 958 - (x + j) - Y;
      if (k < 0) k = 0;
      if (k >= kShadeColumns) k = kShadeColumns - 1;
      const unsigned char* t = shade_by_column[k];
      d[j].b = t[s[j].b];
      d[j].g = t[s[j].g];
      d[j].r = t[s[j].r];
    }
  }
}

// Copies the shaded sprite from a kept one when its pixels are the ones it was made from;
// false when the sprite is not drawn whole within the table or too large to keep.
bool shade_kept(int x, int y, const _BGR* bmp, int w, int h) {
  if (x < 0 || y < 0 || x + w > kW || y + h > kH || w * h > kShadedMost) return false;
  if (958 - (x + w - 1) - (y + h - 1) < 0) return false;
  const size_t n = size_t(w) * h;
  Shaded* e = nullptr;
  for (Shaded& c : shaded)
    if (c.bmp == bmp && c.w == w && c.h == h && c.diagonal == x + y) e = &c;
  if (!e || std::memcmp(e->from.data(), bmp, n * sizeof(_BGR)) != 0) {
    if (!e) {
      e = &shaded[shaded_next];
      shaded_next = (shaded_next + 1) % kShadedKept;
    }
    e->bmp = bmp;
    e->w = w;
    e->h = h;
    e->diagonal = x + y;
    e->from.assign(bmp, bmp + n);
    e->rows.resize(n);
    shade_rows(x, y, bmp, w, 0, h, 0, w, e->rows.data(), w);
  }
  for (int i = 0; i < h; i++)
    std::memcpy(bbuffer + (y + i) * kW + x, e->rows.data() + i * w, size_t(w) * sizeof(_BGR));
  return true;
}
}  // namespace

void shadetable_filled() {
  forget_shaded();
  shade_made_from = nullptr;
  if (disteffect == nullptr) return;
  for (int k = 0; k < kShadeColumns; k++)
    for (int v = 0; v < 256; v++) shade_by_column[k][v] = disteffect[v * kShadeColumns + k];
  shade_made_from = disteffect;
}

void shadetable_dropped() {
  forget_shaded();
  shade_made_from = nullptr;
}

void showbmp(int x, int y, _BGR* bmp, int w, int h) {
  if (bmp == nullptr || bbuffer == nullptr) return;
  for (int i = 0; i < h; i++) {
    const int Y = y + i;
    for (int j = 0; j < w; j++) {
      const int X = x + j;
      if (onscreen(X, Y)) bbuffer[Y * kW + X] = bmp[i * w + j];
    }
  }
}

void showbmp2(int x, int y, _BGR* bmp, int w, int h) {
  if (bmp == nullptr || bbuffer == nullptr || disteffect == nullptr) return;
  if (shade_made_from == disteffect) {
    if (shade_kept(x, y, bmp, w, h)) return;
    // The same pixels through the table by column, clipped once per row instead of per pixel.
    const int j0 = x < 0 ? -x : 0, j1 = x + w > kW ? kW - x : w;
    const int i0 = y < 0 ? -y : 0, i1 = y + h > kH ? kH - y : h;
    if (i0 < i1 && j0 < j1) shade_rows(x, y, bmp, w, i0, i1, j0, j1, bbuffer + (y + i0) * kW + x + j0, kW);
    return;
  }
  for (int i = 0; i < h; i++) {
    const int Y = y + i;
    for (int j = 0; j < w; j++) {
      const int X = x + j;
      if (!onscreen(X, Y)) continue;
      // Squares sliding in from beyond the board reach columns past either end of the table.
      int k = 958 - X - Y;
      if (k < 0) k = 0;
      if (k >= kShadeColumns) k = kShadeColumns - 1;
      const _BGR& s = bmp[i * w + j];
      _BGR& d = bbuffer[Y * kW + X];
      d.b = disteffect[s.b * kShadeColumns + k];
      d.g = disteffect[s.g * kShadeColumns + k];
      d.r = disteffect[s.r * kShadeColumns + k];
    }
  }
}

namespace {
// A mask with each weight spread over the three bytes of its pixel, kept with the weights it
// was made from: the pieces' few masks are spread once, not on every draw.
struct Spread {
  const unsigned char* map = nullptr;
  int w = 0, h = 0;
  std::vector<unsigned char> from, wide;
};
constexpr int kSpreadKept = 8;
constexpr int kSpreadMost = 128 * 64;  // weights of the largest mask kept
Spread spreads[kSpreadKept];
int spread_next = 0;

void spread_row(const unsigned char* m, int n, unsigned char* o) {
  for (int j = 0; j < n; j++, o += 3) o[0] = o[1] = o[2] = m[j];
}

// The spread form of map, or null when it is too large to keep.
const unsigned char* spread_kept(const unsigned char* map, int w, int h) {
  if (w * h > kSpreadMost) return nullptr;
  const size_t n = size_t(w) * h;
  Spread* e = nullptr;
  for (Spread& c : spreads)
    if (c.map == map && c.w == w && c.h == h) e = &c;
  if (e && std::memcmp(e->from.data(), map, n) == 0) return e->wide.data();
  if (!e) {
    e = &spreads[spread_next];
    spread_next = (spread_next + 1) % kSpreadKept;
  }
  e->map = map;
  e->w = w;
  e->h = h;
  e->from.assign(map, map + n);
  e->wide.resize(3 * n);
  spread_row(map, int(n), e->wide.data());
  return e->wide.data();
}
}  // namespace

void showbmp3(int x, int y, _BGR* bmp, unsigned char* map, int w, int h) {
  if (bmp == nullptr || map == nullptr || bbuffer == nullptr) return;
  // Clipped once a row; each pixel's weight is spread over its three bytes.
  const int j0 = x < 0 ? -x : 0, j1 = x + w > kW ? kW - x : w;
  const int i0 = y < 0 ? -y : 0, i1 = y + h > kH ? kH - y : h;
  if (j0 >= j1 || i0 >= i1) return;
  const unsigned char* wide = spread_kept(map, w, h);
  unsigned char row[3 * kW];
  for (int i = i0; i < i1; i++) {
    const unsigned char* weights = wide ? wide + 3 * (i * w + j0) : row;
    if (!wide) spread_row(map + i * w + j0, j1 - j0, row);
    pixels::blend(&bbuffer[(y + i) * kW + x + j0].b, &bmp[i * w + j0].b, weights, 3 * (j1 - j0));
  }
}

void showboard() {
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      const int px = kSquare * x;
      const int py = kSquare * y;
      showbmp2(px, py, ((x + y) & 1) ? redbmp : bluebmp, kSquare, kSquare);
      switch (board[x][y]) {
        case 1: showbmp3(px, py, blackbmp, blackmsk, kSquare, kSquare); break;
        case 2: showbmp3(px, py, whitebmp, whitemsk, kSquare, kSquare); break;
        case 11: showbmp3(px, py, blackKbmp, blackKmsk, kSquare, kSquare); break;
        case 12: showbmp3(px, py, whiteKbmp, whiteKmsk, kSquare, kSquare); break;
        default: break;
      }
    }
  }
}
