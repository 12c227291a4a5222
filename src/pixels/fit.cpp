// Fitting a picture's rows to a window's: the source rows' pixels (R, G, B) to 0x00RRGGBB words,
// each target pixel one source pixel or a blend of two.
//
// Forms: alone and blended plain (tap by tap) and sse (whole factors 1, 2 and 4: sixteen target
// pixels a step by byte shuffles, and past the cache where several rows are written alike);
// blended columns plain and sse (four pixels a step); mix_rows (two fitted rows mixed) and
// copy_row plain and sse (four words a step, past the cache where the target is aligned).
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {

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

#ifdef PIXELS_SSE
// Sixteen target pixels from x on (x a multiple of k) of source row `src` at a whole factor k of
// 1, 2 or 4, as 0x00RRGGBB: the source pixels' bytes reversed, each repeated k times. `more`
// says whether the source row still holds all the bytes the loads take from x on.
inline bool more(int k, int x, int x1, int sw) {
  return x + 16 <= x1 && (k == 1 ? x + 18 <= sw : k == 2 ? x / 2 + 10 <= sw : x / 4 + 6 <= sw);
}
PIXELS_SSE_FN inline void sixteen(const uint8_t* src, int k, int x, __m128i out[4]) {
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
PIXELS_SSE_FN int whole_rows_sse(const uint8_t* src, int sw, int k, int x, int x1, uint32_t* row,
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
#else
  (void)streamed;  // streaming stores are x86's
#endif
  for (; more(k, x, x1, sw); x += 16) {
    __m128i v[4];
    sixteen(src, k, x, v);
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + r * pitch + x + 4 * i), v[i]);
  }
  return x;
}

// The same for a target row between source rows a and b, b weighing w of 256: each channel
// (a (256 - w) + b w + 128) >> 8, as mix() has it.
PIXELS_SSE_FN int blend_row_sse(const uint8_t* ra, const uint8_t* rb, int w, int sw, int k, int x, int x1,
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

bool FitRow::together() const {
#ifdef PIXELS_SSE
  return (whole == 1 || whole == 2 || whole == 4) && at_least(Level::sse);
#else
  return false;
#endif
}

#ifdef PIXELS_SSE
namespace {
// Blended columns, four target pixels a step: each pixel's two source pixels from one four-byte
// load each, mixed by its own weight (w and 256 - w beside each channel pair, for madd). Runs
// while the last pixel's second source pixel has a byte after it.
PIXELS_SSE_FN int blend_cols_sse(const uint8_t* ra, const Tap* xs, int sw, int x, int x1, uint32_t* row, size_t pitch,
                                 int rows) {
  const __m128i z = _mm_setzero_si128(), half = _mm_set1_epi32(128);
  // The R, G, B bytes of each loaded word to 0x00RRGGBB.
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  auto word = [&](int a) {
    int v;
    std::memcpy(&v, ra + 3 * a, 4);
    return v;
  };
  for (; x + 4 <= x1 && xs[x + 3].b + 1 < sw; x += 4) {
    const Tap* t = xs + x;
    const __m128i a = _mm_shuffle_epi8(_mm_setr_epi32(word(t[0].a), word(t[1].a), word(t[2].a), word(t[3].a)), order);
    const __m128i b = _mm_shuffle_epi8(_mm_setr_epi32(word(t[0].b), word(t[1].b), word(t[2].b), word(t[3].b)), order);
    const __m128i w = _mm_setr_epi32(t[0].w << 16 | (256 - t[0].w), t[1].w << 16 | (256 - t[1].w),
                                     t[2].w << 16 | (256 - t[2].w), t[3].w << 16 | (256 - t[3].w));
    const __m128i each[4] = {_mm_shuffle_epi32(w, 0x00), _mm_shuffle_epi32(w, 0x55), _mm_shuffle_epi32(w, 0xAA),
                             _mm_shuffle_epi32(w, 0xFF)};
    __m128i h[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i a16 = k ? _mm_unpackhi_epi8(a, z) : _mm_unpacklo_epi8(a, z);
      const __m128i b16 = k ? _mm_unpackhi_epi8(b, z) : _mm_unpacklo_epi8(b, z);
      const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a16, b16), each[2 * k]);
      const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a16, b16), each[2 * k + 1]);
      h[k] = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(lo, half), 8), _mm_srli_epi32(_mm_add_epi32(hi, half), 8));
    }
    const __m128i v = _mm_packus_epi16(h[0], h[1]);
    for (int r = 0; r < rows; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + r * pitch + x), v);
  }
  return x;
}
}  // namespace
#endif

void FitRow::alone(const uint8_t* ra, int x, int x1, uint32_t* row, size_t pitch, int rows, bool& streamed) const {
#ifdef PIXELS_SSE
  if (together()) x = whole_rows_sse(ra, sw, whole, x, x1, row, pitch, rows, streamed);
  else if (!whole && at_least(Level::sse)) x = blend_cols_sse(ra, xs, sw, x, x1, row, pitch, rows);
#else
  (void)streamed;
#endif
  for (; x < x1; ++x) {
    const Tap& tx = xs[x];
    uint32_t c;
    if (!tx.w && tx.a + 1 < sw) {
      c = pack4(ra + tx.a * 3);
    } else {
      c = pack(ra + tx.a * 3);
      if (tx.w) c = mix(c, pack(ra + tx.b * 3), tx.w);
    }
    for (int k = 0; k < rows; ++k) row[k * pitch + x] = c;
  }
}

void FitRow::blended(const uint8_t* ra, const uint8_t* rb, int w, int x, int x1, uint32_t* row) const {
#ifdef PIXELS_SSE
  if (together()) x = blend_row_sse(ra, rb, w, sw, whole, x, x1, row);
#endif
  for (; x < x1; ++x) {
    const Tap& tx = xs[x];
    uint32_t c = pack(ra + tx.a * 3);
    if (tx.w) c = mix(c, pack(ra + tx.b * 3), tx.w);
    uint32_t d = pack(rb + tx.a * 3);
    if (tx.w) d = mix(d, pack(rb + tx.b * 3), tx.w);
    row[x] = mix(c, d, w);
  }
}

void fence(bool streamed) {
#if defined(__x86_64__) || defined(__i386__)
  // The streamed stores are seen by whoever reads the target next, as ordinary ones are.
  if (streamed) _mm_sfence();
#else
  (void)streamed;
#endif
}


#ifdef PIXELS_SSE
namespace {
// Stores v at out, past the cache where `stream` (see whole_rows_sse).
PIXELS_SSE_FN inline void put(uint32_t* out, __m128i v, bool stream) {
#if defined(__x86_64__) || defined(__i386__)
  if (stream) return _mm_stream_si128(reinterpret_cast<__m128i*>(out), v);
#else
  (void)stream;
#endif
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}
#if defined(__x86_64__) || defined(__i386__)
inline bool streams(const uint32_t* out) { return (reinterpret_cast<uintptr_t>(out) & 15) == 0; }
#else
inline bool streams(const uint32_t*) { return false; }
#endif

// Four words a step: each word's channels in 16-bit lanes, beside the other row's, by madd.
PIXELS_SSE_FN int mix_rows_sse(const uint32_t* c, const uint32_t* d, int w, int n, uint32_t* out, bool stream) {
  const __m128i z = _mm_setzero_si128(), half = _mm_set1_epi32(128);
  const __m128i weights = _mm_set1_epi32(int(uint32_t(w) << 16 | uint32_t(256 - w)));
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    __m128i h[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i a16 = k ? _mm_unpackhi_epi8(a, z) : _mm_unpacklo_epi8(a, z);
      const __m128i b16 = k ? _mm_unpackhi_epi8(b, z) : _mm_unpacklo_epi8(b, z);
      const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a16, b16), weights);
      const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a16, b16), weights);
      h[k] = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(lo, half), 8), _mm_srli_epi32(_mm_add_epi32(hi, half), 8));
    }
    put(out + x, _mm_packus_epi16(h[0], h[1]), stream);
  }
  return x;
}

PIXELS_SSE_FN int copy_row_sse(const uint32_t* from, int n, uint32_t* out) {
  int x = 0;
  for (; x + 4 <= n; x += 4) put(out + x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), true);
  return x;
}
}  // namespace
#endif

void mix_rows(const uint32_t* c, const uint32_t* d, int w, int n, uint32_t* out, bool& streamed) {
  int x = 0;
#ifdef PIXELS_SSE
  if (at_least(Level::sse)) {
    const bool stream = streams(out);
    x = mix_rows_sse(c, d, w, n, out, stream);
    streamed = streamed || stream;
  }
#else
  (void)streamed;
#endif
  for (; x < n; ++x) out[x] = mix(c[x], d[x], w);
}

void copy_row(const uint32_t* from, int n, uint32_t* out, bool& streamed) {
  int x = 0;
#ifdef PIXELS_SSE
  if (at_least(Level::sse) && streams(out)) {
    x = copy_row_sse(from, n, out);
    streamed = true;
  }
#else
  (void)streamed;
#endif
  std::memcpy(out + x, from + x, size_t(n - x) * 4);
}

}  // namespace pixels
