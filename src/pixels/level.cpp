// Detecting the pixel kernels' level once, and the one switch that lowers it.
#include "pixels/level.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pixels/simd.h"

namespace pixels {
namespace {

const char* const kNames[] = {"plain", "sse", "avx2"};

Level detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("ssse3")) return Level::plain;
  return __builtin_cpu_supports("avx2") ? Level::avx2 : Level::sse;
#elif defined(PIXELS_SSE)
  return Level::sse;
#else
  return Level::plain;
#endif
}

// -1 until the first call decides; an atomic, for the display thread reads it too.
std::atomic<int> current{-1};

Level first() {
  Level l = detected();
  if (const char* env = std::getenv("PIXELS_LEVEL"); env && *env) {
    Level want;
    if (parse_level(env, &want)) {
      if (want < l) l = want;
    } else {
      std::fprintf(stderr, "PIXELS_LEVEL=%s is no level (plain, sse, avx2): ignored\n", env);
    }
  }
  int expected = -1;
  current.compare_exchange_strong(expected, int(l));
  return Level(current.load());
}

}  // namespace

Level detected() {
  static const Level d = detect();
  return d;
}

Level level() {
  const int v = current.load(std::memory_order_relaxed);
  return v >= 0 ? Level(v) : first();
}

Level set_level(Level want) {
  const Level l = want < detected() ? want : detected();
  current.store(int(l));
  return l;
}

const char* level_name(Level l) { return kNames[int(l)]; }

bool parse_level(const char* name, Level* out) {
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(name, kNames[i]) == 0) {
      *out = Level(i);
      return true;
    }
  return false;
}

}  // namespace pixels
