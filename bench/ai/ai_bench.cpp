// Speed of the computer's search on fixed positions: leaf evaluations per second of the
// full-width search, and the time to move at depths 6, 8 and 10 for the game's search and for
// the full-width one (skipped where it would take minutes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai/checkAI.h"
#include "ai/fastsearch.h"

namespace {

struct position {
  std::string name;
  unsigned char b[8][8];
};

// Saved-game files: 64 bytes, byte 8x + y is square (x, y), black to move.
std::vector<position> load_positions() {
  std::vector<position> out;
  for (const char* name : {"opening", "middle_kings_a", "middle_kings_b", "king_endgame"}) {
    position p;
    p.name = name;
    std::string path = std::string(CHECKERS_POSITIONS_DIR) + "/" + name + ".csg";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(p.b, 1, 64, f) != 64) {
      std::fprintf(stderr, "ai_bench: cannot read %s\n", path.c_str());
      std::exit(2);
    }
    std::fclose(f);
    out.push_back(p);
  }
  return out;
}

const char* const TYPE_NAMES[3] = {"calcBOARD1", "calcBOARD2", "calcBOARD0"};

void time_to_move(benchmark::State& state, const position& p, int depth, int type, bool full) {
  AI_SKILL = depth;
  calcBOARD = calcboard_of_type(type);
  uint64_t leaves = 0;
  for (auto _ : state) {
    uint64_t before = full ? g_fullwidth_leaves : g_fast_leaves;
    ai_choice r = choose_move(p.b, full);
    benchmark::DoNotOptimize(r);
    leaves += (full ? g_fullwidth_leaves : g_fast_leaves) - before;
  }
  state.counters["leaves"] = benchmark::Counter(double(leaves), benchmark::Counter::kAvgIterations);
  state.counters["leaves/s"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}

// Above this many leaves the full-width search takes minutes; it is left out.
constexpr double FULL_WIDTH_LIMIT = 4e8;

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<position> positions = load_positions();
  for (const position& p : positions) {
    // Leaves of the full-width tree, counted at 6 and 8 and extrapolated to 10.
    const double l6 = double(fullwidth_leaf_count(p.b, 6));
    const double l8 = double(fullwidth_leaf_count(p.b, 8));
    const double leaves[3] = {l6, l8, l6 > 0 ? l8 * (l8 / l6) : 0};
    for (int type = 0; type < 3; ++type) {
      for (int i = 0; i < 3; ++i) {
        const int depth = 6 + 2 * i;
        std::string name = "fast/" + p.name + "/" + TYPE_NAMES[type] + "/depth:" + std::to_string(depth);
        benchmark::RegisterBenchmark(name.c_str(), [&p, depth, type](benchmark::State& s) {
          time_to_move(s, p, depth, type, false);
        })->Unit(benchmark::kMillisecond);
      }
    }
    for (int i = 0; i < 3; ++i) {
      const int depth = 6 + 2 * i;
      std::string name = "full_width/" + p.name + "/calcBOARD1/depth:" + std::to_string(depth);
      if (leaves[i] > FULL_WIDTH_LIMIT) {
        std::fprintf(stderr, "skipped %s: about %.3g leaves\n", name.c_str(), leaves[i]);
        continue;
      }
      benchmark::RegisterBenchmark(name.c_str(), [&p, depth](benchmark::State& s) {
        time_to_move(s, p, depth, 0, true);
      })->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
