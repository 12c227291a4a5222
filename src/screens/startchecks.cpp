// Start-up checks and the messages that end the program before or instead of the game.
#include "screens/startchecks.h"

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
// A palette of any length is usable: a short one fills only the entries it holds and a long one
// is read for its first 256 records, so only a file that cannot be opened stops the game.
bool paletteusable(const char* name) {
  FILE* f = dos_fopen(name, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

bool pictureusable(const char* name, int w, int h) {
  int fw = 0, fh = 0;
  _BGR* p = loadBMP(name, &fw, &fh);
  const bool ok = p != nullptr && fw == w && fh == h;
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
  // The prompt that follows starts on a line of its own; a launcher sees that nothing ran.
  cprintf("\r\n");
  return 1;
}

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
  // A stray entry that differs only in letter case hides an intact file: say so.
  std::string host;
  const bool ambiguous = dos_resolve(name, false, &host) == DOSFILE_AMBIGUOUS;
  std::string line = ambiguous ? "\n\r  Ambiguous file name: " : "\n\r  Missing or damaged file: ";
  line += name;
  if (ambiguous) {
    line += " (";
    line += dos_strerror(DOSFILE_AMBIGUOUS);
    line += ")";
  }
  line += "\r\n";
  cprintf("%s", line.c_str());
  return 1;
}
