// The game's search over a seeded sweep of reachable positions: one line per search with the
// answer (legal moves, value, index of the move played, forecast) and the time it took, so that
// two builds can be compared answer for answer and time against time (bench/ai/sweep_compare.sh).
//
// usage: search_sweep [--count N] [--seed S] [--depths A-B] [--types T,T..] [--part I/K]
// Positions: N random games from the start (white first) stopped after an odd number of
// half-moves, so black is to move; a game whose side to move is stuck is played again.
// Each line: "POS DEPTH TYPE MOVES VALUE CHOSEN FORECAST MS LEAVES" (value and forecast - when
// none; LEAVES the leaf evaluations the search made).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ai/checkAI.h"
#include "ai/fastsearch.h"
#include "rules/board.h"

namespace {

struct position {
  unsigned char b[8][8];
};

std::vector<position> sweep_positions(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<position> out;
  while (int(out.size()) < count) {
    BOARD node{};
    set_start_position(node.b);
    const int half = 1 + 2 * int(rng() % 40);
    bool alive = true;
    for (int h = 0; h < half && alive; ++h) {
      if (h % 2 == 0) buildboardW(node); else buildboardB(node);
      if (node.n == 0) {
        alive = false;
        break;
      }
      BOARD* c = node.c;
      std::memcpy(node.b, c[rng() % node.n].b, sizeof node.b);
      std::free(c);
      node.n = 0;
    }
    if (!alive) continue;
    position p;
    std::memcpy(p.b, node.b, sizeof p.b);
    out.push_back(p);
  }
  return out;
}

int usage() {
  std::fprintf(stderr, "usage: search_sweep [--count N] [--seed S] [--depths A-B] [--types T,T..] [--part I/K]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 3000, lo = 1, hi = 10, part = 0, parts = 1;
  unsigned seed = 1;
  std::vector<int> types = {0};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return usage();
    ++i;
    if (a == "--count") count = std::atoi(v);
    else if (a == "--seed") seed = unsigned(std::strtoul(v, nullptr, 10));
    else if (a == "--depths") {
      if (std::sscanf(v, "%d-%d", &lo, &hi) != 2) lo = hi = std::atoi(v);
    } else if (a == "--types") {
      types.clear();
      for (const char* t = v; *t; ++t)
        if (*t >= '0' && *t <= '2') types.push_back(*t - '0');
    } else if (a == "--part") {
      if (std::sscanf(v, "%d/%d", &part, &parts) != 2) return usage();
    } else {
      return usage();
    }
  }
  if (count < 1 || lo < 1 || hi > 10 || lo > hi || types.empty() || parts < 1 || part < 0 || part >= parts)
    return usage();

  const std::vector<position> all = sweep_positions(count, seed);
  for (int i = part; i < count; i += parts) {
    for (int depth = lo; depth <= hi; ++depth)
      for (int type : types) {
        AI_SKILL = depth;
        calcBOARD = calcboard_of_type(type);
        const uint64_t leaves = g_fast_leaves;
        const auto t0 = std::chrono::steady_clock::now();
        const ai_choice r = choose_move(all[i].b, false);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!r.ok) {
          std::fprintf(stderr, "search_sweep: out of memory at position %d\n", i);
          return 1;
        }
        std::printf("%d %d %d %d %s %d %s %.4f %llu\n", i, depth, type, r.moves,
                    r.searched ? std::to_string(r.value).c_str() : "-", r.chosen,
                    r.forecast ? std::to_string(r.signal).c_str() : "-", ms,
                    static_cast<unsigned long long>(g_fast_leaves - leaves));
      }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
