// The display's side of a frame, each form beside the others in one run: an 8-bit frame decoded
// through the DAC into the picture, and the picture drawn at its size and at twice it into a
// window's pixels (aligned to cache lines, as a window system's buffer is).
//
//   bench_display [--benchmark_repetitions=5]
// The forms (the last argument): the levels of pixels/level.h, plain (0) up to the detected one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pixels/level.h"
#include "platform/vpc.h"

namespace {

const pixels::Level kWidest = pixels::level();
void choose(int form) { pixels::set_level(pixels::Level(form)); }
const char* form_name(int form) { return pixels::level_name(pixels::Level(form)); }

vpc::Frame eight_bit_frame() {
  vpc::Frame f;
  f.width = 640;
  f.height = 480;
  f.bpp = 8;
  f.row_bytes = 640;
  f.bytes.resize(640 * 480);
  uint32_t seed = 7;
  for (uint8_t& b : f.bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) f.lut[i][c] = uint8_t(i * (c + 5) + 11);
  return f;
}

void BM_Decode8(benchmark::State& st) {
  const vpc::Frame f = eight_bit_frame();
  vpc::Picture out{640, 480, std::vector<uint32_t>(640 * 480)};
  choose(int(st.range(0)));
  for (auto _ : st) {
    vpc::decode_frame(f, {0, 0, 640, 480}, out);
    benchmark::DoNotOptimize(out.px.data());
    benchmark::ClobberMemory();
  }
  pixels::set_level(kWidest);
  st.SetLabel(form_name(int(st.range(0))));
  st.SetBytesProcessed(int64_t(st.iterations()) * 640 * 480);
}
BENCHMARK(BM_Decode8)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Draw(benchmark::State& st) {
  const int scale = int(st.range(0)), form = int(st.range(1));
  const vpc::Frame f = eight_bit_frame();
  vpc::Picture p{640, 480, std::vector<uint32_t>(640 * 480)};
  vpc::decode_frame(f, {0, 0, 640, 480}, p);
  vpc::Fit fit;
  fit.set(640, 480, 640 * scale, 480 * scale);
  const size_t n = size_t(640 * scale) * (480 * scale);
  std::unique_ptr<uint32_t[], void (*)(void*)> window(static_cast<uint32_t*>(std::aligned_alloc(64, n * 4)), std::free);
  choose(form);
  for (auto _ : st) {
    fit.draw(p, {0, 0, 640, 480}, window.get(), size_t(640 * scale));
    benchmark::DoNotOptimize(window.get());
    benchmark::ClobberMemory();
  }
  pixels::set_level(kWidest);
  st.SetLabel(std::string("x") + std::to_string(scale) + ", " + form_name(form));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n) * 4);
}
BENCHMARK(BM_Draw)->ArgsProduct({{1, 2}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
