// Loading the pictures of the modal screens with their expected sizes.
#include "screens/modalpics.h"

#include <cstdio>
#include <cstdlib>

#include "input/mouse.h"
#include "media/bmp.h"
#include "screens/menu.h"
#include "screens/sprites.h"

// Loads pictures at a required size and draws the done button. A mismatch is freed and becomes
// null, so callers test only for null and free the rest themselves. showdone picks its frame
// through overdone and global_var_s.
_BGR* loadpic(const char* fname, int w, int h) {
  int lw = 0, lh = 0;
  _BGR* p = loadBMP(fname, &lw, &lh);
  if (p && (lw != w || lh != h)) {
    std::free(p);
    p = nullptr;
  }
  return p;
}

unsigned char* loadmap(const char* fname, int w, int h) {
  int lw = 0, lh = 0;
  unsigned char* p = loadBMP8(fname, &lw, &lh);
  if (p && (lw != w || lh != h)) {
    std::free(p);
    p = nullptr;
  }
  return p;
}

_BGR* loaddoneframe(int k) {
  char name[30];
  std::snprintf(name, sizeof name, "CData\\done%02d.frm", k);
  return loadpic(name, 128, 32);
}

void loaddone(_BGR* done[20]) {
  for (int k = 1; k <= 20; k++) done[k - 1] = loaddoneframe(k);
}

// Both ends count: column 384 and row 448, just past the 128 x 32 picture, still hit.
bool overdone() { return mousex >= 256 && mousex <= 384 && mousey >= 416 && mousey <= 448; }

void showdone(_BGR* const done[20], int64_t t) {
  int k = 0;
  if (overdone())
    k = menuhoverframe(t, global_var_s);
  else
    global_var_s = t;
  if (done[k]) showbmp(256, 416, done[k], 128, 32);
}
