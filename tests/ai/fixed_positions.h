// Named positions the generator's and the full-width search's counts are pinned on: the
// benchmark's middle game and king ending, a tangle of captures and crownings, and a damaged one.
#pragma once
#include "positions.h"
#include "rules/board.h"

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
