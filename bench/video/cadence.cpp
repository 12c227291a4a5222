// Mode 4's error diffusion at the game's own cadence against a tight loop. Between frames at
// 60 Hz the processor drops into a lower power state and the tables go cold, so one diffusion
// then costs much more than the same call repeated at once; this prints both, and the cost
// after a short spin that wakes the processor first, so a change can be judged in each.
//
//   bench_cadence [RUNS]
// Each line: how the runs were spaced, then the fastest, the median and the mean run in
// microseconds, for the whole diffusion (working frame kept) and for the indices alone.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frames.h"
#include "video/gengcpp.h"

namespace {
double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void spin(double seconds) {
  const double end = now() + seconds;
  while (now() < end) {
  }
}

void pause(double seconds) {
  timespec t{};
  t.tv_nsec = (long)(seconds * 1e9);
  nanosleep(&t, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  if (runs < 1) {
    std::fprintf(stderr, "usage: %s [RUNS]\n", argv[0]);
    return 2;
  }
  const std::vector<_BGRA> pal = vframes::cubepalette();
  std::vector<unsigned char> tab(NEARESTTAB_SIZE), out(640 * 480);
  buildnearesttab(pal.data(), tab.data());
  // Two frames in turn, as a screen that changes whole every frame presents them.
  const std::vector<_BGR> frames[2] = {vframes::gameframe(42), vframes::gameframe(43)};
  std::vector<_BGR> work(640 * 480);
  struct Spacing {
    const char* name;
    double sleep, spin;
  };
  const Spacing spacings[] = {{"tight loop", 0, 0}, {"after 16 ms asleep", 0.016, 0},
                              {"after 16 ms asleep and 3 ms spinning", 0.016, 0.003}};
  std::printf("%-38s %22s %22s\n", "runs", "whole: min median mean", "indices: min median mean");
  for (const Spacing& s : spacings) {
    double least[2], median[2], mean[2];
    for (int form = 0; form < 2; form++) {
      std::vector<double> t(runs);
      for (int i = 0; i < runs; i++) {
        if (s.sleep > 0) pause(s.sleep);
        if (s.spin > 0) spin(s.spin);
        const double t0 = now();
        (form == 0 ? convertdiffuse : convertdiffuse_indices)(frames[i & 1].data(), work.data(), out.data(),
                                                              tab.data(), pal.data());
        t[i] = now() - t0;
      }
      double sum = 0;
      for (double v : t) sum += v;
      mean[form] = 1e6 * sum / runs;
      least[form] = 1e6 * *std::min_element(t.begin(), t.end());
      std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
      median[form] = 1e6 * t[runs / 2];
    }
    std::printf("%-38s %6.0f %7.0f %7.0f %8.0f %7.0f %7.0f\n", s.name, least[0], median[0], mean[0],
                least[1], median[1], mean[1]);
  }
  return 0;
}
