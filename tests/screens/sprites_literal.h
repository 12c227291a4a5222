// The blitters word for word, pixel by pixel, as the reference the fast forms are held to.
#pragma once
#include "media/bgr.h"

void showbmp2_literal(int x, int y, const _BGR* bmp, int w, int h);
void showbmp3_literal(int x, int y, const _BGR* bmp, const unsigned char* map, int w, int h);
