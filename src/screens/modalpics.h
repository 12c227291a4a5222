// What the modal screens share: loading their pictures (a picture that is missing or not of its
// expected size is dropped, so the screen never draws from it) and the done button.
#pragma once
#include <cstdint>

#include "media/bgr.h"

// The picture when it loads as w x h, otherwise null (and nothing is kept).
_BGR* loadpic(const char* fname, int w, int h);
// The same for a byte map.
unsigned char* loadmap(const char* fname, int w, int h);

// The done button at (256, 416), 128 x 32: its 20 frames "CData\done01.frm" ... (missing ones
// null), whether the pointer is over it, and its frame drawn for the time t (in 65536-tick
// units): the hover animation while the pointer is over it, frame 0 otherwise.
void loaddone(_BGR* done[20]);
// Done-button frame k (1 to 20) alone, for a screen that loads its frames interleaved.
_BGR* loaddoneframe(int k);
bool overdone();
void showdone(_BGR* const done[20], int64_t t);
