// The three placement animations that bring the board and the starting men onto the screen.
#include "screens/animate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/uclock.h"
#include "screens/images.h"
#include "screens/sprites.h"
#include "video/gengcpp.h"

// Each animation composes frames in bbuffer and presents them until a position derived from uclock
// readings passes its limit. The slide and the fade draw the board into bbuffer, blend it into
// tmpscr, then copy the result back and show it. The third flies squares directly in bbuffer, in
// the order amimate_fuzzy_order must first leave in randarry. The step and blend functions work
// only on their arguments.
_BGR* tmpscr;
int bx[64], by[64], randarry[64];

namespace {

const int kScreenBytes = 640 * 480 * 3;

// Starting men: on the squares with c + r even, black in columns 0..2 and white in 5..7.
void drawman(int c, int r, int x, int y) {
  if ((c + r) % 2 != 0) return;
  if (c <= 2)
    showbmp3(x, y, blackbmp, blackmsk, 60, 60);
  else if (c >= 5)
    showbmp3(x, y, whitebmp, whitemsk, 60, 60);
}

void drawsquare(int c, int r, int x, int y) {
  showbmp2(x, y, (c + r) % 2 == 0 ? bluebmp : redbmp, 60, 60);
}

// A board frame: black, then every square (and man, when asked) shifted right by k.
void drawboard(int k, bool men) {
  std::memset(bbuffer, 0, kScreenBytes);
  for (int c = 0; c < 8; c++)
    for (int r = 0; r < 8; r++) {
      drawsquare(c, r, k + 60 * c, 60 * r);
      if (men) drawman(c, r, k + 60 * c, 60 * r);
    }
}

// tmpscr over the back buffer, then present.
void presenttmp() {
  std::memcpy(bbuffer, tmpscr, kScreenBytes);
  showbuffer(1);
}

}  // namespace

// The cosine makes the slide brake near 0: the factor is about 1.1 at d = -480 but 0.108 at d = 0.
// It stays positive because 1.1 exceeds any cosine, and elapsed counts from the start, so
// truncation cannot stall d forever.
int amimate_def_step(int d, int64_t elapsed) {
  double ad = std::abs(d);
  return (int)(d + (1.1 - std::cos(ad * 0.003 + 0.13)) * (double)elapsed * 0.000005);
}

void amimate_def_blend(unsigned char* tmp, const unsigned char* frame, int n) {
  for (int i = 0; i < n; i++) tmp[i] = (unsigned char)((3 * tmp[i] + frame[i]) / 4);
}

int amimate_agg_step(int d, int64_t elapsed) { return (int)((float)d + (float)elapsed * 0.00001f); }

// The two weights add up to 256, so at d = 64 in phase 2 a byte of 100 gives (255 * 64 + 100 *
// 192) / 256 = 138. Past 255 the weights become 0 and 256, which makes the last frame exactly
// white in phase 2 and exactly the board in phase 3.
void amimate_agg_blend(int phase, int d, unsigned char* tmp, const unsigned char* frame, int n) {
  if (phase == 1) {
    int k = d < 255 ? d : 255;
    for (int i = 0; i < n; i++) tmp[i] = (unsigned char)(frame[i] * k / 256);
    return;
  }
  int a = 0, b = 256;
  if (d <= 255) {
    a = 256 - d;
    b = d;
  }
  if (phase == 2)
    for (int i = 0; i < n; i++) tmp[i] = (unsigned char)((255 * b + frame[i] * a) / 256);
  else
    for (int i = 0; i < n; i++) tmp[i] = (unsigned char)((frame[i] * b + 255 * a) / 256);
}

void amimateDEF() {
  uclock_t t0 = uclock();
  tmpscr = (_BGR*)std::calloc(640 * 480, sizeof(_BGR));
  if (!tmpscr) return;
  int d = -480;
  for (;;) {
    uclock_t t = uclock();
    d = amimate_def_step(d, t - t0);
    // The board rests at 0 while d runs on to 50; these extra frames let the trail fade into the
    // resting picture.
    int k = d <= 0 ? d : 0;
    drawboard(k, true);
    amimate_def_blend((unsigned char*)tmpscr, (const unsigned char*)bbuffer, kScreenBytes);
    presenttmp();
    if (amimate_def_done(d)) break;
  }
  std::free(tmpscr);
  tmpscr = nullptr;
}

void amimateAGG() {
  tmpscr = (_BGR*)std::calloc(640 * 480, sizeof(_BGR));
  if (!tmpscr) return;
  for (int phase = 1; phase <= 3; phase++) {
    // The clock and the level restart with each phase, because the step uses the time since the
    // phase began.
    uclock_t t0 = uclock();
    int d = 0;
    do {
      uclock_t t = uclock();
      d = amimate_agg_step(d, t - t0);
      drawboard(0, phase == 3);
      amimate_agg_blend(phase, d, (unsigned char*)tmpscr, (const unsigned char*)bbuffer,
                        kScreenBytes);
      presenttmp();
    } while (amimate_agg_more(d));
  }
  std::free(tmpscr);
  tmpscr = nullptr;
}

void amimate_fuzzy_order() {
  for (int s = 0; s < 64; s++) {
    bx[s] = 60 * (s % 8);
    by[s] = 60 * (s / 8);
    randarry[s] = s;
  }
  // Swapping keeps randarry a permutation even when a equals b, so each square is placed exactly
  // once.
  for (int i = 0; i < 64; i++) {
    int a = std::rand() & 63;
    int b = std::rand() & 63;
    int tmp = randarry[a];
    randarry[a] = randarry[b];
    randarry[b] = tmp;
  }
}

int amimate_fuzzy_edge(int x, int y) {
  bool left = x <= 240, top = y <= 239;
  if (std::rand() % 2 != 0) return left ? FUZZY_LEFT : FUZZY_RIGHT;
  return top ? FUZZY_TOP : FUZZY_BOTTOM;
}

// Left and top start at 0, so a square whose target is 0 on that axis gets no flight frame and
// first appears as an already placed one. The others start beyond the largest corner, 420.
int amimate_fuzzy_start(int edge) {
  switch (edge) {
    case FUZZY_RIGHT:
      return 660;
    case FUZZY_BOTTOM:
      return 460;
    default:
      return 0;
  }
}

bool amimate_fuzzy_moving(int edge, int p, int x, int y) {
  switch (edge) {
    case FUZZY_LEFT:
      return p < x;
    case FUZZY_TOP:
      return p < y;
    case FUZZY_RIGHT:
      return p > x;
    default:
      return p > y;
  }
}

int amimate_fuzzy_advance(int edge, int p, int64_t delta) {
  float step = (float)delta * 0.001f;
  if (edge == FUZZY_LEFT || edge == FUZZY_TOP) {
    int q = (int)((float)p + step);
    return q > p ? q : p + 1;
  }
  int q = (int)((float)p - step);
  return q < p ? q : p - 1;
}

void amimateFUZZY() {
  amimate_fuzzy_order();
  for (int k = 0; k < 64; k++) {
    int s = randarry[k];
    int x = bx[s], y = by[s];
    int c = s % 8, r = s / 8;
    int edge = amimate_fuzzy_edge(x, y);
    int p = amimate_fuzzy_start(edge);
    bool horizontal = edge == FUZZY_LEFT || edge == FUZZY_RIGHT;
    while (amimate_fuzzy_moving(edge, p, x, y)) {
      uclock_t start = uclock();
      std::memset(bbuffer, 0, kScreenBytes);
      // An overshoot in the last step does no harm, since placed squares are redrawn at their
      // exact corners.
      for (int i = 0; i < k; i++) {
        int q = randarry[i];
        drawsquare(q % 8, q / 8, bx[q], by[q]);
      }
      if (horizontal)
        drawsquare(c, r, p, y);
      else
        drawsquare(c, r, x, p);
      showbuffer(1);
      p = amimate_fuzzy_advance(edge, p, uclock() - start);
    }
  }
  drawboard(0, false);
  for (int i = 0; i < 4; i++) showbuffer(1);
  for (int c = 0; c < 8; c++)
    for (int r = 0; r < 8; r++) {
      if ((c + r) % 2 != 0 || (c > 2 && c < 5)) continue;
      // Men accumulate in bbuffer, which is not cleared between these frames.
      drawman(c, r, 60 * c, 60 * r);
      showbuffer(1);
      showbuffer(1);
    }
}
