// The 8 x 16 bitmap font: file reader, text settings and clipped text drawing.
#include "media/chkFONT.h"

#include <cstdio>
#include <cstring>

#include "platform/dosfile.h"

// Loads 8 x 16 glyphs into a shared table and draws strings from it into a 640 x 480 buffer.
// outtextxys shifts the start point by the alignment settings and calls outtextxy, which passes
// each glyph row to __font_showrow8, where the clipping is done. Until a font is loaded the table
// is all zero and text leaves no ink.
unsigned char __font_data[256][16];
unsigned char __font_width = 8;
unsigned char __font_height = 16;
unsigned char __font_hor = 1;
unsigned char __font_vrt = 1;
unsigned char __font_gap = 2;
unsigned char __fond_AND[8] = {128, 64, 32, 16, 8, 4, 2, 1};
FONT_header __font_curnt_h;
RFONT_header __font_curnt_r;

namespace {
constexpr size_t GLYPHBYTES = sizeof __font_data;  // 4096
}

void loadfont(const char* file) {
  FILE* f = dos_fopen(file, "rb");
  if (!f) return;
  FONT_header fh;
  RFONT_header rh;
  if (std::fread(&fh, sizeof fh, 1, f) == 1 && std::fread(&rh, sizeof rh, 1, f) == 1) {
    __font_curnt_h = fh;
    __font_curnt_r = rh;
    if (rh.width == 8 && rh.height == 16) {
      unsigned char glyphs[GLYPHBYTES];
      size_t got = std::fread(glyphs, 1, GLYPHBYTES, f);
      // Rounds down to whole glyphs: 100 bytes read copy 96, so 6 glyphs change and the rest keep
      // their rows.
      std::memcpy(__font_data, glyphs, got / 16 * 16);  // complete glyphs only
    }
  }
  std::fclose(f);
}

int fontusable(const char* file) {
  FILE* f = dos_fopen(file, "rb");
  if (!f) return 0;
  unsigned char head[6];
  unsigned char glyphs[GLYPHBYTES];
  bool ok = std::fread(head, 1, 6, f) == 6 && head[4] == 8 && head[5] == 16 &&
            std::fread(glyphs, 1, GLYPHBYTES, f) == GLYPHBYTES;
  std::fclose(f);
  return ok ? 1 : 0;
}

void settextsettings(int __hor, int __vrt, int __gap) {
  if (__hor >= 0 && __hor <= 2) __font_hor = static_cast<unsigned char>(__hor);
  if (__vrt >= 0 && __vrt <= 2) __font_vrt = static_cast<unsigned char>(__vrt);
  if (__gap >= 0 && __gap <= 255) __font_gap = static_cast<unsigned char>(__gap);
}

void __font_showrow8(int x, int y, unsigned char __font_row8, _BGR* buf, _BGR c) {
  // Lets x go down to -7, where the glyph's last column still falls on column 0.
  if (y < 0 || y > 479 || x < -7 || x > 639) return;
  for (int k = 0; k < 8; k++)
    if ((__font_row8 & __fond_AND[k]) && x + k >= 0 && x + k <= 639) buf[y * 640 + x + k] = c;
}

void outtextxy(int __x, int __y, const char* __s, _BGR* buf, _BGR c) {
  // Read as unsigned, so that codes from 128 up do not become negative indexes.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(__s); *p; p++) {
    for (int i = 0; i < 16; i++) __font_showrow8(__x, __y + i, __font_data[*p][i], buf, c);
    __x += 8 + __font_gap;
  }
}

void outtextxys(int __x, int __y, const char* __s, _BGR* buf, _BGR c) {
  int n = static_cast<int>(std::strlen(__s));
  int p = 8 + __font_gap;
  // The width includes the gap after the last character: 5 characters at gap 2 count as 50 pixels
  // and move left by 25.
  if (__font_hor == 1) __x -= n * p / 2;
  if (__font_hor == 2) __x -= n * p;
  if (__font_vrt == 1) __y -= 8;
  if (__font_vrt == 2) __y -= 16;
  outtextxy(__x, __y, __s, buf, c);
}
