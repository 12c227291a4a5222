// The animated menu column to the right of the board and its buttons.
#include "screens/menu.h"

#include "input/mouse.h"
#include "platform/uclock.h"
#include "rules/savegame.h"
#include "screens/about.h"
#include "screens/deck.h"
#include "screens/images.h"
#include "screens/newgame.h"
#include "screens/redraw.h"
#include "screens/sprites.h"

int64_t global_var_n, global_var_l, global_var_s, global_var_d, global_var_a, global_var_e;

namespace {
constexpr int kButtonX = 496;
constexpr int kButtonW = 128;
constexpr int kButtonH = 32;

struct Button {
  _BGR** frames;
  int64_t* start;
  int top;       // picture row
  int hit_top;   // inclusive hover region rows
  int hit_bottom;
  void (*action)();
};

bool inside(int x1, int y1, int x2, int y2) {
  return mousex >= x1 && mousex <= x2 && mousey >= y1 && mousey <= y2;
}

void act_new() { newgame(1); }
// A click that acts at once waits for its release, so that the press acts only once.
void act_load() {
  loadgame();
  releasewait();
}
void act_save() {
  savegame();
  releasewait();
}
void act_deck() { deck(); }
void act_about() { about(); }

// Mathematical modulo: the step counter is non-negative, but T may lie ahead of t by a step
// when a screen stored it later in the same step.
int64_t mod(int64_t a, int64_t n) {
  int64_t r = a % n;
  return r < 0 ? r + n : r;
}
}  // namespace

int menuhoverframe(int64_t t, int64_t T) {
  int64_t k = mod(t - T + 19, 39) - 19;
  return static_cast<int>(k < 0 ? -k : k);
}

int checkmenu() {
  // 1. The time step of this call.
  const int64_t t = uclock() >> 16;

  // 2. The looping logo and title.
  showbmp(480, 0, logo[mod(t, 40)], 160, 32);
  showbmp(kButtonX, 64, menu[mod(t, 20)], kButtonW, kButtonH);

  // 3. The five buttons above exit, each tested on the mouse state of its own moment.
  const Button buttons[] = {
      {g_new, &global_var_n, 128, 128, 160, act_new},
      {g_load, &global_var_l, 192, 192, 224, act_load},
      {g_save, &global_var_s, 256, 256, 288, act_save},
      {g_deck, &global_var_d, 320, 320, 352, act_deck},
      {g_about, &global_var_a, 384, 384, 416, act_about},
  };
  for (const Button& b : buttons) {
    if (!inside(kButtonX, b.hit_top, 608, b.hit_bottom)) {
      showbmp(kButtonX, b.top, b.frames[0], kButtonW, kButtonH);
      *b.start = t;
    } else if (mouseb == 1 && sig_wait == 0) {
      b.action();
    } else {
      showbmp(kButtonX, b.top, b.frames[menuhoverframe(t, *b.start)], kButtonW, kButtonH);
    }
  }

  // 4. Exit acts even while the computer thinks; the timer redraw ignores the result.
  if (inside(kButtonX, 416, 608, 479)) {
    if (mouseb == 1) return 0;
    showbmp(kButtonX, 448, g_exit[menuhoverframe(t, global_var_e)], kButtonW, kButtonH);
    return 1;
  }
  showbmp(kButtonX, 448, g_exit[0], kButtonW, kButtonH);
  global_var_e = t;
  return 1;
}
