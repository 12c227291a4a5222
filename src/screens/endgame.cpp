// The end-of-game fade of the frame to grey.
#include "screens/endgame.h"

#include "media/bgr.h"
#include "platform/uclock.h"

unsigned char sturation[768];
int64_t ani_clk_t;

void initsturation() {
  for (int i = 0; i < 768; i++) sturation[i] = static_cast<unsigned char>(i / 3);
}

void animateSAT() {
  if (bbuffer == nullptr) return;
  const double e = static_cast<double>(uclock() - ani_clk_t) * 0.00005;
  int k = 255;
  if (e <= 255) {
    // A fresh reading, so the level is the newest one even if the first test was close.
    const float fk = static_cast<float>(uclock() - ani_clk_t) * 0.00005f;
    k = fk > 255.0f ? 255 : static_cast<int>(fk);
    if (k < 0) k = 0;
  }
  _BGR* p = bbuffer;
  _BGR* end = bbuffer + 640 * 480;
  if (k != 255) {
    const int keep = 255 - k;
    for (; p != end; ++p) {
      const int g = sturation[p->r + p->g + p->b];
      p->b = static_cast<unsigned char>((g * k + p->b * keep) >> 8);
      p->g = static_cast<unsigned char>((g * k + p->g * keep) >> 8);
      p->r = static_cast<unsigned char>((g * k + p->r * keep) >> 8);
    }
  } else {
    for (; p != end; ++p) {
      const unsigned char g = sturation[p->r + p->g + p->b];
      p->b = p->g = p->r = g;
    }
  }
}
