// Sprite blitters into the back buffer and the drawing of the board from the position.
#include "screens/sprites.h"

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
}  // namespace

void shadetable_filled() {
  shade_made_from = nullptr;
  if (disteffect == nullptr) return;
  for (int k = 0; k < kShadeColumns; k++)
    for (int v = 0; v < 256; v++) shade_by_column[k][v] = disteffect[v * kShadeColumns + k];
  shade_made_from = disteffect;
}

void shadetable_dropped() { shade_made_from = nullptr; }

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
    // The same pixels through the table by column, clipped once per row instead of per pixel.
    const int j0 = x < 0 ? -x : 0, j1 = x + w > kW ? kW - x : w;
    const int i0 = y < 0 ? -y : 0, i1 = y + h > kH ? kH - y : h;
    for (int i = i0; i < i1; i++) {
      const int Y = y + i;
      const _BGR* s = bmp + i * w;
      _BGR* d = bbuffer + Y * kW;
      for (int j = j0; j < j1; j++) {
        const int X = x + j;
        int k = 958 - X - Y;
        if (k < 0) k = 0;
        if (k >= kShadeColumns) k = kShadeColumns - 1;
        const unsigned char* t = shade_by_column[k];
        d[X].b = t[s[j].b];
        d[X].g = t[s[j].g];
        d[X].r = t[s[j].r];
      }
    }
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

void showbmp3(int x, int y, _BGR* bmp, unsigned char* map, int w, int h) {
  if (bmp == nullptr || map == nullptr || bbuffer == nullptr) return;
  for (int i = 0; i < h; i++) {
    const int Y = y + i;
    for (int j = 0; j < w; j++) {
      const int X = x + j;
      if (!onscreen(X, Y)) continue;
      const int l = i * w + j;
      const unsigned m = map[l];
      if (m == 255) continue;
      const _BGR& s = bmp[l];
      _BGR& d = bbuffer[Y * kW + X];
      d.b = static_cast<unsigned char>((d.b * m + s.b * (255 - m)) / 256);
      d.g = static_cast<unsigned char>((d.g * m + s.g * (255 - m)) / 256);
      d.r = static_cast<unsigned char>((d.r * m + s.r * (255 - m)) / 256);
    }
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
