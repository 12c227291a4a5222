// Search-tree nodes: the capture tests and the two successor generators, in their fixed order.
#include <cstdlib>
#include <cstring>

#include "ai/checkAI.h"

int g_ai_nomem = 0;
void* (*ai_alloc)(std::size_t bytes) = std::malloc;

void BOARD::f() {
  if (n != 0) std::free(c);
}

namespace {

// The two sides as the generators see them. Squares are read as p.v(y, x), i.e. square (x, y).
struct side_rules {
  unsigned char man, king;        // own codes
  unsigned char enemy_man, enemy_king;
  int forward;                    // F: the direction of the side's men along x
  int promotion_x;                // the column on which a man is crowned
};
constexpr side_rules WHITE_SIDE{2, 12, 1, 11, -1, 0};
constexpr side_rules BLACK_SIDE{1, 11, 2, 12, +1, 7};

bool is_enemy(const side_rules& s, unsigned char c) { return c == s.enemy_man || c == s.enemy_king; }

bool can_jump(const BOARD& p, const side_rules& s, int x, int y, int dx, int dy) {
  return is_enemy(s, p.v(y + dy, x + dx)) && p.v(y + 2 * dy, x + 2 * dx) == 0;
}


// Any capture for the side anywhere on the board; the scan order does not change the result.
int side_must_capture(const BOARD& p, const side_rules& s) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (c == s.man) {
        if (can_jump(p, s, x, y, s.forward, 1) || can_jump(p, s, x, y, s.forward, -1)) return 1;
      } else if (c == s.king) {
        if (can_jump(p, s, x, y, 1, 1) || can_jump(p, s, x, y, 1, -1) ||
            can_jump(p, s, x, y, -1, 1) || can_jump(p, s, x, y, -1, -1))
          return 1;
      }
    }
  return 0;
}

// Walks the side's moves in generation order. With out == nullptr it only counts them; otherwise
// it writes successor k into out[k]. Both passes take the same branches.
unsigned walk_moves(const BOARD& p, const side_rules& s, int forced, BOARD* out) {
  unsigned k = 0;
  auto emit = [&](int x, int y, int ox, int oy, int tx, int ty) {
    if (out) {
      BOARD& q = out[k];
      std::memcpy(&q, &p, sizeof q);
      unsigned char code = q.b[x][y];
      q.b[x][y] = 0;
      if (ox >= 0) q.b[ox][oy] = 0;
      if (code == s.man && tx == s.promotion_x) code = s.king;
      q.b[tx][ty] = code;
    }
    ++k;
  };
  auto capture = [&](int x, int y, int dx, int dy) {
    if (can_jump(p, s, x, y, dx, dy)) emit(x, y, x + dx, y + dy, x + 2 * dx, y + 2 * dy);
  };
  auto step = [&](int x, int y, int dx, int dy) {
    if (!forced && p.v(y + dy, x + dx) == 0) emit(x, y, -1, -1, x + dx, y + dy);
  };
  const int F = s.forward;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char c = p.v(y, x);
      if (c == s.man) {
        capture(x, y, F, 1);
        capture(x, y, F, -1);
        step(x, y, F, -1);
        step(x, y, F, 1);
      } else if (c == s.king) {
        capture(x, y, 1, 1);
        capture(x, y, 1, -1);
        capture(x, y, -1, 1);
        capture(x, y, -1, -1);
        step(x, y, 1, -1);
        step(x, y, 1, 1);
        step(x, y, -1, 1);
        step(x, y, -1, -1);
      }
    }
  return k;
}

void build(BOARD& p, const side_rules& s, int forced) {
  p.n = 0;
  unsigned n = walk_moves(p, s, forced, nullptr);
  if (n == 0) return;
  // A damaged position can hold more pieces than a game ever does, so the count is not capped;
  // a list too long for the node's counter is treated like an allocation failure.
  void* block = n <= 0xFFFFu ? ai_alloc(n * sizeof(BOARD)) : nullptr;
  if (!block) {
    p.c = nullptr;
    g_ai_nomem = 1;
    return;
  }
  p.c = static_cast<BOARD*>(block);
  p.n = static_cast<uint16_t>(n);
  walk_moves(p, s, forced, p.c);
}

}  // namespace

int Wmustdie(const BOARD& p) { return side_must_capture(p, BLACK_SIDE); }
int Bmustdie(const BOARD& p) { return side_must_capture(p, WHITE_SIDE); }

void buildboardW(BOARD& p) { build(p, WHITE_SIDE, Bmustdie(p)); }
void buildboardB(BOARD& p) { build(p, BLACK_SIDE, Wmustdie(p)); }
