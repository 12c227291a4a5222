// The start-up sequence: intro and credits pictures, every long-lived image, the shading table.
#include "screens/loading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/mouse.h"
#include "media/bmp.h"
#include "platform/conio.h"
#include "platform/uclock.h"
#include "screens/images.h"
#include "screens/sprites.h"
#include "video/config.h"
#include "video/gengcpp.h"

char logof[40][30];
char menuf[20][30];
char newf[20][30];
char loadf[20][30];
char savef[20][30];
char deckf[20][30];
char aboutf[20][30];
char exitf[20][30];

namespace {
void fillnames(char (*table)[30], int n, const char* stem) {
  for (int i = 0; i < n; i++) std::snprintf(table[i], 30, "CData\\%s%02d.frm", stem, i + 1);
}

// A picture its users draw at w x h: anything else counts as missing.
bool loadsized(const char* name, int w, int h, _BGR** out) {
  char fname[64];
  std::snprintf(fname, sizeof fname, "%s", name);
  int fw = 0, fh = 0;
  _BGR* p = loadBMP(fname, &fw, &fh);
  if (p != nullptr && (fw != w || fh != h)) {
    std::free(p);
    p = nullptr;
  }
  *out = p;
  return p != nullptr;
}

bool loadsized8(const char* name, int w, int h, unsigned char** out) {
  char fname[64];
  std::snprintf(fname, sizeof fname, "%s", name);
  int fw = 0, fh = 0;
  unsigned char* p = loadBMP8(fname, &fw, &fh);
  if (p != nullptr && (fw != w || fh != h)) {
    std::free(p);
    p = nullptr;
  }
  *out = p;
  return p != nullptr;
}

// A full-screen picture shown once: copied into the back buffer, released, presented.
bool showfull(const char* name) {
  _BGR* p = nullptr;
  if (!loadsized(name, 640, 480, &p)) return false;
  std::memcpy(bbuffer, p, 640 * 480 * sizeof(_BGR));
  std::free(p);
  showbuffer(1);
  return true;
}

// A 32 x 32 cursor picture turned into a column-major array: colours, or the red byte as mask.
bool loadcursor(const char* name, _BGR (*colours)[32], unsigned char (*mask)[32]) {
  _BGR* p = nullptr;
  if (!loadsized(name, 32, 32, &p)) return false;
  for (int c = 0; c < 32; c++) {
    for (int r = 0; r < 32; r++) {
      if (colours != nullptr) colours[c][r] = p[r * 32 + c];
      if (mask != nullptr) mask[c][r] = p[r * 32 + c].r;
    }
  }
  std::free(p);
  return true;
}

struct Piece {
  const char* name;
  _BGR** bmp;
  unsigned char** msk;
};
}  // namespace

void initnametables() {
  fillnames(logof, 40, "logo");
  fillnames(menuf, 20, "menu");
  fillnames(newf, 20, "new");
  fillnames(loadf, 20, "load");
  fillnames(savef, 20, "save");
  fillnames(deckf, 20, "deck");
  fillnames(aboutf, 20, "about");
  fillnames(exitf, 20, "exit");
}

void initdisteffect() {
  if (disteffect == nullptr) return;
  for (int v = 0; v < 256; v++)
    for (int k = 0; k < 960; k++)
      disteffect[v * 960 + k] = static_cast<unsigned char>((v * 1024) / (k + 1024));
  shadetable_filled();
}

void loadingpause() {
  if (keypause != 0) {
    getch();
    return;
  }
  const uclock_t until = uclock() + 2386360;
  while (uclock() < until) {
  }
}

const char* loading() {
  initnametables();

  // 1-3. The intro in its own palette, then the first pause.
  loadpalette("QORV\\check0.pal");
  if (!showfull("QORV\\intro.ckr")) return "QORV\\intro.ckr";
  loadingpause();

  // 4-5. The credits stay on screen while everything else loads.
  loadpalette("QORV\\check3.pal");
  if (!showfull("QORV\\Credits.ckr")) return "QORV\\Credits.ckr";

  // 6. Pieces with their masks, then the two squares.
  const Piece pieces[] = {
      {"QORV\\black.ckr", &blackbmp, nullptr},  {"QORV\\black2.ckr", nullptr, &blackmsk},
      {"QORV\\white.ckr", &whitebmp, nullptr},  {"QORV\\white2.ckr", nullptr, &whitemsk},
      {"QORV\\blackK.ckr", &blackKbmp, nullptr}, {"QORV\\blackK2.ckr", nullptr, &blackKmsk},
      {"QORV\\whiteK0.ckr", &whiteKbmp, nullptr}, {"QORV\\whiteK02.ckr", nullptr, &whiteKmsk},
      {"QORV\\Gmarb.ckr", &redbmp, nullptr},    {"QORV\\Rmarb.ckr", &bluebmp, nullptr},
  };
  for (const Piece& p : pieces) {
    const bool ok = p.bmp != nullptr ? loadsized(p.name, 60, 60, p.bmp) : loadsized8(p.name, 60, 60, p.msk);
    if (!ok) return p.name;
  }

  // 7. The normal and the busy cursor.
  if (!loadcursor("QORV\\mousecur.ckr", mousecur, nullptr)) return "QORV\\mousecur.ckr";
  if (!loadcursor("QORV\\mousemas.ckr", nullptr, mousemas)) return "QORV\\mousemas.ckr";
  if (!loadcursor("QORV\\mousecur2.ckr", mousecurW, nullptr)) return "QORV\\mousecur2.ckr";
  if (!loadcursor("QORV\\mousemas2.ckr", nullptr, mousemasW)) return "QORV\\mousemas2.ckr";

  // 8. The menu column's frames.
  for (int i = 0; i < 40; i++)
    if (!loadsized(logof[i], 160, 32, &logo[i])) return logof[i];
  struct Frames {
    char (*names)[30];
    _BGR** frames;
  };
  const Frames columns[] = {{menuf, menu},   {newf, g_new},     {loadf, g_load}, {savef, g_save},
                            {deckf, g_deck}, {aboutf, g_about}, {exitf, g_exit}};
  for (int i = 0; i < 20; i++)
    for (const Frames& f : columns)
      if (!loadsized(f.names[i], 128, 32, &f.frames[i])) return f.names[i];

  // 9-11. The shading table, the second pause, and the palette of the game screens.
  initdisteffect();
  loadingpause();
  loadpalette("QORV\\check1.pal");
  return nullptr;
}
