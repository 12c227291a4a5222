// The fast exact search behind the computer's move: same root value and same chosen move as the
// full-width minimax, found with alpha-beta, move ordering and a transposition table.
#pragma once
#include <cstdint>

struct fast_result {
  bool ok = true;     // false when its working memory could not be allocated
  int16_t value = 0;  // the exact root value
  int chosen = -1;    // first root move in generation order whose value equals it; -1 for none
};

// Searches `pos` (black to move) at the present AI_SKILL and calcBOARD.
fast_result fast_root_search(const unsigned char pos[8][8]);

// The number of leaves the full-width search evaluates from `pos` at depth setting `skill`
// (the successors of its horizon nodes), counted without evaluating anything.
uint64_t fullwidth_leaf_count(const unsigned char pos[8][8], int skill);

// The number of legal move sequences `depth` half-moves long from `pos`, black moving first, as
// the search's generator lists them; a position whose side to move has no move ends its line
// and counts nothing. 1 for depth 0.
uint64_t perft(const unsigned char pos[8][8], int depth);

// Leaf evaluations made by the fast search since load (for benchmarks).
extern uint64_t g_fast_leaves;
