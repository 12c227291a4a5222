// The piece-set screen: ten white-king designs, a mark on the chosen one, and a done button.
#include "screens/deck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/mouse.h"
#include "media/bmp.h"
#include "platform/conio.h"
#include "platform/uclock.h"
#include "screens/images.h"
#include "screens/menu.h"
#include "screens/keypoll.h"
#include "screens/modalpics.h"
#include "screens/sprites.h"
#include "video/gengcpp.h"

namespace {

// Everything one visit loads; freed on every way out.
struct visit {
  _BGR* g_WKNG[10] = {};
  unsigned char* g_WKNG2[10] = {};
  _BGR* g_done[20] = {};
  ~visit() {
    for (auto* p : g_WKNG) std::free(p);
    for (auto* p : g_WKNG2) std::free(p);
    for (auto* p : g_done) std::free(p);
  }
  // A design is shown and can be chosen only when both its picture and its mask are there.
  bool usable(int i) const { return g_WKNG[i] && g_WKNG2[i]; }
};

int designx(int i) { return (i % 5) * 120 + 50; }
int designy(int i) { return (i / 5) * 120 + 182; }

}  // namespace

int deck_cell(unsigned x, unsigned y) {
  if (x < 50 || x > 590 || y < 182 || y > 362) return -1;
  return (int)((y - 182) / 120) * 5 + (int)(x - 50) / 120;
}

void deck() {
  releasewait();
  {
    visit v;
    loaddone(v.g_done);
    for (int i = 0; i < 10; i++) {
      char name[30];
      std::snprintf(name, sizeof name, "QorV\\whitek%d.ckr", i);
      v.g_WKNG[i] = loadpic(name, 60, 60);
      std::snprintf(name, sizeof name, "QorV\\whitek%d2.ckr", i);
      v.g_WKNG2[i] = loadmap(name, 60, 60);
    }
    int curntd = 0;
    int opn = 65;
    for (;;) {
      if (mouseb != 0 && overdone()) break;
      std::memset(bbuffer, 0, 640 * 480 * sizeof(_BGR));
      if (g_deck[0]) showbmp(256, 64, g_deck[0], 128, 32);
      if (v.usable(curntd))
        for (int y = 0; y < 60; y++)
          for (int x = 0; x < 60; x++)
            bbuffer[(designy(curntd) + y) * 640 + designx(curntd) + x] = _BGR{255, 255, 255};
      for (int i = 0; i < 10; i++)
        if (v.usable(i)) showbmp3(designx(i), designy(i), v.g_WKNG[i], v.g_WKNG2[i], 60, 60);
      long long t = (long long)(uclock() >> 16);
      showdone(v.g_done, t);
      showmouse();
      if (mouseb == 1) {
        int cell = deck_cell(mousex, mousey);
        if (cell >= 0 && v.usable(cell)) curntd = cell;
      }
      showbuffer(1);
      opn = pollkey(opn);
    }
    if (v.usable(curntd)) {
      if (whiteKbmp) std::memcpy(whiteKbmp, v.g_WKNG[curntd], 60 * 60 * sizeof(_BGR));
      if (whiteKmsk) std::memcpy(whiteKmsk, v.g_WKNG2[curntd], 60 * 60);
    }
  }  // the visit's pictures are freed here, before the closing release wait
  releasewait();
}
