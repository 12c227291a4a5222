// checkers.cfg: three bytes, read once at start-up.
#include "video/config.h"

#include <cstdio>

#include "platform/dosfile.h"

// Holds the three settings with their defaults and lays the bytes of checkers.cfg over them.
// load_settings passes the globals themselves, so a rejected outmode stays stored.
unsigned char outmode = 3;
unsigned char modetype = 0;
unsigned char keypause = 1;

settings_read read_settings(unsigned char* om, unsigned char* mt, unsigned char* kp) {
  FILE* f = dos_fopen("checkers.cfg", "rb");
  if (!f) return SETTINGS_MISSING;
  unsigned char* const slots[3] = {om, mt, kp};
  for (unsigned char* slot : slots) {
    int c = std::fgetc(f);
    // An empty file leaves the defaults 3, 0, 1, which load_settings accepts.
    if (c == EOF) break;
    *slot = static_cast<unsigned char>(c);
  }
  std::fclose(f);
  return *om == 0 || *om > 6 ? SETTINGS_REJECTED : SETTINGS_ACCEPTED;
}

int load_settings() { return read_settings(&outmode, &modetype, &keypause) == SETTINGS_ACCEPTED ? 0 : 1; }
