// The fast exact search: make/unmake on one bitboard position, fail-soft alpha-beta, iterative
// deepening for move ordering, and a transposition table whose entries are keyed by position
// and depth.
#include "ai/fastsearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ai/bitboard.h"
#include "ai/checkAI.h"
#include "ai/evaluation.h"

uint64_t g_fast_leaves = 0;

namespace {

using bb::MAX_MOVES;
using bb::move;

// Position keys: the exclusive or of one random number per (square, code) present, codes other
// than the pieces' included (they stay put, but tell the searches' positions apart). The number
// of (square, code) is the one at its place in a fixed splitmix64 sequence, computed when asked,
// so that the rare codes need no table.
constexpr uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
constexpr uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// `byte` is the square's index 8x + y; code 0 (empty) adds nothing.
constexpr uint64_t square_key(int byte, unsigned code) {
  return code ? mix(GOLDEN + (uint64_t(byte) * 256 + code + 1) * GOLDEN) : 0;
}
// The depth of a node enters its table key.
constexpr uint64_t depth_key(int d) { return mix(GOLDEN + (uint64_t(64) * 256 + unsigned(d) + 1) * GOLDEN); }

struct key_tables {
  uint64_t piece[4][64];  // by kind and bit
  uint64_t depth[256];
  key_tables() {
    for (int k = 0; k < 4; ++k)
      for (int b = 0; b < 64; ++b) piece[k][b] = square_key(bb::byte_of(b), bb::CODE_OF[k]);
    for (int d = 0; d < 256; ++d) depth[d] = depth_key(d);
  }
};
const key_tables K;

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
// At most; a search uses as many as its depth needs. 2^17 entries (2 MiB) and the hints' 256 KiB
// measured fastest at depth 10 over a seeded sweep, of 2^14 to 2^20 entries: at 2^20 (16 MiB,
// and 4 MiB of hints) the tables live in the shared third-level cache and the search waits on
// memory, 30 % longer in all; below 2^16 the entries it loses cost more in repeated work.
constexpr unsigned TT_BITS = 17;
tt_entry* g_tt = nullptr;
uint32_t g_tt_mask = 0;
bool g_tt_tried = false;
uint32_t g_stamp = 0;

// Move hints for ordering, kept across iterations: position and side only, one word each: the
// key's upper 56 bits and the move's index in the lowest byte. A hint that names another
// position only orders moves differently; it never changes a value.
constexpr unsigned HINT_BITS = 15;
uint64_t* g_hint = nullptr;
uint32_t g_hint_mask = 0;
constexpr uint64_t HINT_KEY = ~uint64_t(0xFF);
unsigned g_ready_bits = 0;  // the tables' entries below 1 << this are in memory

struct searcher {
  bb::position pos{};
  uint64_t key = 0;
  int horizon = 0;  // the depth whose successors are scored statically
  int which = -1;   // the evaluation: 0, 1 or 2 for calcBOARD0 / 1 / 2, -1 for calcBOARD on `node`
  BOARD node{};     // another evaluation reads the squares here; codes other than pieces stay
  uint32_t history[2][64][64] = {};

  int score1 = 0;   // evaluate1 of `pos`, kept up to date move by move

  void make(const move& m) {
    bb::flip(pos, m);
    key ^= K.piece[m.piece][m.from] ^ K.piece[m.code][m.to];
    if (m.over != 255) key ^= K.piece[m.taken][m.over];
    score1 += bb::change(bb::EVALUATE1_WEIGHTS, m);
  }
  void unmake(const move& m) {
    bb::flip(pos, m);
    key ^= K.piece[m.piece][m.from] ^ K.piece[m.code][m.to];
    if (m.over != 255) key ^= K.piece[m.taken][m.over];
    score1 -= bb::change(bb::EVALUATE1_WEIGHTS, m);
  }

  // Another evaluation than the three: the squares of the leaf, for calcBOARD.
  int score_squares(const bb::position& p) {
    unsigned char* sq = &node.b[0][0];
    for (int i = 0; i < 64; ++i)
      if (!((p.blocked >> bb::byte_of(i)) & 1)) sq[i] = 0;
    for (int k = 0; k < 4; ++k)
      for (uint64_t m = p.piece[k]; m; m &= m - 1) {
        const int b = bb::lowest(m);
        sq[bb::byte_of(b)] = bb::CODE_OF[k];
      }
    calcBOARD(node);
    return node.s;
  }

  int stuck(int d) const {
    return d % 2 ? SGAMEEND + AI_SKILL - d : -SGAMEEND - AI_SKILL + d;
  }

  // Horizon node: the minimum (white) or maximum (black) of its successors' static scores,
  // taken on a copy, without keys. Each of the three evaluations scores a successor from the
  // node's terms and what the move changes; the default one is a sum over the pieces, so it
  // needs no list of the moves either.
  template <bool White>
  int horizon_value(int d, int alpha, int beta) {
    switch (which) {
      case 1: {
        // All successors are scored (no cut-off), so the value is the exact minimum or maximum,
        // which is within the bounds a cut-off would have returned.
        int moves = 0;
        const int change = bb::best_change<White>(pos, &moves);
        if (moves == 0) return stuck(d);
        g_fast_leaves += uint64_t(moves);
        return score1 + change;
      }
      case 0: {
        const bb::evaluate0_node e(pos);
        return scan<White>(d, alpha, beta, [&e](const bb::position& q, const move& m) { return e.successor<White>(q, m); });
      }
      case 2: {
        const bb::evaluate2_node e(pos);
        return scan<White>(d, alpha, beta, [&e](const bb::position& q, const move& m) { return e.successor<White>(q, m); });
      }
      default:
        return scan<White>(d, alpha, beta, [this](const bb::position& q, const move&) { return score_squares(q); });
    }
  }

  template <bool White, class Score>
  int scan(int d, int alpha, int beta, Score score) {
    move moves[bb::LIST_SIZE];
    const int n = bb::generate<White>(pos, moves);
    if (n == 0) return stuck(d);
    int best = White ? AI_INFINITY : -AI_INFINITY;
    for (int i = 0; i < n; ++i) {
      bb::position q = pos;
      bb::flip(q, moves[i]);
      const int v = score(q, moves[i]);
      ++g_fast_leaves;
      if (White) {
        if (v < best) best = v;
        if (best <= alpha) break;
      } else {
        if (v > best) best = v;
        if (best >= beta) break;
      }
    }
    return best;
  }

  template <bool White>
  int search(int d, int alpha, int beta) {
    if (d == horizon) return horizon_value<White>(d, alpha, beta);

    move moves[bb::LIST_SIZE];
    const int n = bb::generate<White>(pos, moves);
    if (n == 0) return stuck(d);

    const uint64_t k = key ^ K.depth[d];
    int hint = 255;
    tt_entry* e = nullptr;
    if (g_tt) {
      e = &g_tt[k & g_tt_mask];
      if (e->key == k && e->stamp == g_stamp) {
        const int v = e->value;
        if (e->bound == BOUND_EXACT) return v;
        if (e->bound == BOUND_LOWER && v >= beta) return v;
        if (e->bound == BOUND_UPPER && v <= alpha) return v;
        hint = e->best;
      }
    }
    uint64_t* h = nullptr;
    const uint64_t hk = (key ^ (White ? 0x5bd1e9955bd1e995ull : 0)) & HINT_KEY;
    if (g_hint) {
      h = &g_hint[(hk >> 8) & g_hint_mask];
      if (hint == 255 && (*h & HINT_KEY) == hk) hint = int(*h & 0xFF);
    }

    // Order: the hinted move, then by history.
    uint8_t order[MAX_MOVES];
    for (int i = 0; i < n; ++i) order[i] = uint8_t(i);
    if (n > 1) {
      uint32_t rank[MAX_MOVES];
      for (int i = 0; i < n; ++i)
        rank[i] = i == hint ? 0xFFFFFFFFu : history[White][moves[i].from][moves[i].to];
      // Stable insertion: the lists are short, and a library sort takes a buffer from the heap.
      for (int i = 1; i < n; ++i) {
        const uint8_t o = order[i];
        int j = i;
        for (; j > 0 && rank[order[j - 1]] < rank[o]; --j) order[j] = order[j - 1];
        order[j] = o;
      }
    }

    const int alpha0 = alpha, beta0 = beta;
    int best = White ? AI_INFINITY : -AI_INFINITY;
    int best_i = 255;
    for (int j = 0; j < n; ++j) {
      const move& m = moves[order[j]];
      make(m);
      const int v = search<!White>(d + 1, alpha, beta);
      unmake(m);
      if (White) {
        if (v < best || j == 0) { best = v; best_i = order[j]; }
        if (best < beta) beta = best;
      } else {
        if (v > best || j == 0) { best = v; best_i = order[j]; }
        if (best > alpha) alpha = best;
      }
      if (alpha >= beta) {
        history[White][m.from][m.to] += uint32_t((horizon - d) * (horizon - d));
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
    if (h) *h = hk | uint64_t(best_i);
    return best;
  }
};

// The tables for a search of `depth` half-moves: the part of them such a search needs, 2^(10 +
// depth) entries up to the whole. Without the tables the search is slower but still exact, and
// any size gives the same answer (an entry only saves work), so a shallow search does not pay
// for clearing them whole. calloc hands out pages the system has cleared; a part first used is
// touched in one pass (as clearing it did), which is faster than faulting it in entry by entry
// in the search's random order. An all-zero entry has stamp 0, which no search uses.
void ensure_tables(int depth) {
  if (!g_tt_tried) {
    g_tt_tried = true;
    g_tt = static_cast<tt_entry*>(std::calloc(size_t(1) << TT_BITS, sizeof(tt_entry)));
    g_hint = static_cast<uint64_t*>(std::calloc(size_t(1) << HINT_BITS, sizeof(uint64_t)));
  }
  const unsigned bits = unsigned(std::clamp(10 + depth, 12, int(TT_BITS)));
  if (bits > g_ready_bits) {
    const size_t from = g_ready_bits ? size_t(1) << g_ready_bits : 0, to = size_t(1) << bits;
    if (g_tt) std::memset(static_cast<void*>(g_tt + from), 0, (to - from) * sizeof(tt_entry));
    constexpr unsigned fewer = TT_BITS - HINT_BITS;
    if (g_hint) std::memset(static_cast<void*>(g_hint + (from >> fewer)), 0, ((to - from) >> fewer) * sizeof(uint64_t));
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
  const unsigned char* sq = &pos[0][0];
  S.pos = bb::from_squares(sq);
  S.which = bb::evaluation_index(calcBOARD);
  S.score1 = bb::evaluate1(S.pos);
  std::memcpy(S.node.b, pos, 64);
  S.key = 0;
  for (int i = 0; i < 64; ++i) S.key ^= square_key(i, sq[i]);

  move moves[bb::LIST_SIZE];
  const int n = bb::generate<false>(S.pos, moves);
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
      const int v = S.search<true>(1, best, AI_INFINITY);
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
    const int v = S.search<true>(1, V - 1, V);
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

namespace {

// Move sequences from p, `left` half-moves to go (at least 1); the last half-move is counted,
// not made.
template <bool White>
uint64_t perft_walk(bb::position& p, int left) {
  if (left == 1) return uint64_t(bb::count_moves<White>(p));
  move moves[bb::LIST_SIZE];
  const int n = bb::generate<White>(p, moves);
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    bb::flip(p, moves[i]);
    total += perft_walk<!White>(p, left - 1);
    bb::flip(p, moves[i]);
  }
  return total;
}

}  // namespace

uint64_t perft(const unsigned char pos[8][8], int depth) {
  if (depth <= 0) return 1;
  bb::position p = bb::from_squares(&pos[0][0]);
  return perft_walk<false>(p, depth);
}

uint64_t fullwidth_leaf_count(const unsigned char pos[8][8], int skill) { return perft(pos, skill + 1); }
