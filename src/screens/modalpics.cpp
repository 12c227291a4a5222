// Loading the pictures of the modal screens with their expected sizes.
#include "screens/modalpics.h"

#include <cstdlib>

#include "media/bmp.h"
#include "platform/conio.h"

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

int modalkey(int opn) {
  if (kbhit()) {
    opn = getch();
    if (opn == 0) {
      opn = getch();
      if (opn == 68) screenshot();
    }
  }
  return opn;
}
