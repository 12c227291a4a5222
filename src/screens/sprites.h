// Sprite blitters into the back buffer and the drawing of the board from the position.
#pragma once
#include "media/bgr.h"

// Opaque copy of a w x h sprite with its top-left pixel at (x, y); clipped to the frame.
void showbmp(int x, int y, _BGR* bmp, int w, int h);
// Opaque copy through the shading table: darker toward the top-left of the screen. Pixels whose
// shading column lies outside the table use its nearest column.
void showbmp2(int x, int y, _BGR* bmp, int w, int h);
// The shading table disteffect was filled (initdisteffect) or is about to be freed: showbmp2
// keeps a copy of it arranged for speed, made here and used only while it matches.
void shadetable_filled();
void shadetable_dropped();
// Masked blend: weight 255 is transparent, m < 255 gives (buffer * m + sprite * (255 - m)) / 256.
void showbmp3(int x, int y, _BGR* bmp, unsigned char* map, int w, int h);
// The 8 x 8 squares and their pieces from `board`; does not clear the buffer first.
void showboard();
