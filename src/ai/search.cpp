// The full-width minimax, which the fast search must equal, its scans and the search globals.
#include "ai/checkAI.h"

int AI_SKILL = 2;
int AI_TYPE = 0;
int16_t SGAMEEND = 10000;
int16_t AI_INFINITY = 30000;
int16_t gamma_min, gamma_max;
uint64_t g_fullwidth_leaves = 0;
uint64_t g_fullwidth_nodes = 0;

int16_t lmin_board_scr(BOARD& p) {
  g_fullwidth_leaves += p.n;
  for (unsigned i = 0; i < p.n; ++i) {
    calcBOARD(p.c[i]);
    if (p.c[i].s < gamma_min) gamma_min = p.c[i].s;
  }
  return gamma_min;
}

int16_t lmax_board_scr(BOARD& p) {
  g_fullwidth_leaves += p.n;
  for (unsigned i = 0; i < p.n; ++i) {
    calcBOARD(p.c[i]);
    if (p.c[i].s > gamma_max) gamma_max = p.c[i].s;
  }
  return gamma_max;
}

int16_t min_board_scr(BOARD& p) {
  for (unsigned i = 0; i < p.n; ++i)
    if (p.c[i].s < gamma_min) gamma_min = p.c[i].s;
  return gamma_min;
}

int16_t max_board_scr(BOARD& p) {
  for (unsigned i = 0; i < p.n; ++i)
    if (p.c[i].s > gamma_max) gamma_max = p.c[i].s;
  return gamma_max;
}

namespace {
// Decided scores of a side without a move at depth d: a black win comes sooner the higher it is,
// a black loss later.
int16_t white_stuck(int d) { return static_cast<int16_t>(SGAMEEND + AI_SKILL - d); }
int16_t black_stuck(int d) { return static_cast<int16_t>(-SGAMEEND - AI_SKILL + d); }
}  // namespace

void makeAImoves(BOARD& p, unsigned char d) {
  const bool white_to_move = d % 2 == 1;
  ++g_fullwidth_nodes;
  if (white_to_move) buildboardW(p); else buildboardB(p);
  if (g_ai_nomem) return;  // the generator left no array; the search is abandoned

  if (d == AI_SKILL) {
    gamma_min = AI_INFINITY;
    gamma_max = static_cast<int16_t>(-AI_INFINITY);
    if (white_to_move)
      p.s = p.n ? lmin_board_scr(p) : white_stuck(d);
    else
      p.s = p.n ? lmax_board_scr(p) : black_stuck(d);
    p.f();
    return;
  }

  if (p.n == 0) {
    p.s = white_to_move ? white_stuck(d) : black_stuck(d);
    return;
  }
  for (unsigned i = 0; i < p.n && !g_ai_nomem; ++i)
    makeAImoves(p.c[i], static_cast<unsigned char>(d + 1));
  if (white_to_move) {
    gamma_min = AI_INFINITY;
    p.s = min_board_scr(p);
  } else {
    gamma_max = static_cast<int16_t>(-AI_INFINITY);
    p.s = max_board_scr(p);
  }
  if (d != 0 || g_ai_nomem) p.f();
  if (d == 0 && g_ai_nomem) p.n = 0;
}
