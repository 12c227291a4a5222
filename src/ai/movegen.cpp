// Search-tree nodes: the capture tests and the two successor generators, in their fixed order.
#include <cstdlib>
#include <cstring>

#include "ai/checkAI.h"
#include "ai/squares.h"

int g_ai_nomem = 0;
void* (*ai_alloc)(std::size_t bytes) = std::malloc;

void BOARD::f() {
  if (n != 0) std::free(c);
}

namespace {

// The two sides as the generators see them.
struct side_rules {
  unsigned char man, king;        // own codes
  unsigned char enemy_man, enemy_king;
  int forward;                    // F: the direction of the side's men along x
  int promotion_x;                // the column on which a man is crowned
};
constexpr side_rules WHITE_SIDE{2, 12, 1, 11, -1, 0};
constexpr side_rules BLACK_SIDE{1, 11, 2, 12, +1, 7};

// Directions as offsets of the square index 8x + y: 0 (+1,+1), 1 (+1,-1), 2 (-1,+1), 3 (-1,-1).
constexpr int DX[4] = {1, 1, -1, -1};
constexpr int DY[4] = {1, -1, 1, -1};
constexpr int DELTA[4] = {9, 7, -7, -9};

// Squares from which a move of `distance` squares in direction k stays on the board.
constexpr uint64_t reach_ok(int k, int distance) {
  uint64_t m = 0;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      const int tx = x + distance * DX[k], ty = y + distance * DY[k];
      if (tx >= 0 && tx < 8 && ty >= 0 && ty < 8) m |= uint64_t(1) << (8 * x + y);
    }
  return m;
}
constexpr uint64_t STEP_OK[4] = {reach_ok(0, 1), reach_ok(1, 1), reach_ok(2, 1), reach_ok(3, 1)};
constexpr uint64_t JUMP_OK[4] = {reach_ok(0, 2), reach_ok(1, 2), reach_ok(2, 2), reach_ok(3, 2)};

// The move tables as direction lists. A man moves along its forward column direction F:
// captures over (x+F, y+1) then (x+F, y-1), steps to (x+F, y-1) then (x+F, y+1). A king of either
// colour: captures (+1,+1), (+1,-1), (-1,+1), (-1,-1); steps (+1,-1), (+1,+1), (-1,+1), (-1,-1).
constexpr int BLACK_MAN_CAPTURES[2] = {0, 1};
constexpr int BLACK_MAN_STEPS[2] = {1, 0};
constexpr int WHITE_MAN_CAPTURES[2] = {2, 3};
constexpr int WHITE_MAN_STEPS[2] = {3, 2};
constexpr int KING_CAPTURES[4] = {0, 1, 2, 3};
constexpr int KING_STEPS[4] = {1, 0, 2, 3};

// For each direction, the squares from which a piece standing there could capture (an enemy
// next to it, an empty square beyond) or step (an empty square next to it).
struct reach {
  uint64_t capture[4], step[4];
};
inline reach reach_of(const sqmask::masks& m, uint64_t enemy) {
  reach r;
  for (int k = 0; k < 4; ++k) {
    r.capture[k] = JUMP_OK[k] & sqmask::ahead(enemy, DELTA[k]) & sqmask::ahead(m.empty, 2 * DELTA[k]);
    r.step[k] = STEP_OK[k] & sqmask::ahead(m.empty, DELTA[k]);
  }
  return r;
}

struct side_view {
  uint64_t men, kings, enemy;
  const int* man_captures;
  const int* man_steps;
};
inline side_view view(const sqmask::masks& m, const side_rules& s) {
  if (s.man == WHITE_SIDE.man) return {m.wm, m.wk, m.bm | m.bk, WHITE_MAN_CAPTURES, WHITE_MAN_STEPS};
  return {m.bm, m.bk, m.wm | m.wk, BLACK_MAN_CAPTURES, BLACK_MAN_STEPS};
}

// Pieces of the side that have a capture.
inline uint64_t capturers(const side_view& v, const reach& r) {
  return (v.men & (r.capture[v.man_captures[0]] | r.capture[v.man_captures[1]])) |
         (v.kings & (r.capture[0] | r.capture[1] | r.capture[2] | r.capture[3]));
}

// Any capture for the side anywhere on the board.
int side_must_capture(const BOARD& p, const side_rules& s) {
  const sqmask::masks m = sqmask::of(&p.b[0][0]);
  const side_view v = view(m, s);
  return capturers(v, reach_of(m, v.enemy)) != 0;
}

struct found_move {
  uint8_t from;
  int8_t over;
  uint8_t to;
};

// Most moves one position can hold: 64 squares of four moves each.
constexpr unsigned MAX_FOUND = 256;

// Counting pass: the side's moves in generation order (rows top to bottom, columns left to right,
// per piece its move table); only captures when the side has any (the capture test of
// Wmustdie / Bmustdie, on the same masks), only steps otherwise.
unsigned find_moves(const BOARD& p, const side_rules& s, found_move* out) {
  const sqmask::masks m = sqmask::of(&p.b[0][0]);
  const side_view v = view(m, s);
  const reach r = reach_of(m, v.enemy);
  const bool forced = capturers(v, r) != 0;
  const uint64_t* able = forced ? r.capture : r.step;
  const int* man_dirs = forced ? v.man_captures : v.man_steps;
  const int* king_dirs = forced ? KING_CAPTURES : KING_STEPS;
  const uint64_t movers = (v.men & (able[man_dirs[0]] | able[man_dirs[1]])) |
                          (v.kings & (able[0] | able[1] | able[2] | able[3]));
  unsigned n = 0;
  // Bits in scan order: bit 8y + x for square (x, y).
  for (uint64_t t = sqmask::transpose(movers); t; t &= t - 1) {
    const int b = sqmask::lowest(t);
    const int i = 8 * (b & 7) + (b >> 3);
    const bool man = (v.men >> i) & 1;
    const int* dirs = man ? man_dirs : king_dirs;
    const int count = man ? 2 : 4;
    for (int j = 0; j < count; ++j) {
      const int k = dirs[j];
      if (!((able[k] >> i) & 1)) continue;
      if (forced)
        out[n++] = found_move{uint8_t(i), int8_t(i + DELTA[k]), uint8_t(i + 2 * DELTA[k])};
      else
        out[n++] = found_move{uint8_t(i), -1, uint8_t(i + DELTA[k])};
    }
  }
  return n;
}

void build(BOARD& p, const side_rules& s) {
  p.n = 0;
  found_move moves[MAX_FOUND];
  const unsigned n = find_moves(p, s, moves);
  if (n == 0) return;
  // A damaged position can hold more pieces than a game ever does; the list is sized by the
  // count, never by a guess.
  BOARD* c = static_cast<BOARD*>(ai_alloc(n * sizeof(BOARD)));
  if (!c) {
    p.c = nullptr;
    g_ai_nomem = 1;
    return;
  }
  // Generating pass: each successor starts as a copy of the whole node, then its squares move.
  for (unsigned k = 0; k < n; ++k) {
    BOARD& q = c[k];
    std::memcpy(&q, &p, sizeof q);
    unsigned char* sq = &q.b[0][0];
    unsigned char code = sq[moves[k].from];
    sq[moves[k].from] = 0;
    if (moves[k].over >= 0) sq[moves[k].over] = 0;
    if (code == s.man && moves[k].to / 8 == s.promotion_x) code = s.king;
    sq[moves[k].to] = code;
  }
  p.c = c;
  p.n = static_cast<uint16_t>(n);
}

}  // namespace

int Wmustdie(const BOARD& p) { return side_must_capture(p, BLACK_SIDE); }
int Bmustdie(const BOARD& p) { return side_must_capture(p, WHITE_SIDE); }

void buildboardW(BOARD& p) { build(p, WHITE_SIDE); }
void buildboardB(BOARD& p) { build(p, BLACK_SIDE); }
