// The end-of-game fade of the frame to grey.
#pragma once
#include <cstdint>

// Grey value by channel sum: entry i = i / 3 for i = 0 .. 767; filled once at start-up.
extern unsigned char sturation[768];
// uclock reading at the frame in which the main loop first saw the game end.
extern int64_t ani_clk_t;

// Fills sturation.
void initsturation();
// Blends every pixel of bbuffer toward its grey, fully grey about 4.27 s after ani_clk_t.
void animateSAT();
