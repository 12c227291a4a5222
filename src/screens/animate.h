// The three placement animations that bring the board and the starting men onto the screen.
#pragma once
#include <cstdint>

#include "media/bgr.h"

// Each owns the screen until it ends with the starting position in the back buffer; none reads
// the mouse or the keyboard.
void amimateDEF();    // the board slides in from the left, leaving a fading trail
void amimateAGG();    // fade in from black, flash to white, fade back in with the men
void amimateFUZZY();  // the squares fly in one by one in random order, then the men appear

// The work picture of amimateDEF and amimateAGG, 640 x 480; null outside them.
extern _BGR* tmpscr;
// amimateFUZZY's square corners and arrival order.
extern int bx[64], by[64], randarry[64];

// The pieces below are the animations' arithmetic, kept apart so it can be checked alone.

// amimateDEF: the next offset after `elapsed` ticks since the start, in double precision.
int amimate_def_step(int d, int64_t elapsed);
// amimateDEF ends after the frame in which this holds.
inline bool amimate_def_done(int d) { return d >= 50; }
// amimateDEF's trail: every byte of tmp becomes (3 tmp + frame) / 4.
void amimate_def_blend(unsigned char* tmp, const unsigned char* frame, int n);

// amimateAGG: the next level after `elapsed` ticks since the phase began, single precision.
int amimate_agg_step(int d, int64_t elapsed);
// amimateAGG runs another frame of a phase while this holds.
inline bool amimate_agg_more(int d) { return d <= 255; }
// amimateAGG's combination of phase 1, 2 or 3 at level d, byte by byte.
void amimate_agg_blend(int phase, int d, unsigned char* tmp, const unsigned char* frame, int n);

// amimateFUZZY: bx, by and randarry filled, then 64 random transpositions (128 rand() calls).
void amimate_fuzzy_order();
// The edges a square can come from.
enum { FUZZY_LEFT, FUZZY_TOP, FUZZY_RIGHT, FUZZY_BOTTOM };
// The edge for the square with top-left corner (x, y); one rand() call.
int amimate_fuzzy_edge(int x, int y);
// The start of the moving coordinate for an edge.
int amimate_fuzzy_start(int edge);
// Whether a square from `edge` at p is still short of its target (x, y) and needs a frame.
bool amimate_fuzzy_moving(int edge, int p, int x, int y);
// The position after a frame of `delta` ticks: 0.001 pixel a tick, and at least one pixel, so
// that a square always arrives however short the frames are.
int amimate_fuzzy_advance(int edge, int p, int64_t delta);
