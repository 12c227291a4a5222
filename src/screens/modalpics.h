// What the modal screens share: loading their pictures (a picture that is missing or not of its
// expected size is dropped, so the screen never draws from it) and their key poll.
#pragma once
#include "media/bgr.h"

// The picture when it loads as w x h, otherwise null (and nothing is kept).
_BGR* loadpic(const char* fname, int w, int h);
// The same for a byte map.
unsigned char* loadmap(const char* fname, int w, int h);

// The key poll of a modal screen's frame: with a key waiting, returns it (for an extended key,
// its scan code; F10 takes a screenshot); otherwise returns `opn` unchanged.
int modalkey(int opn);
