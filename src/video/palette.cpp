// Palette files: loading into palette8, rebuilding the nearest-colour table, programming the DAC.
#include <cstdio>
#include <cstdlib>

#include "platform/dosfile.h"
#include "platform/ports.h"
#include "video/config.h"
#include "video/gengcpp.h"

void PORTPal(unsigned char ColorNo, unsigned char R, unsigned char G, unsigned char B) {
  outp(0x3C8, ColorNo);
  outp(0x3C9, R);
  outp(0x3C9, G);
  outp(0x3C9, B);
}

namespace {
unsigned char dac6(unsigned char v) {
  int t = (v + 1) >> 2;
  return (unsigned char)(t > 63 ? 63 : t);
}
}  // namespace

void loadpalette(const char* fname) {
  if (outmode < 4 || outmode > 6) return;
  FILE* f = dos_fopen(fname, "rb");
  if (!f) {
    // The palette stays as it was; presentation still needs a table to read.
    if (!nearesttab) {
      nearesttab = static_cast<unsigned char*>(std::calloc(NEARESTTAB_SIZE, 1));
      if (nearesttab) buildnearesttab(palette8, nearesttab);
    }
    return;
  }
  // A short file fills only the records it holds; the rest keep the previous colours.
  size_t got = std::fread(palette8, 1, sizeof palette8, f);
  (void)got;
  std::fclose(f);
  std::free(nearesttab);
  nearesttab = static_cast<unsigned char*>(std::calloc(NEARESTTAB_SIZE, 1));
  if (nearesttab) buildnearesttab(palette8, nearesttab);
  for (int i = 0; i < 256; i++)
    PORTPal((unsigned char)i, dac6(palette8[i].r), dac6(palette8[i].g), dac6(palette8[i].b));
}
