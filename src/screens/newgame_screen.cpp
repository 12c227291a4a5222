// The choice of the computer opponent: personality, search depth, and its placement animation.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/checkAI.h"
#include "input/mouse.h"
#include "media/bmp.h"
#include "platform/conio.h"
#include "platform/uclock.h"
#include "screens/animate.h"
#include "screens/menu.h"
#include "screens/keypoll.h"
#include "screens/modalpics.h"
#include "screens/newgame.h"
#include "screens/sprites.h"
#include "video/gengcpp.h"

namespace {

// Runs the opponent screen as a polling loop: each pass redraws the whole back buffer, applies the
// pointer to the personality and the depth, and shows the frame. The personality stays in a local
// until the loop ends, while AI_SKILL changes at once. Leaving the loop sets calcBOARD and
// AI_TYPE, frees the pictures, loads the game palette and plays the matching animation.
const char ngtypef[6][30] = {"QorV\\N_Def.icn", "QorV\\N_Agg.icn", "QorV\\N_XYZ.icn",
                             "QorV\\N_AIC.icn", "QorV\\N_Dea.icn", "QorV\\N_Nig.icn"};

// Everything one visit loads; freed on every way out.
struct visit {
  _BGR* ng_type[6] = {};
  unsigned char* mask = nullptr;
  _BGR* g_csl[20] = {};
  _BGR* g_done[20] = {};
  ~visit() {
    for (auto* p : ng_type) std::free(p);
    for (auto* p : g_csl) std::free(p);
    for (auto* p : g_done) std::free(p);
    std::free(mask);
  }
};

void drawdepth() {
  for (int r = 0; r < 256; r++) {
    _BGR c;
    c.b = 0;
    // Red climbs over the first 128 rows, then green falls: (red, green) is (0, 255) at row 0,
    // (255, 255) at 128 and (255, 1) at 255.
    if (r < 128) {
      c.r = (unsigned char)(2 * r);
      c.g = 255;
    } else {
      c.r = 255;
      c.g = (unsigned char)(511 - 2 * r);
    }
    _BGR* row = bbuffer + (144 + r) * 640;
    for (int x = 304; x <= 335; x++) row[x] = c;
  }
  // Puts the marker at the top of the 28-row band that newgame_depth maps to this depth: 1 gives
  // row 144, 10 gives 396.
  int top = 116 + 28 * AI_SKILL;
  for (int y = top; y < top + 8; y++) {
    if (y < 0 || y > 479) continue;
    for (int x = 288; x <= 351; x++) bbuffer[y * 640 + x] = _BGR{255, 255, 255};
  }
}

}  // namespace

int newgame_pick(int f, unsigned x, unsigned y, unsigned b) {
  if (b != 1) return f;
  for (int i = 0; i < 3; i++)
    if (x >= 80 && x <= 208 && (int)y >= 168 + 80 * i && (int)y <= 208 + 80 * i) return i;
  return f;
}

int newgame_depth(int skill, unsigned x, unsigned y, unsigned b) {
  if (b != 1 || x < 304 || x > 336 || y < 144 || y > 400) return skill;
  // Row 144 gives 1, 172 gives 2 and the last accepted row, 400, gives 256 / 28 + 1 = 10.
  return ((int)y - 144) / 28 + 1;
}

void newgame_screen() {
  int f = AI_TYPE;
  releasewait();
  {
    visit v;
    for (int i = 0; i < 6; i++) v.ng_type[i] = loadpic(ngtypef[i], 128, 40);
    v.mask = (unsigned char*)std::malloc(128 * 40);
    // Weight 127 over the cleared buffer leaves half the sprite's brightness: 200 becomes 200 *
    // 128 / 256 = 100.
    if (v.mask) std::memset(v.mask, 127, 128 * 40);
    // Banner frame k, then done-button frame k.
    for (int k = 1; k <= 20; k++) {
      char name[30];
      std::snprintf(name, sizeof name, "CData\\csl%02d.frm", k);
      v.g_csl[k - 1] = loadpic(name, 512, 64);
      v.g_done[k - 1] = loaddoneframe(k);
    }
    loadpalette("QORV\\check4.pal");
    int opn = 'A';
    for (;;) {
      if (mouseb != 0 && overdone()) break;
      std::memset(bbuffer, 0, 640 * 480 * sizeof(_BGR));
      drawdepth();
      for (int i = 0; i < 6; i++) {
        if (!v.ng_type[i]) continue;
        int x = 80 + 352 * (i / 3), y = 168 + 80 * (i % 3);
        if (i == f)
          showbmp(x, y, v.ng_type[i], 128, 40);
        else if (v.mask)
          showbmp3(x, y, v.ng_type[i], v.mask, 128, 40);
      }
      f = newgame_pick(f, mousex, mousey, mouseb);
      long long t = (long long)(uclock() >> 16);
      long long ph = t % 38;
      if (ph < 0) ph += 38;
      // Runs the 20 frames back and forth over 38 steps: phase 0 gives index 19, 19 gives 0 and 37
      // gives 18.
      int banner = (int)(ph > 19 ? ph - 19 : 19 - ph);
      if (v.g_csl[banner]) showbmp(64, 64, v.g_csl[banner], 512, 64);
      AI_SKILL = newgame_depth(AI_SKILL, mousex, mousey, mouseb);
      showdone(v.g_done, t);
      showmouse();
      showbuffer(1);
      opn = pollkey(opn);
    }
    // The numbers do not line up: 0 takes calcBOARD1, 1 takes calcBOARD2, 2 takes calcBOARD0, and
    // another value keeps the current function.
    switch (f) {
      case 0:
        calcBOARD = calcBOARD1;
        break;
      case 1:
        calcBOARD = calcBOARD2;
        break;
      case 2:
        calcBOARD = calcBOARD0;
        break;
      default:
        break;
    }
    AI_TYPE = f;
  }
  releasewait();
  loadpalette("QORV\\check1.pal");
  switch (f) {
    case 0:
      amimateDEF();
      break;
    case 1:
      amimateAGG();
      break;
    case 2:
      amimateFUZZY();
      break;
    default:
      break;
  }
}
