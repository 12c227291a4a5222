// Loading the pictures of the modal screens: a picture that is missing or not of its expected
// size is dropped, so the screen never draws from it.
#pragma once
#include "media/bgr.h"

// The picture when it loads as w x h, otherwise null (and nothing is kept).
_BGR* loadpic(const char* fname, int w, int h);
// The same for a byte map.
unsigned char* loadmap(const char* fname, int w, int h);
