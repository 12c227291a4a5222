// The reference forms of the shaded copy and the masked blend: one pixel at a time, clipped per
// pixel, the shading read straight from disteffect.
#include "sprites_literal.h"

#include "screens/images.h"

void showbmp2_literal(int x, int y, const _BGR* bmp, int w, int h) {
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++) {
      const int X = x + j, Y = y + i;
      if (X < 0 || X > 639 || Y < 0 || Y > 479) continue;
      int k = 958 - X - Y;
      if (k < 0) k = 0;
      if (k > 959) k = 959;
      const _BGR& s = bmp[i * w + j];
      _BGR& d = bbuffer[Y * 640 + X];
      d.b = disteffect[s.b * 960 + k];
      d.g = disteffect[s.g * 960 + k];
      d.r = disteffect[s.r * 960 + k];
    }
}

void showbmp3_literal(int x, int y, const _BGR* bmp, const unsigned char* map, int w, int h) {
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++) {
      const int X = x + j, Y = y + i;
      if (X < 0 || X > 639 || Y < 0 || Y > 479) continue;
      const int l = i * w + j;
      const int m = map[l];
      if (m == 255) continue;
      const _BGR& s = bmp[l];
      _BGR& d = bbuffer[Y * 640 + X];
      d.b = (unsigned char)((d.b * m + s.b * (255 - m)) / 256);
      d.g = (unsigned char)((d.g * m + s.g * (255 - m)) / 256);
      d.r = (unsigned char)((d.r * m + s.r * (255 - m)) / 256);
    }
}
