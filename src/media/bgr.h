// The picture types every module shares, and the back buffer the screens compose into.
#pragma once

// One pixel, blue first.
struct _BGR {
  unsigned char b, g, r;
};
// A pixel with a fourth byte: the 32-bit conversion buffer and the palette use it.
struct _BGRA {
  unsigned char b, g, r, a;
};
static_assert(sizeof(_BGR) == 3, "_BGR is three packed bytes");
static_assert(sizeof(_BGRA) == 4, "_BGRA is four packed bytes");

// 640 x 480 pixels, row-major from the top-left, allocated by initall().
extern _BGR* bbuffer;
