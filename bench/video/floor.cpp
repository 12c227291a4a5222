// The floor under a still screen: 60 times a second, presentation of a frame that did not
// change (conversion and transfer in the output mode asked for) and its hand-over to the
// display, with nothing else. Prints the share of one core this took, from the process's own
// CPU time, to set beside what the whole game costs on the same machine. With "moving", the
// floor under a screen that changes whole every frame (as the about screen's does): the frame
// presented is one of two different ones in turn, copied into the back buffer each time.
//
//   bench_floor MODE [SECONDS [moving]]
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frames.h"
#include "platform/headless/headless.h"
#include "platform/internal.h"
#include "platform/vpc.h"
#include "video/config.h"
#include "video/gengcpp.h"

namespace {
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double wall_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODE [SECONDS]\n", argv[0]);
    return 2;
  }
  const int mode = std::atoi(argv[1]);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  const bool moving = argc > 3 && std::strcmp(argv[3], "moving") == 0;
  if (mode < 1 || mode > 6 || seconds <= 0 || (argc > 3 && !moving)) {
    std::fprintf(stderr, "%s: mode 1 to 6, a positive time and optionally \"moving\"\n", argv[0]);
    return 2;
  }
  headless_install();
  vpc::reset();
  outmode = (unsigned char)mode;
  modetype = 1;
  initall();
  const std::vector<_BGR> f = vframes::gameframe(42), other = vframes::gameframe(43);
  std::memcpy(bbuffer, f.data(), 921600);
  if (mode >= 4) {
    const std::vector<_BGRA> pal = vframes::cubepalette();
    std::memcpy(palette8, pal.data(), sizeof palette8);
    std::free(nearesttab);
    nearesttab = static_cast<unsigned char*>(std::malloc(NEARESTTAB_SIZE));
    buildnearesttab(palette8, nearesttab);
  }
  vpc::Frame shown;
  unsigned long n = 0;
  auto frame = [&] {
    if (moving) std::memcpy(bbuffer, (++n & 1 ? other : f).data(), 921600);
    showbuffer(0);
    vpc::request_frame();
    vpc::detail::hand_over();
    vpc::take_frame(shown);
  };
  frame();  // the first frame is not unchanged
  const double c0 = cpu_seconds(), w0 = wall_seconds();
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long step = 1000000000L / 60;
  while (wall_seconds() - w0 < seconds) {
    frame();
    next.tv_nsec += step;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      next.tv_sec++;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  std::printf("%.1f%%\n", 100 * (cpu_seconds() - c0) / (wall_seconds() - w0));
  closeall();
  return 0;
}
