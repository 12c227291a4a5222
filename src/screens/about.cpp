// The about screen's visit: loading its maps, the frame loop, and the way back to the game.
#include "screens/about.h"

#include <cstdlib>

#include "input/mouse.h"
#include "media/bmp.h"
#include "platform/conio.h"
#include "platform/uclock.h"
#include "screens/keypoll.h"
#include "screens/modalpics.h"
#include "video/gengcpp.h"

namespace {

int64_t tick() { return uclock(); }

// A map of at least w x h, or null (and nothing kept).
unsigned char* loadatleast(const char* fname, int w, int h, int* lw, int* lh) {
  *lw = *lh = 0;
  unsigned char* p = loadBMP8(fname, lw, lh);
  if (p && (*lw < w || *lh < h)) {
    std::free(p);
    p = nullptr;
  }
  return p;
}

// A bolt must stay narrower than 620 and within 458 rows so it fits the screen; otherwise it is
// left out and counts as 0 wide.
unsigned char* loadbolt(const char* fname, int* w, int* h) {
  int lw, lh;
  unsigned char* p = loadatleast(fname, 1, 1, &lw, &lh);
  if (p && (lw >= 620 || lh > 458)) {
    std::free(p);
    p = nullptr;
  }
  *w = p ? lw : 0;
  *h = p ? lh : 0;
  return p;
}

}  // namespace

void about() {
  about_state st;
  if (!about_init(st)) {
    about_free(st);
    return;
  }
  int w, h;
  st.cloud1 = loadatleast("QORV\\cloud1.ckr", 1024, 128, &w, &h);
  st.cloud2 = loadatleast("QORV\\cloud2.ckr", 1024, 160, &w, &h);
  st.light1 = loadbolt("QORV\\light1.ckr", &st.l1w, &st.l1h);
  st.light2 = loadbolt("QORV\\light2.ckr", &st.l2w, &st.l2h);
  about_prepare(st);
  loadpalette("QORV\\check2.pal");
  releasewait();
  about_start(st, (float)uclock() * 0.00001f);
  int opn = 'A';
  while (mouseb != 1 && opn != 27) {
    getmousestat(&mousex, &mousey, &mouseb);
    about_frame(st, bbuffer, tick, false);
    showbuffer(0);
    opn = pollkey(opn);
  }
  about_free(st);
  loadpalette("QORV\\check1.pal");
  releasewait();
  if (kbhit()) getch();
}
