// The fast exact search: make/unmake on one position, fail-soft alpha-beta, iterative deepening
// for move ordering, and a transposition table whose entries are keyed by position and depth.
#include "ai/fastsearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ai/checkAI.h"
#include "ai/squares.h"

uint64_t g_fast_leaves = 0;

namespace {

// Squares are indexed 8x + y, the memory order of `board`. Directions in the order the move
// table names them: 0 (+1,+1), 1 (+1,-1), 2 (-1,+1), 3 (-1,-1).
constexpr int DX[4] = {1, 1, -1, -1};
constexpr int DY[4] = {1, -1, 1, -1};

struct geometry {
  int8_t step[64][4];  // neighbour in a direction, -1 off the board
  int8_t jump[64][4];  // square two away, -1 off the board
  uint64_t step_ok[4], jump_ok[4];  // squares whose neighbour / square two away is on the board
  uint64_t zob[64][256];
  uint64_t zdepth[256];
  geometry() : step_ok{}, jump_ok{} {
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y)
        for (int d = 0; d < 4; ++d) {
          int sx = x + DX[d], sy = y + DY[d], jx = x + 2 * DX[d], jy = y + 2 * DY[d];
          step[8 * x + y][d] = (sx >= 0 && sx < 8 && sy >= 0 && sy < 8) ? int8_t(8 * sx + sy) : -1;
          jump[8 * x + y][d] = (jx >= 0 && jx < 8 && jy >= 0 && jy < 8) ? int8_t(8 * jx + jy) : -1;
          if (step[8 * x + y][d] >= 0) step_ok[d] |= uint64_t(1) << (8 * x + y);
          if (jump[8 * x + y][d] >= 0) jump_ok[d] |= uint64_t(1) << (8 * x + y);
        }
    uint64_t st = 0x9E3779B97F4A7C15ull;
    auto next = [&st] {
      uint64_t z = (st += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return z ^ (z >> 31);
    };
    for (auto& sq : zob)
      for (auto& k : sq) k = next();
    for (auto& sq : zob) sq[0] = 0;  // empty squares do not enter the key
    for (auto& k : zdepth) k = next();
  }
};
const geometry G;

// Direction order of a man's captures and steps (F = forward along x), and of a king's.
// White men: F = -1, captures over (F,+1) then (F,-1) = dirs 2, 3; steps (F,-1), (F,+1) = 3, 2.
// Black men: F = +1: captures dirs 0, 1; steps 1, 0. Kings: captures 0, 1, 2, 3; steps 1, 0, 2, 3.
struct side_table {
  unsigned char man, king, enemy_man, enemy_king, promo_x;
  int man_caps[2], man_steps[2];
};
constexpr side_table SIDES[2] = {
    {1, 11, 2, 12, 7, {0, 1}, {1, 0}},   // black
    {2, 12, 1, 11, 0, {2, 3}, {3, 2}},   // white
};
constexpr int KING_CAPS[4] = {0, 1, 2, 3};
constexpr int KING_STEPS[4] = {1, 0, 2, 3};

struct move {
  uint8_t from, over, to, piece, code, taken;  // over = 255 for a step
};

// Most moves a position can hold: 64 squares, four moves each.
constexpr int MAXMOVES = 256;

int generate(const unsigned char* sq, int white, move* out) {
  const side_table& s = SIDES[white];
  int n = 0;
  // Captures first: when there is any, only captures are legal.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int from = 8 * x + y;
      unsigned char c = sq[from];
      if (c != s.man && c != s.king) continue;
      const int* dirs = c == s.man ? s.man_caps : KING_CAPS;
      int nd = c == s.man ? 2 : 4;
      for (int i = 0; i < nd; ++i) {
        int d = dirs[i];
        int over = G.step[from][d], to = G.jump[from][d];
        if (to < 0) continue;
        unsigned char t = sq[over];
        if ((t == s.enemy_man || t == s.enemy_king) && sq[to] == 0) {
          unsigned char code = (c == s.man && to / 8 == s.promo_x) ? s.king : c;
          out[n++] = move{uint8_t(from), uint8_t(over), uint8_t(to), c, code, t};
        }
      }
    }
  if (n) return n;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int from = 8 * x + y;
      unsigned char c = sq[from];
      if (c != s.man && c != s.king) continue;
      const int* dirs = c == s.man ? s.man_steps : KING_STEPS;
      int nd = c == s.man ? 2 : 4;
      for (int i = 0; i < nd; ++i) {
        int to = G.step[from][dirs[i]];
        if (to < 0 || sq[to] != 0) continue;
        unsigned char code = (c == s.man && to / 8 == s.promo_x) ? s.king : c;
        out[n++] = move{uint8_t(from), 255, uint8_t(to), c, code, 0};
      }
    }
  return n;
}

// The number of moves `generate` would list, counted on whole-board masks.
int count_moves(const unsigned char* sq, int white) {
  const sqmask::masks m = sqmask::of(sq);
  const uint64_t men = white ? m.wm : m.bm, kings = white ? m.wk : m.bk;
  const uint64_t enemy = white ? m.bm | m.bk : m.wm | m.wk;
  int captures = 0, steps = 0;
  for (int d = 0; d < 4; ++d) {
    const int delta = 8 * DX[d] + DY[d];
    // Men move only towards their forward column direction.
    const uint64_t movers = kings | ((DX[d] < 0) == (white != 0) ? men : 0);
    captures += sqmask::count(movers & G.jump_ok[d] & sqmask::ahead(enemy, delta) &
                              sqmask::ahead(m.empty, 2 * delta));
    steps += sqmask::count(movers & G.step_ok[d] & sqmask::ahead(m.empty, delta));
  }
  return captures ? captures : steps;
}

// Transposition table: a value is stored with the bound it proves for (position, depth) in one
// search; the stamp tells searches apart, so the table never needs clearing.
enum : uint8_t { BOUND_EXACT = 0, BOUND_LOWER = 1, BOUND_UPPER = 2 };
struct tt_entry {
  uint64_t key;
  uint32_t stamp;
  int16_t value;
  uint8_t bound;
  uint8_t best;  // index of the best move in generation order, 255 for none
};
constexpr unsigned TT_BITS = 20;  // at most; a search uses as many as its depth needs
tt_entry* g_tt = nullptr;
uint32_t g_tt_mask = 0;
bool g_tt_tried = false;
uint32_t g_stamp = 0;

// Move hints for ordering, kept across iterations: position and side only.
struct hint_entry {
  uint64_t key;
  uint8_t best;
};
constexpr unsigned HINT_BITS = 18;
hint_entry* g_hint = nullptr;
uint32_t g_hint_mask = 0;
unsigned g_ready_bits = 0;  // the tables' entries below 1 << this are in memory

struct searcher {
  BOARD node{};            // the working position; calcBOARD reads it in place
  unsigned char* sq = &node.b[0][0];
  uint64_t key = 0;
  int horizon = 0;         // the depth whose successors are scored statically
  uint32_t history[2][64][64] = {};

  void make(const move& m) {
    sq[m.from] = 0;
    key ^= G.zob[m.from][m.piece];
    if (m.over != 255) {
      sq[m.over] = 0;
      key ^= G.zob[m.over][m.taken];
    }
    sq[m.to] = m.code;
    key ^= G.zob[m.to][m.code];
  }
  void unmake(const move& m) {
    sq[m.to] = 0;
    key ^= G.zob[m.to][m.code];
    if (m.over != 255) {
      sq[m.over] = m.taken;
      key ^= G.zob[m.over][m.taken];
    }
    sq[m.from] = m.piece;
    key ^= G.zob[m.from][m.piece];
  }

  int stuck(int d) const {
    return d % 2 ? SGAMEEND + AI_SKILL - d : -SGAMEEND - AI_SKILL + d;
  }

  // Horizon node: the minimum (white) or maximum (black) of its successors' static scores.
  int horizon_value(int d, int white, int alpha, int beta) {
    move moves[MAXMOVES];
    int n = generate(sq, white, moves);
    if (n == 0) return stuck(d);
    int best = white ? AI_INFINITY : -AI_INFINITY;
    for (int i = 0; i < n; ++i) {
      make(moves[i]);
      calcBOARD(node);
      unmake(moves[i]);
      ++g_fast_leaves;
      int v = node.s;
      if (white) {
        if (v < best) best = v;
        if (best <= alpha) break;
      } else {
        if (v > best) best = v;
        if (best >= beta) break;
      }
    }
    return best;
  }

  int search(int d, int alpha, int beta) {
    const int white = d & 1;
    if (d == horizon) return horizon_value(d, white, alpha, beta);

    move moves[MAXMOVES];
    int n = generate(sq, white, moves);
    if (n == 0) return stuck(d);

    const uint64_t k = key ^ G.zdepth[d];
    int hint = 255;
    tt_entry* e = nullptr;
    if (g_tt) {
      e = &g_tt[k & g_tt_mask];
      if (e->key == k && e->stamp == g_stamp) {
        int v = e->value;
        if (e->bound == BOUND_EXACT) return v;
        if (e->bound == BOUND_LOWER && v >= beta) return v;
        if (e->bound == BOUND_UPPER && v <= alpha) return v;
        hint = e->best;
      }
    }
    hint_entry* h = nullptr;
    const uint64_t hk = key ^ (white ? 0x5bd1e9955bd1e995ull : 0);
    if (g_hint) {
      h = &g_hint[hk & g_hint_mask];
      if (hint == 255 && h->key == hk) hint = h->best;
    }

    // Order: the hinted move, then by history.
    uint8_t order[MAXMOVES];
    for (int i = 0; i < n; ++i) order[i] = uint8_t(i);
    if (n > 1) {
      uint32_t score[MAXMOVES];
      for (int i = 0; i < n; ++i)
        score[i] = i == hint ? 0xFFFFFFFFu : history[white][moves[i].from][moves[i].to];
      std::stable_sort(order, order + n, [&](uint8_t a, uint8_t b) { return score[a] > score[b]; });
    }

    const int alpha0 = alpha, beta0 = beta;
    int best = white ? AI_INFINITY : -AI_INFINITY;
    int best_i = 255;
    for (int j = 0; j < n; ++j) {
      const move& m = moves[order[j]];
      make(m);
      int v = search(d + 1, alpha, beta);
      unmake(m);
      if (white) {
        if (v < best || j == 0) { best = v; best_i = order[j]; }
        if (best < beta) beta = best;
      } else {
        if (v > best || j == 0) { best = v; best_i = order[j]; }
        if (best > alpha) alpha = best;
      }
      if (alpha >= beta) {
        history[white][m.from][m.to] += uint32_t((horizon - d) * (horizon - d));
        break;
      }
    }

    if (e) {
      e->key = k;
      e->stamp = g_stamp;
      e->value = int16_t(best);
      e->bound = best <= alpha0 ? BOUND_UPPER : best >= beta0 ? BOUND_LOWER : BOUND_EXACT;
      e->best = uint8_t(best_i);
    }
    if (h) {
      h->key = hk;
      h->best = uint8_t(best_i);
    }
    return best;
  }
};

// The tables for a search of `depth` half-moves: the part of them such a search needs, 2^(10 +
// depth) entries up to the whole. Without the tables the search is slower but still exact, and
// any size gives the same answer (an entry only saves work), so a shallow search does not pay
// for clearing 20 MB. calloc hands out pages the system has cleared; a part first used is
// touched in one pass (as clearing it did), which is faster than faulting it in entry by entry
// in the search's random order. An all-zero entry has stamp 0, which no search uses.
void ensure_tables(int depth) {
  if (!g_tt_tried) {
    g_tt_tried = true;
    g_tt = static_cast<tt_entry*>(std::calloc(size_t(1) << TT_BITS, sizeof(tt_entry)));
    g_hint = static_cast<hint_entry*>(std::calloc(size_t(1) << HINT_BITS, sizeof(hint_entry)));
  }
  const unsigned bits = unsigned(std::clamp(10 + depth, 12, int(TT_BITS)));
  if (bits > g_ready_bits) {
    const size_t from = g_ready_bits ? size_t(1) << g_ready_bits : 0, to = size_t(1) << bits;
    if (g_tt) std::memset(static_cast<void*>(g_tt + from), 0, (to - from) * sizeof(tt_entry));
    if (g_hint) std::memset(static_cast<void*>(g_hint + (from >> 2)), 0, ((to - from) >> 2) * sizeof(hint_entry));
    g_ready_bits = bits;
  }
  g_tt_mask = uint32_t((size_t(1) << bits) - 1);
  g_hint_mask = uint32_t((size_t(1) << (bits - (TT_BITS - HINT_BITS))) - 1);
}

// The recursion keeps several KiB per ply on the stack; the searcher itself lives on the heap.
struct searcher_holder {
  searcher* s = new (std::nothrow) searcher();
  ~searcher_holder() { delete s; }
};

}  // namespace

fast_result fast_root_search(const unsigned char pos[8][8]) {
  fast_result r;
  ensure_tables(AI_SKILL + 1);
  searcher_holder holder;
  if (!holder.s) {
    r.ok = false;
    return r;
  }
  searcher& S = *holder.s;
  std::memcpy(S.node.b, pos, 64);
  S.key = 0;
  for (int i = 0; i < 64; ++i) S.key ^= G.zob[i][S.sq[i]];

  move moves[MAXMOVES];
  const int n = generate(S.sq, 0, moves);
  if (n == 0) {
    r.value = int16_t(S.stuck(0));
    return r;
  }

  // Iterative deepening: shallower horizons order the root and fill the hints.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::vector<int> value(n, 0);
  const int target = AI_SKILL;
  int V = 0, first_best = 0;
  for (int h = std::min(2, target); h <= target; ++h) {
    ++g_stamp;
    S.horizon = h;
    int best = -AI_INFINITY;
    for (int j = 0; j < n; ++j) {
      const int i = order[j];
      S.make(moves[i]);
      int v = S.search(1, best, AI_INFINITY);
      S.unmake(moves[i]);
      value[i] = v;
      if (v > best || j == 0) {
        best = v;
        first_best = i;
      }
    }
    V = best;
    if (h == target) break;
    // Best first (the proven best, then the rest in their previous order).
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return (a == first_best) > (b == first_best); });
  }

  // Root rule: the first move in generation order whose value is V. Moves before the best one
  // found may tie; a null window around V tells.
  int chosen = first_best;
  for (int i = 0; i < first_best; ++i) {
    if (value[i] < V) continue;  // a fail-soft result below V bounds the true value below V
    S.make(moves[i]);
    int v = S.search(1, V - 1, V);
    S.unmake(moves[i]);
    if (v >= V) {
      chosen = i;
      break;
    }
  }
  r.value = int16_t(V);
  r.chosen = chosen;
  return r;
}

uint64_t perft(const unsigned char pos[8][8], int depth) {
  if (depth <= 0) return 1;
  return fullwidth_leaf_count(pos, depth - 1);
}

uint64_t fullwidth_leaf_count(const unsigned char pos[8][8], int skill) {
  struct counter {
    unsigned char sq[64];
    int horizon;
    uint64_t walk(int d) {
      if (d == horizon) return uint64_t(count_moves(sq, d & 1));
      move moves[MAXMOVES];
      int n = generate(sq, d & 1, moves);
      uint64_t total = 0;
      for (int i = 0; i < n; ++i) {
        const move& m = moves[i];
        sq[m.from] = 0;
        if (m.over != 255) sq[m.over] = 0;
        sq[m.to] = m.code;
        total += walk(d + 1);
        sq[m.to] = 0;
        if (m.over != 255) sq[m.over] = m.taken;
        sq[m.from] = m.piece;
      }
      return total;
    }
  } c;
  std::memcpy(c.sq, pos, 64);
  c.horizon = skill;
  return c.walk(0);
}
