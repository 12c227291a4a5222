// Named positions the generator's and the full-width search's counts are pinned on: the
// benchmark's middle game and king ending, a tangle of captures and crownings, and a damaged one;
// and positions of random games.
#pragma once
#include <cstdlib>
#include <cstring>
#include <random>

#include "ai/checkAI.h"
#include "positions.h"
#include "rules/board.h"

// The position after `half` random half-moves from the start, white first; a game whose side to
// move is stuck stops there.
inline test_position random_game(std::mt19937& rng, int half) {
  BOARD node{};
  set_start_position(node.b);
  for (int h = 0; h < half; ++h) {
    if (h % 2 == 0) buildboardW(node); else buildboardB(node);
    if (node.n == 0) break;
    BOARD* c = node.c;
    std::memcpy(node.b, c[rng() % node.n].b, sizeof node.b);
    std::free(c);
    node.n = 0;
  }
  test_position p;
  std::memcpy(p.b, node.b, sizeof p.b);
  return p;
}

inline test_position opening_position() {
  test_position p;
  set_start_position(p.b);
  return p;
}

inline test_position middle_game_with_kings() {
  return diagram({"b.b...w.",
                  ".b.b.w.w",
                  "b.B...w.",
                  "...b.w.W",
                  "b.b...w.",
                  ".b...w.w",
                  "..B.W.w.",
                  ".b...w.."});
}

inline test_position king_ending() {
  return diagram({"........",
                  ".B......",
                  "........",
                  "...B.W..",
                  "........",
                  ".W...B..",
                  "........",
                  ".....W.."});
}

inline test_position captures_and_crownings() {
  return diagram({"........",
                  ".b.w.b..",
                  "b.w.b.w.",
                  ".w.b.w.b",
                  "..b.w.w.",
                  ".b.w...b",
                  "..w.b.w.",
                  ".....b.w"});
}

// Pieces on light squares and unknown codes (?) only a damaged saved game holds: the light
// squares play a game of their own and an unknown code blocks like a piece of neither side.
inline test_position damaged_position() {
  return diagram({"B.w.?...",
                  ".W..b...",
                  "..?.w.b.",
                  "w...B..W",
                  "...b....",
                  ".B.?..w.",
                  "b...W...",
                  "...w...B"});
}
