// Time of the computer's reply at depth 10 on the search benchmark's positions, for each of the
// three evaluation functions: the same program runs natively and in the browser (a web build of
// it is served as bench.html), so the two can be compared on one machine.
//
// usage: reply_bench [--depth N] [--repeat N] DIR   (DIR holds the positions' .csg files)
// Prints one line per reply: "reply POSITION TYPE MS" (the median of the repetitions), and a
// check line with the moves chosen, which must be the same everywhere.
#include <algorithm>
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/checkAI.h"

int main(int argc, char** argv) {
  int depth = 10, repeat = 3;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--depth") && i + 1 < argc) depth = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else dir = argv[i];
  }
  if (!dir || depth < 1 || depth > 10 || repeat < 1) {
    std::fprintf(stderr, "usage: reply_bench [--depth N] [--repeat N] DIR\n");
    return 2;
  }
  uint64_t check = 0;
  for (const char* name : {"opening", "middle_kings_a", "middle_kings_b", "king_endgame"}) {
    unsigned char b[8][8];
    const std::string path = std::string(dir) + "/" + name + ".csg";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(b, 1, 64, f) != 64) {
      std::fprintf(stderr, "reply_bench: cannot read %s\n", path.c_str());
      return 2;
    }
    std::fclose(f);
    for (int type = 0; type < 3; ++type) {
      AI_SKILL = depth;
      calcBOARD = calcboard_of_type(type);
      std::vector<double> ms;
      for (int r = 0; r < repeat; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const ai_choice c = choose_move(b, false);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (r == 0)
          for (int i = 0; i < 64; ++i) check = check * 31 + (&c.after[0][0])[i] + unsigned(c.chosen);
      }
      std::sort(ms.begin(), ms.end());
      std::printf("reply %s %d %.3f\n", name, type, ms[ms.size() / 2]);
      std::fflush(stdout);
    }
  }
  std::printf("check %016" PRIx64 "\n", check);
  std::printf("done\n");
  return 0;
}
