// The palette in memory, the nearest-colour table over the pixel kernels, and colour ramps.
#include "pixels/pixels.h"
#include "video/gengcpp.h"

_BGRA palette8[256];
unsigned char* nearesttab;

void buildnearesttab(const _BGRA* pal, unsigned char* tab) {
  pixels::nearest_table(reinterpret_cast<const pixels::bgra*>(pal), tab);
}

void Shade_Pal(int s, int e, _BGR* pal, int r1, int g1, int b1, int r2, int g2, int b2) {
  if (e < s) return;
  if (e == s) {
    // One entry: the ramp's start (the step 1 / 0 would give no colour at all).
    pal[s].r = (unsigned char)r1;
    pal[s].g = (unsigned char)g1;
    pal[s].b = (unsigned char)b1;
    return;
  }
  float k = 1.0f / (float)(e - s);
  for (int i = 0; i <= e - s; i++) {
    float t = (float)i * k;
    float fr = t * (float)(r2 - r1) + (float)r1;
    float fg = t * (float)(g2 - g1) + (float)g1;
    float fb = t * (float)(b2 - b1) + (float)b1;
    pal[s + i].r = (unsigned char)(int)fr;
    pal[s + i].g = (unsigned char)(int)fg;
    pal[s + i].b = (unsigned char)(int)fb;
  }
}
