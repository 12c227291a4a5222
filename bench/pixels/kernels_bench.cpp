// Each family of pixel kernels over one whole frame's work, at each level the processor has, so
// that every vector form is timed beside the form below it in one run.
//
//   bench_pixels [--benchmark_repetitions=5] [--benchmark_filter=Fire]
// The last argument of each benchmark is the level (0 plain, 1 sse, 2 avx2); a level the
// processor lacks is skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pixels/pixels.h"
#include "platform/vpc.h"

namespace {

using pixels::bgr;
using pixels::bgra;
constexpr int W = 640, H = 480;

uint32_t next(uint32_t& s) { return (s = s * 1103515245u + 12345u) >> 8; }

// A frame of smooth gradients with noise, as the game's pictures are rather than random bytes.
const std::vector<bgr>& frame() {
  static const std::vector<bgr> f = [] {
    std::vector<bgr> v(W * H);
    uint32_t s = 1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        v[y * W + x] = {uint8_t(x / 3 + next(s) % 9), uint8_t(y / 2 + next(s) % 9), uint8_t((x + y) / 5 + next(s) % 9)};
    return v;
  }();
  return f;
}
// A 6 x 7 x 6 colour cube with its nearest-colour table.
const std::vector<bgra>& palette() {
  static const std::vector<bgra> p = [] {
    std::vector<bgra> v(256, bgra{0, 0, 0, 0});
    for (int i = 0; i < 252; i++) v[i] = {uint8_t(i % 6 * 51), uint8_t(i / 6 % 7 * 42), uint8_t(i / 42 * 51), 0};
    return v;
  }();
  return p;
}
const std::vector<uint8_t>& table() {
  static const std::vector<uint8_t> t = [] {
    std::vector<uint8_t> v(64 * 64 * 32);
    pixels::nearest_table(palette().data(), v.data());
    return v;
  }();
  return t;
}

// Runs the loop at the benchmark's level; false (and skipped) where the processor lacks it.
bool at(benchmark::State& st, int arg = 0) {
  const auto want = pixels::Level(st.range(arg));
  if (want > pixels::detected()) {
    st.SkipWithError("the processor lacks this level");
    return false;
  }
  pixels::set_level(want);
  st.SetLabel(pixels::level_name(want));
  return true;
}

template <class F>
void loop(benchmark::State& st, F&& f) {
  for (auto _ : st) {
    f();
    benchmark::ClobberMemory();
  }
}

void BM_To32(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<bgra> out(W * H);
  loop(st, [&] { pixels::to32(frame().data(), out.data(), W * H); });
}
void BM_To16(benchmark::State& st) {
  if (!at(st)) return;
  static const uint8_t m[2][2] = {{3, 1}, {0, 2}};
  std::vector<unsigned short> out(W * H);
  loop(st, [&] { pixels::to16(frame().data(), out.data(), m); });
}
void BM_Dither(benchmark::State& st) {
  if (!at(st)) return;
  static const uint8_t m[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};
  std::vector<uint8_t> out(W * H);
  loop(st, [&] { pixels::dither(frame().data(), out.data(), table().data(), m); });
}
void BM_Reduce(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<uint8_t> out(320 * 200);
  loop(st, [&] { pixels::reduce(frame().data(), out.data(), table().data()); });
}
void BM_Diffuse(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<bgr> work(W * H);
  std::vector<uint8_t> out(W * H);
  loop(st, [&] { pixels::diffuse(frame().data(), work.data(), out.data(), table().data(), palette().data()); });
}
// The same when only the indices are wanted (the working frame may be left as it likes).
void BM_DiffuseIndices(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<bgr> work(W * H);
  std::vector<uint8_t> out(W * H);
  loop(st, [&] { pixels::diffuse_indices(frame().data(), work.data(), out.data(), table().data(), palette().data()); });
}
void BM_NearestTable(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<uint8_t> out(64 * 64 * 32);
  loop(st, [&] { pixels::nearest_table(palette().data(), out.data()); });
}
BENCHMARK(BM_To32)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_To16)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dither)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reduce)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Diffuse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiffuseIndices)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestTable)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A whole frame of video memory at bpp bits decoded, the DAC's colours for 8 bits.
void BM_Decode(benchmark::State& st) {
  if (!at(st, 1)) return;
  const int bpp = int(st.range(0)), bytes = bpp == 32 ? 4 : bpp == 24 ? 3 : bpp >= 15 ? 2 : 1;
  std::vector<uint8_t> src(size_t(W) * H * bytes);
  std::vector<uint32_t> out(size_t(W) * H);
  uint32_t s = 3;
  for (uint8_t& b : src) b = uint8_t(next(s));
  uint8_t dac[256][3];
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) dac[i][c] = uint8_t(i * (c + 5) + 11);
  uint32_t words[256];
  loop(st, [&] {
    if (bpp == 8) pixels::dac_words(dac, words);  // as the scan-out does once a frame
    for (int y = 0; y < H; y++) pixels::decode_row(&src[size_t(y) * W * bytes], bpp, W, words, &out[size_t(y) * W]);
  });
  st.SetLabel(std::to_string(bpp) + " bits, " + pixels::level_name(pixels::level()));
}
BENCHMARK(BM_Decode)->ArgsProduct({{32, 24, 16, 8}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The hand-over's copy of a 32-bit frame of which every row changed in a few places: two frames
// taken in turn.
void BM_CopyNoting(benchmark::State& st) {
  if (!at(st)) return;
  const size_t row = W * 4;
  std::vector<uint8_t> a(row * H), b, to(row * H);
  uint32_t s = 5;
  for (uint8_t& v : a) v = uint8_t(next(s));
  b = a;
  for (int y = 0; y < H; y++)
    for (int k = 0; k < 8; k++) b[y * row + next(s) % row] ^= 0x5A;
  uint64_t d[41];
  bool odd = false;
  loop(st, [&] {
    const uint8_t* from = (odd = !odd) ? b.data() : a.data();
    for (int y = 0; y < H; y++) pixels::copy_noting(from + y * row, &to[y * row], row, d, 41);
    benchmark::DoNotOptimize(d);
  });
}
BENCHMARK(BM_CopyNoting)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A 640 x 480 picture (or mode 13h's 320 x 200) fitted whole into a window of the given size.
void BM_Fit(benchmark::State& st) {
  if (!at(st, 4)) return;
  const int sw = int(st.range(0)), sh = int(st.range(1)), tw = int(st.range(2)), th = int(st.range(3));
  vpc::Picture p{sw, sh, std::vector<uint32_t>(size_t(sw) * sh)};
  uint32_t s = 9;
  for (uint32_t& v : p.px) {
    const uint32_t r = next(s) & 255, g = next(s) & 255, b = next(s) & 255;
    v = r << 16 | g << 8 | b;
  }
  vpc::Fit fit;
  fit.set(sw, sh, tw, th);
  const size_t n = size_t(tw) * th;
  std::unique_ptr<uint32_t[], void (*)(void*)> window(static_cast<uint32_t*>(std::aligned_alloc(64, n * 4)), std::free);
  loop(st, [&] { fit.draw(p, {0, 0, sw, sh}, window.get(), size_t(tw)); });
  st.SetLabel(std::to_string(sw) + "x" + std::to_string(sh) + " to " + std::to_string(tw) + "x" + std::to_string(th) +
              ", " + pixels::level_name(pixels::level()));
}
BENCHMARK(BM_Fit)
    ->ArgsProduct({{640}, {480}, {640}, {480}, {0, 1, 2}})
    ->ArgsProduct({{640}, {480}, {1280}, {960}, {0, 1, 2}})
    ->ArgsProduct({{320}, {200}, {1280}, {960}, {0, 1, 2}})
    ->ArgsProduct({{640}, {480}, {1440}, {1080}, {0, 1, 2}})
    ->ArgsProduct({{640}, {480}, {800}, {600}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The about screen's frame as a window draws it: the fire's rows and the clouds' marked whole,
// falling sparks in strips, about 45 % of the blocks; fitted into a window of the given size.
void BM_FitMarked(benchmark::State& st) {
  if (!at(st, 2)) return;
  const int tw = int(st.range(0)), th = int(st.range(1));
  vpc::Picture p{640, 480, std::vector<uint32_t>(640 * 480)};
  uint32_t s = 5;
  for (uint32_t& v : p.px) {
    const uint32_t r = next(s) & 255, g = next(s) & 255, b = next(s) & 255;
    v = r << 16 | g << 8 | b;
  }
  vpc::ChangeMap m;
  m.rows.assign(480, 0);
  for (int y = 380; y < 480; ++y) m.rows[size_t(y)] = (uint64_t(1) << 40) - 1;
  for (int y = 30; y < 150; ++y) m.rows[size_t(y)] |= ((uint64_t(1) << 30) - 1) << 5;
  for (int k = 0; k < 8; ++k)
    for (int y = 160 + 25 * k; y < 220 + 25 * k; ++y) m.rows[size_t(y)] |= uint64_t(3) << (4 * k + 3);
  m.box = {0, 30, 640, 480};
  vpc::Fit fit;
  fit.set(640, 480, tw, th);
  const size_t n = size_t(tw) * th;
  std::unique_ptr<uint32_t[], void (*)(void*)> window(static_cast<uint32_t*>(std::aligned_alloc(64, n * 4)), std::free);
  fit.draw(p, {0, 0, 640, 480}, window.get(), size_t(tw));
  loop(st, [&] { fit.draw_marked(p, m, window.get(), size_t(tw)); });
  st.SetLabel(std::to_string(tw) + "x" + std::to_string(th) + ", " + pixels::level_name(pixels::level()));
}
BENCHMARK(BM_FitMarked)
    ->ArgsProduct({{1280}, {960}, {0, 1, 2}})
    ->ArgsProduct({{1440}, {1080}, {0, 1, 2}})
    ->ArgsProduct({{2880}, {2160}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

void BM_Fire(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<uint16_t> field(640 * 500);
  uint32_t s = 13;
  for (uint16_t& c : field) c = uint16_t(next(s) % 4096);
  std::vector<uint32_t> pal(4096);
  for (int i = 0; i < 4096; i++) pal[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  std::vector<uint8_t> screen(W * H * 3);
  loop(st, [&] {
    pixels::fire(field.data(), screen.data(), pal.data());
    field[320 * 640 + 320] = 4095;  // a little heat, as the sparks bring
  });
}
BENCHMARK(BM_Fire)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The picture's 127 rows lit, with terms of the kinds a picture gives (a few black pixels).
void BM_Picture(benchmark::State& st) {
  if (!at(st, 1)) return;
  const bool flash = st.range(0) != 0;
  const int n = 127 * 256;
  std::vector<int16_t> fy(n), fx(n);
  std::vector<uint8_t> h(n), col(3 * n), lt(512 * 512 + 3), screen(W * H * 3);
  uint32_t s = 17;
  for (int k = 0; k < n; k++) {
    fy[k] = next(s) % 16 == 0 ? 0x4000 : int16_t(250 + next(s) % 24);
    fx[k] = int16_t(245 + next(s) % 20);
    h[k] = uint8_t(next(s));
  }
  for (uint8_t& v : col) v = uint8_t(next(s));
  for (uint8_t& v : lt) v = uint8_t(next(s));
  loop(st, [&] {
    for (int i = 1; i < 128; i++) {
      const int k = (i - 1) * 256;
      pixels::picture_row(&screen[((176 + i) * W + 192) * 3], &col[3 * k], &fy[k], &fx[k], &h[k], flash ? 0 : i - 60,
                          flash ? -20 : -100, flash, lt.data());
    }
  });
  st.SetLabel(std::string(flash ? "flash, " : "meteor, ") + pixels::level_name(pixels::level()));
}
BENCHMARK(BM_Picture)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The two cloud layers' 288 rows, clear sky in part of each row.
void BM_Clouds(benchmark::State& st) {
  if (!at(st)) return;
  std::vector<uint8_t> g(288 * 640), blend(256 * 256), screen(W * H * 3);
  uint32_t s = 19;
  for (size_t i = 0; i < g.size(); i++) g[i] = (i % 640) < 200 ? 0 : uint8_t(next(s) % 64);
  for (int a = 0; a < 256; a++)
    for (int v = 0; v < 256; v++) {
      const int w = a * 4 < 255 ? a * 4 : 255;
      blend[a * 256 + v] = a ? uint8_t((a * w + v * (255 - w)) >> 8) : uint8_t(v);
    }
  loop(st, [&] {
    for (int r = 0; r < 288; r++) pixels::cloud_row(&screen[(r % 160) * W * 3], &g[r * 640], blend.data());
  });
}
BENCHMARK(BM_Clouds)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
