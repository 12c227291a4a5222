// Start-up checks and the messages that end the program before or instead of the game.
#include "screens/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/bmp.h"
#include "media/chkFONT.h"
#include "platform/conio.h"
#include "platform/dosfile.h"
#include "video/config.h"

namespace {
// A palette file holds exactly 256 records of 4 bytes.
bool paletteusable(const char* name) {
  FILE* f = dos_fopen(name, "rb");
  if (f == nullptr) return false;
  // One byte more than a valid file, so a longer one reads 1025 bytes and fails the test for 1024
  // just as a short one does.
  unsigned char buf[1025];
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return n == 1024;
}

bool pictureusable(const char* name, int w, int h) {
  int fw = 0, fh = 0;
  _BGR* p = loadBMP(name, &fw, &fh);
  const bool ok = p != nullptr && fw == w && fh == h;
  // Only the verdict is kept, so the picture goes whether it passed or not.
  std::free(p);
  return ok;
}
}  // namespace


int startup_noconfig() {
  textmode(3);
  clrscr();
  cprintf("\n\n\r  You have to configure first to run this game");
  cprintf("\n\n\r  Press any key to exit ...");
  getch();
  return 0;
}

// Stops at the first failure and returns either the caller's own pointer or a string literal, so
// the result must not be freed.
const char* startup_checkfiles(const char* font, const char* closing) {
  if (fontusable(font) == 0) return font;
  if (!pictureusable(closing, 640, 480)) return closing;
  if (outmode >= 4 && outmode <= 6) {
    static const char* const palettes[] = {"QORV\\check0.pal", "QORV\\check3.pal",
                                           "QORV\\check1.pal", "QORV\\check5.pal"};
    for (const char* p : palettes)
      if (!paletteusable(p)) return p;
  }
  return nullptr;
}

int startup_missing(const char* name) {
  textmode(3);
  std::string line = "\n\r  Missing or damaged file: ";
  line += name;
  line += "\r\n";
  // The name goes in as an argument, so a percent sign in it is printed and not read as a format.
  cprintf("%s", line.c_str());
  return 1;
}
