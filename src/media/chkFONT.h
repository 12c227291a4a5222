// The 8 x 16 bitmap font: its file reader, glyph table, text settings and text drawing.
#pragma once
#include "media/bgr.h"

struct FONT_header {
  unsigned char logo0, logo1, logo2, type;
};
struct RFONT_header {
  unsigned char width, height;
};

extern unsigned char __font_data[256][16];  // [character code][row], bit 7 leftmost
extern unsigned char __font_width;          // 8
extern unsigned char __font_height;         // 16
extern unsigned char __font_hor;            // 0 left, 1 centre, 2 right
extern unsigned char __font_vrt;            // 0 top, 1 middle, 2 bottom
extern unsigned char __font_gap;            // empty columns between characters
extern unsigned char __fond_AND[8];         // mask of pixel k of a glyph row
extern FONT_header __font_curnt_h;          // last headers read
extern RFONT_header __font_curnt_r;

// Reads a font file (a DOS name) of 6 header bytes and 256 x 16 glyph rows into __font_data.
// A missing file or one whose sizes are not 8 x 16 changes nothing; a short file loads the
// glyphs that are complete.
void loadfont(const char* file);
// 1 when the font file opens, says 8 x 16 and holds all 256 glyphs; 0 otherwise.
int fontusable(const char* file);

// Values outside 0..2 (alignments) or below 0 (gap) leave that setting as it is.
void settextsettings(int __hor, int __vrt, int __gap);
// One glyph row of 8 pixels at (x, y) in a 640 x 480 buffer, clipped to it.
void __font_showrow8(int x, int y, unsigned char __font_row8, _BGR* buf, _BGR c);
// Text with its top-left corner at (__x, __y); only ink is drawn.
void outtextxy(int __x, int __y, const char* __s, _BGR* buf, _BGR c);
// Text placed by the alignment settings around (__x, __y).
void outtextxys(int __x, int __y, const char* __s, _BGR* buf, _BGR c);
