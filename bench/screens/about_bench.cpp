// The about screen's frame work (fire, palette map, meteors, moon, picture, bolts, clouds; no
// presentation) on one core: the literal per-cell form beside the fast one. Before timing, both
// run 100 frames from one rand() sequence and must agree byte for byte (exit status 1 if not).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screens/about.h"

namespace {

int64_t g_ticks;
// About seven readings a frame at 1200 ticks each: the flash timer runs through its phases.
int64_t benchclock() { return g_ticks += 1200; }

void makestate(about_state& st, unsigned seed) {
  std::srand(seed);
  g_ticks = 0;
  if (!about_init(st)) std::abort();
  for (int i = 0; i < 256 * 128; i++) {
    st.bmp[i].r = (unsigned char)std::rand();
    st.bmp[i].g = (unsigned char)std::rand();
    st.bmp[i].b = (unsigned char)std::rand();
  }
  st.cloud1 = (unsigned char*)std::malloc(1024 * 128);
  st.cloud2 = (unsigned char*)std::malloc(1024 * 160);
  for (int i = 0; i < 1024 * 128; i++) st.cloud1[i] = (unsigned char)(std::rand() & 255);
  for (int i = 0; i < 1024 * 160; i++) st.cloud2[i] = (unsigned char)(std::rand() & 255);
  st.l1w = 60, st.l1h = 300, st.l2w = 80, st.l2h = 250;
  st.light1 = (unsigned char*)std::calloc(st.l1w * st.l1h, 1);
  st.light2 = (unsigned char*)std::calloc(st.l2w * st.l2h, 1);
  for (int i = 0; i < st.l1h; i++) st.light1[i * st.l1w + i % st.l1w] = 255;
  for (int i = 0; i < st.l2h; i++) st.light2[i * st.l2w + (i / 3) % st.l2w] = 255;
  about_prepare(st);
  about_start(st, 0);
  // Meteors over the picture, so the lighting work is part of the frame.
  for (int p = 0; p < 4; p++) st.px[p] = 200.0f + 60 * p, st.py[p] = 150.0f + 40 * p;
}

bool agree() {
  about_state a, b;
  makestate(a, 11);
  makestate(b, 11);
  std::vector<_BGR> sa(640 * 480), sb(640 * 480);
  bool same = true;
  for (int f = 0; f < 100 && same; f++) {
    unsigned seed = (unsigned)std::rand();
    int64_t start = g_ticks;
    std::srand(seed);
    about_frame(a, sa.data(), benchclock, true);
    g_ticks = start;
    std::srand(seed);
    about_frame(b, sb.data(), benchclock, false);
    same = std::memcmp(sa.data(), sb.data(), sa.size() * sizeof(_BGR)) == 0 &&
           std::memcmp(a.buf, b.buf, 640 * 500 * sizeof(uint16_t)) == 0;
  }
  about_free(a);
  about_free(b);
  return same;
}

void frames(benchmark::State& state, bool literal) {
  // The fast frame is only worth timing when it gives the literal frame's bytes.
  static const bool same = agree();
  if (!same) {
    std::fprintf(stderr, "bench_screens: the fast about frame differs from the literal one\n");
    std::exit(1);
  }
  about_state st;
  makestate(st, 5);
  std::vector<_BGR> screen(640 * 480);
  for (auto _ : state) {
    about_frame(st, screen.data(), benchclock, literal);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  about_free(st);
}

// The fire step with its palette map alone, the largest part of a frame.
void fire(benchmark::State& state, bool literal) {
  about_state st;
  makestate(st, 5);
  std::vector<_BGR> screen(640 * 480);
  for (int i = 0; i < 4096; i++) {
    const _BGR& c = st.palet[i];
    st.palet32[i] = (uint32_t)c.b | (uint32_t)c.g << 8 | (uint32_t)c.r << 16;
  }
  for (int i = 0; i < 640 * 500; i++) st.buf[i] = (uint16_t)(std::rand() & 4095);
  for (auto _ : state) {
    if (literal)
      about_fire_literal(st.buf, st.map, screen.data(), st.palet);
    else
      about_fire_fast(st.buf, screen.data(), st.palet32);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  about_free(st);
}

// Whole fast frames as the game runs them: the fire in its steady state (after 300 frames), and
// between frames 8 MB of other memory touched, as the presentation does, so the frame's own
// fields and tables come from the outer caches.
void coldframes(benchmark::State& state) {
  about_state st;
  makestate(st, 5);
  std::vector<_BGR> screen(640 * 480);
  for (int f = 0; f < 300; f++) about_frame(st, screen.data(), benchclock, false);
  std::vector<unsigned char> other(8 << 20);
  unsigned char k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(other.data(), ++k, other.size());
    benchmark::DoNotOptimize(other.data());
    state.ResumeTiming();
    about_frame(st, screen.data(), benchclock, false);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  about_free(st);
}

// The picture alone, lit by one meteor near its centre.
void picture(benchmark::State& state) {
  about_state st;
  makestate(st, 5);
  std::vector<_BGR> screen(640 * 480);
  for (int p = 0; p < 10; p++) st.px[p] = -100, st.py[p] = -100;
  st.px[0] = 300, st.py[0] = 230;
  st.lht = 0;
  for (auto _ : state) {
    about_draw_picture_fast(st, screen.data());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  about_free(st);
}

void BM_AboutFireLiteral(benchmark::State& state) { fire(state, true); }
void BM_AboutFireFast(benchmark::State& state) { fire(state, false); }
BENCHMARK(BM_AboutFireLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AboutFireFast)->Unit(benchmark::kMillisecond);

void BM_AboutFrameLiteral(benchmark::State& state) { frames(state, true); }
void BM_AboutFrameFast(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_AboutFrameLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AboutFrameFast)->Unit(benchmark::kMillisecond);

void BM_AboutFrameFastCold(benchmark::State& state) { coldframes(state); }
void BM_AboutPictureOneMeteor(benchmark::State& state) { picture(state); }
BENCHMARK(BM_AboutFrameFastCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AboutPictureOneMeteor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
