// Fitting a scanned-out picture to a window: whole factors crisp, the rest a one-pixel blend.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/simd.h"
#include "platform/vpc.h"

namespace vpc {

// Per target pixel j, the position it samples in the source: with k the whole factor, each
// source pixel covers t / n target pixels; those inside it by more than half a target pixel
// show it alone, the ones on a border blend the two neighbours by how far they lie across.
std::vector<Fit::Tap> Fit::axis(int n, int t) {
  std::vector<Tap> taps(size_t(std::max(t, 0)));
  if (n <= 0) return taps;
  const int k = std::max(1, t / n);
  const double range = 0.5 - 0.5 / k;
  for (int j = 0; j < t; ++j) {
    const double u = (j + 0.5) * n / t;  // in source pixels
    const double i = std::floor(u), centre = u - i - 0.5;
    const double f = (centre - std::clamp(centre, -range, range)) * k + 0.5;
    const double pos = i + f - 0.5;  // between the centres of source pixels a and a + 1
    int a = int(std::floor(pos));
    int w = int(std::lround((pos - a) * 256));
    if (w >= 256) {
      ++a;
      w = 0;
    }
    if (a < 0) {
      a = 0;
      w = 0;
    }
    if (a >= n - 1) {
      a = n - 1;
      w = 0;
    }
    taps[size_t(j)] = {a, w ? a + 1 : a, w};
  }
  return taps;
}

void Fit::set(int sw, int sh, int tw, int th) {
  if (sw == sw_ && sh == sh_ && tw == target_width() && th == target_height()) return;
  sw_ = sw;
  sh_ = sh;
  xs_ = axis(sw, tw);
  ys_ = axis(sh, th);
  // A whole factor k makes target column j source column j / k alone.
  whole_ = sw > 0 && tw % sw == 0 ? tw / sw : 0;
  for (int j = 0; j < tw && whole_; ++j) {
    const Tap& t = xs_[size_t(j)];
    if (t.w || t.a != j / whole_) whole_ = 0;
  }
  whole_y_ = sh > 0 && th % sh == 0 ? th / sh : 0;
  for (int j = 0; j < th && whole_y_; ++j) {
    const Tap& t = ys_[size_t(j)];
    if (t.w || t.a != j / whole_y_) whole_y_ = 0;
  }
}

// The target pixels [first, last) whose taps read a source pixel in [from, to).
void Fit::span(const std::vector<Tap>& taps, int from, int to, int& first, int& last) {
  first = int(taps.size());
  last = 0;
  for (int j = 0; j < int(taps.size()); ++j) {
    const Tap& t = taps[size_t(j)];
    if ((t.a >= from && t.a < to) || (t.w && t.b >= from && t.b < to)) {
      first = std::min(first, j);
      last = j + 1;
    }
  }
}

namespace {
inline uint32_t pack(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
// The same from one four-byte load, for a pixel with a byte after it.
inline uint32_t pack4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(v) >> 8;
#else
  return v >> 8;
#endif
}
inline uint32_t mix(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int s = 0; s <= 16; s += 8) {
    const uint32_t ca = (a >> s) & 255, cb = (b >> s) & 255;
    out |= ((ca * uint32_t(256 - w) + cb * uint32_t(w) + 128) >> 8) << s;
  }
  return out;
}

#ifdef VPC_SSE
// Sixteen target pixels from x on (x a multiple of k) of source row `src` at a whole factor k of
// 1, 2 or 4, as 0x00RRGGBB: the source pixels' bytes reversed, each repeated k times. `more`
// says whether the source row still holds all the bytes the loads take from x on.
inline bool more(int k, int x, int x1, int sw) {
  return x + 16 <= x1 && (k == 1 ? x + 18 <= sw : k == 2 ? x / 2 + 10 <= sw : x / 4 + 6 <= sw);
}
VPC_SSSE3_FN inline void sixteen(const uint8_t* src, int k, int x, __m128i out[4]) {
  auto at = [&](int byte) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + byte)); };
  if (k == 1) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    for (int v = 0; v < 4; ++v) out[v] = _mm_shuffle_epi8(at(3 * x + 12 * v), order);
  } else if (k == 2) {
    const __m128i lo = _mm_setr_epi8(2, 1, 0, -1, 2, 1, 0, -1, 5, 4, 3, -1, 5, 4, 3, -1);
    const __m128i hi = _mm_setr_epi8(8, 7, 6, -1, 8, 7, 6, -1, 11, 10, 9, -1, 11, 10, 9, -1);
    for (int v = 0; v < 2; ++v) {
      const __m128i s = at(3 * (x / 2) + 12 * v);
      out[2 * v] = _mm_shuffle_epi8(s, lo);
      out[2 * v + 1] = _mm_shuffle_epi8(s, hi);
    }
  } else {
    const __m128i s = at(3 * (x / 4));
    for (int v = 0; v < 4; ++v) {
      const char b = char(3 * v);
      out[v] = _mm_shuffle_epi8(s, _mm_setr_epi8(b + 2, b + 1, b, -1, b + 2, b + 1, b, -1, b + 2, b + 1, b, -1,
                                                 b + 2, b + 1, b, -1));
    }
  }
}

// Target pixels [x, x1) of `rows` rows alike (`pitch` apart, from `row`) of source row `src`,
// sixteen a step; returns where it stopped. Each vector goes to every row at once, so the rows
// below are not copied from the first.
//
// At a factor of 2 or more the target is four times the source or larger (4.9 MB a frame at
// 1280 x 960), far more than the caches keep, and the next to read it is the window system,
// not this thread: where it is aligned it is written past the cache (`streamed` is then set,
// and the caller fences), so that no store first fetches the line it overwrites whole.
VPC_SSSE3_FN int whole_rows_ssse3(const uint8_t* src, int sw, int k, int x, int x1, uint32_t* row,
                                  size_t pitch, int rows, bool& streamed) {
  if (x % k) return x;
#if defined(__x86_64__) || defined(__i386__)
  if (rows >= 2 && ((reinterpret_cast<uintptr_t>(row + x) | pitch * 4) & 15) == 0) {
    for (; more(k, x, x1, sw); x += 16) {
      __m128i v[4];
      sixteen(src, k, x, v);
      for (int r = 0; r < rows; ++r)
        for (int i = 0; i < 4; ++i) _mm_stream_si128(reinterpret_cast<__m128i*>(row + r * pitch + x + 4 * i), v[i]);
      streamed = true;
    }
    return x;
  }
#endif
  for (; more(k, x, x1, sw); x += 16) {
    __m128i v[4];
    sixteen(src, k, x, v);
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + r * pitch + x + 4 * i), v[i]);
  }
  return x;
}

#ifdef VPC_AVX512
// Factors 1 and 2 with AVX-512: 32 target pixels a step, from one or two masked loads of 48
// bytes (16 source pixels) and two byte permutes, so each row takes them as two whole cache
// lines; past the cache where the target is aligned to them (see whole_rows_ssse3).
struct Whole512 {
  // Byte c of target pixel t: byte 2 - c of source pixel t / k (the top byte is masked off).
  alignas(64) uint8_t order[2][2][64];  // by factor - 1, then by half of the step
  Whole512() {
    for (int k = 1; k <= 2; ++k)
      for (int t = 0; t < 32; ++t)
        for (int c = 0; c < 4; ++c)
          order[k - 1][t / 16][4 * (t % 16) + c] = uint8_t(c == 3 ? 0 : 3 * (k == 1 ? t % 16 : t / 2) + 2 - c);
  }
};
const Whole512 whole512;

VPC_AVX512_FN int whole_rows_avx512(const uint8_t* src, int sw, int k, int x, int x1, uint32_t* row, size_t pitch,
                                    int rows, bool& streamed) {
  if (x % k) return x;
  const __m512i lo = _mm512_load_si512(whole512.order[k - 1][0]), hi = _mm512_load_si512(whole512.order[k - 1][1]);
  const __mmask64 colour = 0x7777777777777777ull;  // the top byte of each pixel is 0
  const __mmask64 sixteen = (__mmask64(1) << 48) - 1;
  const bool stream = rows >= 2 && ((reinterpret_cast<uintptr_t>(row + x) | pitch * 4) & 63) == 0;
  for (; x + 32 <= x1 && (x + 32) / k <= sw; x += 32) {
    const uint8_t* s = src + 3 * (x / k);
    const __m512i s0 = _mm512_maskz_loadu_epi8(sixteen, s);
    const __m512i s1 = k == 1 ? _mm512_maskz_loadu_epi8(sixteen, s + 48) : s0;
    const __m512i a = _mm512_maskz_permutexvar_epi8(colour, lo, s0), b = _mm512_maskz_permutexvar_epi8(colour, hi, s1);
    for (int r = 0; r < rows; ++r) {
      uint32_t* at = row + r * pitch + x;
      if (stream) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(at), a);
        _mm512_stream_si512(reinterpret_cast<__m512i*>(at + 16), b);
      } else {
        _mm512_storeu_si512(at, a);
        _mm512_storeu_si512(at + 16, b);
      }
    }
  }
  streamed = streamed || stream;
  return x;
}
#endif

// The same for a target row between source rows a and b, b weighing w of 256: each channel
// (a (256 - w) + b w + 128) >> 8, as mix() has it.
VPC_SSSE3_FN int blend_row_ssse3(const uint8_t* ra, const uint8_t* rb, int w, int sw, int k, int x, int x1,
                                 uint32_t* row) {
  if (x % k) return x;
  const __m128i z = _mm_setzero_si128(), half = _mm_set1_epi32(128);
  const __m128i weights = _mm_set1_epi32(int(uint32_t(w) << 16 | uint32_t(256 - w)));
  auto mix2 = [&](__m128i a, __m128i b) {  // two pixels' eight channels in 16-bit lanes
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights);
    return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(lo, half), 8), _mm_srli_epi32(_mm_add_epi32(hi, half), 8));
  };
  for (; more(k, x, x1, sw); x += 16) {
    __m128i a[4], b[4];
    sixteen(ra, k, x, a);
    sixteen(rb, k, x, b);
    for (int i = 0; i < 4; ++i) {
      const __m128i lo = mix2(_mm_unpacklo_epi8(a[i], z), _mm_unpacklo_epi8(b[i], z));
      const __m128i hi = mix2(_mm_unpackhi_epi8(a[i], z), _mm_unpackhi_epi8(b[i], z));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4 * i), _mm_packus_epi16(lo, hi));
    }
  }
  return x;
}
#endif

}  // namespace

bool Fit::vector_whole() const {
#ifdef VPC_SSE
  return (whole_ == 1 || whole_ == 2 || whole_ == 4) && detail::have_ssse3();
#else
  return false;
#endif
}

void Fit::alone(const uint8_t* ra, int x, int x1, uint32_t* row, size_t pitch, int rows, bool& streamed) const {
#ifdef VPC_AVX512
  if ((whole_ == 1 || whole_ == 2) && detail::have_avx512())
    x = whole_rows_avx512(ra, sw_, whole_, x, x1, row, pitch, rows, streamed);
#endif
#ifdef VPC_SSE
  if (vector_whole()) x = whole_rows_ssse3(ra, sw_, whole_, x, x1, row, pitch, rows, streamed);
#else
  (void)streamed;
#endif
  for (; x < x1; ++x) {
    const Tap& tx = xs_[size_t(x)];
    uint32_t c;
    if (!tx.w && tx.a + 1 < sw_) {
      c = pack4(ra + tx.a * 3);
    } else {
      c = pack(ra + tx.a * 3);
      if (tx.w) c = mix(c, pack(ra + tx.b * 3), tx.w);
    }
    for (int k = 0; k < rows; ++k) row[k * pitch + x] = c;
  }
}

void Fit::blended(const uint8_t* ra, const uint8_t* rb, int w, int x, int x1, uint32_t* row) const {
#ifdef VPC_SSE
  if (vector_whole()) x = blend_row_ssse3(ra, rb, w, sw_, whole_, x, x1, row);
#endif
  for (; x < x1; ++x) {
    const Tap& tx = xs_[size_t(x)];
    uint32_t c = pack(ra + tx.a * 3);
    if (tx.w) c = mix(c, pack(ra + tx.b * 3), tx.w);
    uint32_t d = pack(rb + tx.a * 3);
    if (tx.w) d = mix(d, pack(rb + tx.b * 3), tx.w);
    row[x] = mix(c, d, w);
  }
}

namespace {
void fence(bool streamed) {
#if defined(VPC_SSE) && (defined(__x86_64__) || defined(__i386__))
  // The streamed stores are seen by whoever reads the target next, as ordinary ones are.
  if (streamed) _mm_sfence();
#else
  (void)streamed;
#endif
}
}  // namespace

Rect Fit::draw_marked(const Picture& src, const ChangeMap& c, uint32_t* out, size_t pitch) const {
  if (src.width != sw_ || src.height != sh_ || c.box.empty()) return {};
  if (!whole_ || c.rows.size() != size_t(sh_) || sw_ > 64 * ChangeMap::kBlock) return draw(src, c.box, out, pitch);
  constexpr int B = ChangeMap::kBlock;
  // Calls f(x0, x1) for each run of blocks m marks, in target columns.
  auto runs = [&](uint64_t m, auto&& f) {
    ChangeMap::runs(m, [&](int b0, int b1) {
      const int x0 = b0 * B, x1 = std::min(sw_, b1 * B);
      if (x0 < x1) f(x0 * whole_, x1 * whole_);
    });
  };
  bool streamed = false;
  const Rect& b = c.box;
  if (whole_y_) {
    // Each source pixel is a whole_ x whole_y_ block of the target: only the marked blocks of
    // columns are drawn, a run of them at a time.
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, sh_); ++y) {
      const uint8_t* ra = &src.rgb[size_t(y) * sw_ * 3];
      uint32_t* row = out + size_t(y) * whole_y_ * pitch;
      runs(c.rows[size_t(y)], [&](int x0, int x1) { alone(ra, x0, x1, row, pitch, whole_y_, streamed); });
    }
    fence(streamed);
    return {std::max(b.x0, 0) * whole_, std::max(b.y0, 0) * whole_y_, std::min(b.x1, sw_) * whole_,
            std::min(b.y1, sh_) * whole_y_};
  }
  // Whole columns, blended rows (mode 13h's 2.4 rows a row): each target row draws the blocks
  // marked in the source rows it shows.
  int y0, y1;
  span(ys_, b.y0, b.y1, y0, y1);
  for (int y = y0; y < y1; ++y) {
    const Tap& ty = ys_[size_t(y)];
    const uint8_t* ra = &src.rgb[size_t(ty.a) * sw_ * 3];
    const uint8_t* rb = &src.rgb[size_t(ty.b) * sw_ * 3];
    uint32_t* row = out + size_t(y) * pitch;
    const uint64_t m = c.rows[size_t(ty.a)] | (ty.w ? c.rows[size_t(ty.b)] : 0);
    if (ty.w) runs(m, [&](int x0, int x1) { blended(ra, rb, ty.w, x0, x1, row); });
    else runs(m, [&](int x0, int x1) { alone(ra, x0, x1, row, pitch, 1, streamed); });
  }
  fence(streamed);
  if (y0 >= y1) return {};
  return {std::max(b.x0, 0) * whole_, y0, std::min(b.x1, sw_) * whole_, y1};
}

Rect Fit::draw(const Picture& src, const Rect& r, uint32_t* out, size_t pitch) const {
  if (src.width != sw_ || src.height != sh_ || r.empty()) return {};
  Rect t;
  span(xs_, r.x0, r.x1, t.x0, t.x1);
  span(ys_, r.y0, r.y1, t.y0, t.y1);
  if (t.empty()) return {};
  const Tap* previous = nullptr;
  bool streamed = false;
  for (int y = t.y0; y < t.y1; ++y) {
    const Tap& ty = ys_[size_t(y)];
    uint32_t* row = out + size_t(y) * pitch;
    // Target rows that sample the same source rows alike are copies of the one above.
    if (previous && previous->a == ty.a && previous->b == ty.b && previous->w == ty.w) {
      std::memcpy(row + t.x0, row - pitch + t.x0, size_t(t.x1 - t.x0) * 4);
      continue;
    }
    previous = &ty;
    const uint8_t* ra = &src.rgb[size_t(ty.a) * sw_ * 3];
    const uint8_t* rb = &src.rgb[size_t(ty.b) * sw_ * 3];
    if (!ty.w) {
      // A row of one source row: only the columns can blend. At a whole factor of 1, 2 or 4 the
      // rows below that sample it alike are written with it.
      int rows = 1;
#ifdef VPC_SSE
      if (vector_whole()) {
        for (; y + rows < t.y1; ++rows) {
          const Tap& below = ys_[size_t(y + rows)];
          if (below.a != ty.a || below.b != ty.b || below.w != ty.w) break;
        }
      }
#endif
      alone(ra, t.x0, t.x1, row, pitch, rows, streamed);
      y += rows - 1;
      continue;
    }
    blended(ra, rb, ty.w, t.x0, t.x1, row);
  }
  fence(streamed);
  return t;
}

}  // namespace vpc
