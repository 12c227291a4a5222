// Presentation per frame (conversion and transfer) in each output mode against a plain
// 921600-byte copy, and the nearest-colour table build, each beside its reference form.
//
//   bench_video --benchmark_filter=. [--benchmark_repetitions=5]
// Compare each mode's time with BM_Copy from the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frames.h"
#include "platform/headless/headless.h"
#include "platform/dosmem.h"
#include "platform/vpc.h"
#include "video/config.h"
#include "video/gengcpp.h"
#include "literal.h"

namespace {

const std::vector<_BGR>& frame() {
  static const std::vector<_BGR> f = vframes::gameframe(42);
  return f;
}
const std::vector<_BGRA>& palette() {
  static const std::vector<_BGRA> p = vframes::cubepalette();
  return p;
}

void BM_Copy(benchmark::State& st) {
  std::vector<unsigned char> dst(921600);
  const void* src = frame().data();
  for (auto _ : st) {
    std::memcpy(dst.data(), src, 921600);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy);

void BM_NearestTable(benchmark::State& st) {
  const bool literal = st.range(0) != 0;
  const std::vector<_BGRA> pal = st.range(1) ? vframes::randompalette(7) : palette();
  std::vector<unsigned char> tab(NEARESTTAB_SIZE);
  for (auto _ : st) {
    if (literal)
      buildnearesttab_literal(pal.data(), tab.data());
    else
      buildnearesttab(pal.data(), tab.data());
    benchmark::DoNotOptimize(tab.data());
  }
  st.SetLabel(std::string(literal ? "literal" : "fast") + (st.range(1) ? ", random palette" : ", cube palette"));
}
BENCHMARK(BM_NearestTable)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Sets up the virtual PC in output mode `mode` (banked or linear) as initall does.
void setup(int mode, bool linear) {
  static bool installed = false;
  if (!installed) {
    headless_install();
    installed = true;
  }
  if (bbuffer) closeall();
  vpc::reset();
  outmode = (unsigned char)mode;
  modetype = linear ? 1 : 0;
  initall();
  std::memcpy(bbuffer, frame().data(), 921600);
  if (mode >= 4) {
    std::memcpy(palette8, palette().data(), sizeof palette8);
    std::free(nearesttab);
    nearesttab = static_cast<unsigned char*>(std::malloc(NEARESTTAB_SIZE));
    buildnearesttab(palette8, nearesttab);
  }
}

// The reference form of showbuffer(0): literal conversion, then the same transfer.
void showliteral() {
  switch (outmode) {
    case 1: convert24to32_literal(bbuffer, vbuffer32, 307200); BLITit(vbuffer32); break;
    case 2: BLITit(bbuffer); break;
    case 3: convert24to16_literal(bbuffer, vbuffer16); BLITit(vbuffer16); break;
    case 4: convertdiffuse_literal(bbuffer, bbuffer2, vbuffer8, nearesttab, palette8); BLITit(vbuffer8); break;
    case 5: convertdither_literal(bbuffer, vbuffer8, nearesttab); BLITit(vbuffer8); break;
    case 6: {
      convertreduce_literal(bbuffer, vbuffer8, nearesttab);
      dosmemput(vbuffer8, 64000, 0xA0000);
      break;
    }
  }
}

void BM_Present(benchmark::State& st) {
  const int mode = (int)st.range(0);
  const bool linear = st.range(1) != 0, literal = st.range(2) != 0;
  setup(mode, linear);
  for (auto _ : st) {
    if (literal)
      showliteral();
    else
      showbuffer(0);
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::string("mode ") + std::to_string(mode) + (linear ? " linear" : " banked") +
              (literal ? " literal" : " fast"));
}
BENCHMARK(BM_Present)
    ->ArgsProduct({{1, 2, 3, 4, 5}, {0, 1}, {0, 1}})
    ->Args({6, 0, 0})
    ->Args({6, 0, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
