// The about screen: a rising fire, meteors, the moon, a lit picture, lightning and clouds.
#pragma once
#include <cstdint>

#include "media/bgr.h"

// Runs until a left click or Esc; the game palette is back when it returns.
void about();

// The screen's state for one visit. The frame work below runs on it without the platform, so
// it can be driven from a fixed clock and a fixed rand() sequence.
struct about_state {
  _BGRA* bmp = nullptr;                 // 256 x 128 about picture, fourth byte its luminance
  unsigned char* lighttable = nullptr;  // 512 x 512 light fall-off
  _BGR* palet = nullptr;                // 4096 fire colours
  uint16_t* buf = nullptr;              // 640 x 500 fire field
  uint16_t* map = nullptr;              // 640 x 500 next fire field
  _BGRA* moon = nullptr;                // 64 x 64, fourth byte the opacity
  unsigned char* cloud1 = nullptr;      // 1024 x 128 (null: the layer is not drawn)
  unsigned char* cloud2 = nullptr;      // 1024 x 160
  unsigned char* light1 = nullptr;      // l1w x l1h bolt (null: not drawn, width 0)
  unsigned char* light2 = nullptr;
  int l1w = 0, l1h = 0, l2w = 0, l2h = 0;
  uint16_t* cloudx = nullptr;           // 640 source columns of the cloud layer being drawn
  unsigned char* cloudblend = nullptr;  // 256 x 256 cloud blend results, for the fast frame
  uint32_t* palet32 = nullptr;          // palet widened to four bytes, for the fast frame
  struct about_picture_prep* picprep = nullptr;  // the picture's per-pixel terms, for the fast frame
  float px[10] = {}, py[10] = {}, psx[10] = {}, psy[10] = {};
  float t = 0, T = 0, moonx = 0;
  int s = 0;
  int lht = 0, lstat = 0, lfrq = 255;
  int l1x = 0, l1y = 0, l2x = 0, l2y = 0, lx = 0;
};

// The tick counter the frame work reads; uclock in the game, a fixed sequence in tests.
typedef int64_t (*about_clock)();

// Buffers allocated (zeroed) and the about picture copied in from ABT_BMP; false when memory
// runs out (what was allocated stays for about_free).
bool about_init(about_state& st);
// The tables and the first meteors and moon, from the loaded maps: clouds halved, luminance,
// lighttable, base palette, meteors, moon phase.
void about_prepare(about_state& st);
// The frame loop's starting values, with u the current frame time.
void about_start(about_state& st, float u);
// One frame's work into `screen` (640 x 480): lightning, meteors, sparks, fire, moon, picture,
// bolts, clouds. `literal` runs the plain per-cell forms of the fire and the clouds; the other
// form gives the same bytes faster.
void about_frame(about_state& st, _BGR* screen, about_clock clk, bool literal);
// Everything the visit allocated or was given, released.
void about_free(about_state& st);

// The pieces of the frame, exposed for tests.
unsigned char about_lighttable_entry(int r, int c);
void about_fill_lighttable(unsigned char* lt);
void about_base_palette(_BGR* palet);
void about_flash_palette(_BGR* palet, int a);
// The flash intensity for a flash-timer phase.
int about_flash_level(int64_t ph);
// The next flash-timer mask after a flash, from three rand() calls.
int about_next_lfrq();
void about_build_moon(_BGRA* moon, int s);
void about_new_meteor(about_state& st, int p);
void about_restart_meteor(about_state& st, int p);
// Meteors moved by dt, their dots set where they lie in the fire field, and those that left
// restarted.
void about_move_meteors(about_state& st, float dt);
// The about picture, lit by the flash (lht) or by the meteors near it.
void about_draw_picture(about_state& st, _BGR* screen);
// The same bytes, a vector of pixels at a time, from per-pixel terms made again whenever the
// picture's pixels change.
void about_draw_picture_fast(about_state& st, _BGR* screen);
void about_fire_literal(uint16_t* buf, uint16_t* map, _BGR* screen, const _BGR* palet);
// The same result, buf stepped in place (map is not needed).
void about_fire_fast(uint16_t* buf, _BGR* screen, const uint32_t* palet32);

