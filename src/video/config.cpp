// checkers.cfg: three bytes, read once at start-up.
#include "video/config.h"

#include <cstdio>

#include "platform/dosfile.h"

unsigned char outmode = 3;
unsigned char modetype = 0;
unsigned char keypause = 1;

int load_settings() {
  FILE* f = dos_fopen("checkers.cfg", "rb");
  if (!f) return 1;
  int c;
  if ((c = std::fgetc(f)) != EOF) {
    outmode = static_cast<unsigned char>(c);
    if ((c = std::fgetc(f)) != EOF) {
      modetype = static_cast<unsigned char>(c);
      if ((c = std::fgetc(f)) != EOF) keypause = static_cast<unsigned char>(c);
    }
  }
  std::fclose(f);
  return outmode == 0 || outmode > 6 ? 1 : 0;
}
