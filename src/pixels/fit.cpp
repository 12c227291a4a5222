// Fitting a picture's rows to a window's: the source rows' 0x00RRGGBB words to the target's,
// each target pixel one source pixel or a blend of two.
//
// Forms: alone and blended plain (tap by tap) and sse (whole factors 1, 2 and 4: sixteen target
// pixels a step, words repeated, and past the cache where several rows are written alike);
// blended columns plain, sse (four pixels a step, from the groups plan_groups lays out over four
// source words, else gathered) and avx2 (two groups a step, over four or eight words); mix_rows
// (two fitted rows mixed) plain, sse and avx2 (four and eight words a step); copy_row plain and
// sse (four words a step). The row forms write past the cache where the target is aligned.
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {

namespace {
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
// 1, 2 or 4: the source words, each repeated k times. `more` says whether the source row still
// holds all the words the loads take from x on.
inline bool more(int k, int x, int x1, int sw) { return x + 16 <= x1 && x / k + 16 / k <= sw; }
PIXELS_SSE_FN inline void sixteen(const uint32_t* src, int k, int x, __m128i out[4]) {
  auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)); };
  if (k == 1) {
    for (int v = 0; v < 4; ++v) out[v] = at(x + 4 * v);
  } else if (k == 2) {
    for (int v = 0; v < 2; ++v) {
      const __m128i s = at(x / 2 + 4 * v);
      out[2 * v] = _mm_unpacklo_epi32(s, s);
      out[2 * v + 1] = _mm_unpackhi_epi32(s, s);
    }
  } else {
    const __m128i s = at(x / 4);
    out[0] = _mm_shuffle_epi32(s, 0x00);
    out[1] = _mm_shuffle_epi32(s, 0x55);
    out[2] = _mm_shuffle_epi32(s, 0xAA);
    out[3] = _mm_shuffle_epi32(s, 0xFF);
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
PIXELS_SSE_FN int whole_rows_sse(const uint32_t* src, int sw, int k, int x, int x1, uint32_t* row,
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
  if (k == 1) {
    // a factor of 1 where not streamed: a copy
    const int e = x1 < sw ? x1 : sw;
    if (e <= x) return x;
    for (int r = 0; r < rows; ++r) std::memcpy(row + r * pitch + x, src + x, size_t(e - x) * 4);
    return e;
  }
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
PIXELS_SSE_FN int blend_row_sse(const uint32_t* ra, const uint32_t* rb, int w, int sw, int k, int x, int x1,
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

std::vector<ColGroup> plan_groups(const std::vector<Tap>& taps, int sw) {
  std::vector<ColGroup> groups(taps.size() / 4);
  for (size_t g = 0; g < groups.size(); ++g) {
    ColGroup& c = groups[g];
    const Tap* t = &taps[4 * g];
    const int base = t[0].a;
    // Each pixel's word among the four loaded, and all four within the row.
    bool fits = base + 4 <= sw;
    for (int i = 0; i < 4; ++i) fits = fits && t[i].a >= base && t[i].b >= base && t[i].a - base < 4 && t[i].b - base < 4;
    c.base = fits ? base : -1;
    for (int i = 0; i < 4; ++i) {
      const int da = fits ? 4 * (t[i].a - base) : 0, db = fits ? 4 * (t[i].b - base) : 0;
      const int8_t pa[4] = {int8_t(da), int8_t(da + 1), int8_t(da + 2), int8_t(da + 3)},
                   pb[4] = {int8_t(db), int8_t(db + 1), int8_t(db + 2), int8_t(db + 3)};
      std::memcpy(c.a + 4 * i, pa, 4);
      std::memcpy(c.b + 4 * i, pb, 4);
      c.w[i] = int32_t(uint32_t(t[i].w) << 16 | uint32_t(256 - t[i].w));
    }
    bool wide = base + 8 <= sw;
    for (int i = 0; i < 4; ++i) wide = wide && t[i].a >= base && t[i].b >= base && t[i].a - base < 8 && t[i].b - base < 8;
    c.wide = wide ? base : -1;
    for (int i = 0; i < 4; ++i) {
      c.words[i] = uint8_t(wide ? t[i].a - base : 0);
      c.words[4 + i] = uint8_t(wide ? t[i].b - base : 0);
    }
  }
  return groups;
}

#ifdef PIXELS_SSE
namespace {
// Four blended target pixels from their source words a and b (0x00RRGGBB) and weights w (w << 16
// | 256 - w each): each channel (a (256 - w) + b w + 128) >> 8, by madd of the pairs.
PIXELS_SSE_FN inline __m128i blend4(__m128i a, __m128i b, __m128i w) {
  const __m128i z = _mm_setzero_si128(), half = _mm_set1_epi32(128);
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
  return _mm_packus_epi16(h[0], h[1]);
}

// Four blended target pixels from x on, each pixel's two source words loaded alone.
PIXELS_SSE_FN inline __m128i gathered4(const uint32_t* ra, const Tap* t) {
  auto word = [&](int a) { return int(ra[a]); };
  const __m128i a = _mm_setr_epi32(word(t[0].a), word(t[1].a), word(t[2].a), word(t[3].a));
  const __m128i b = _mm_setr_epi32(word(t[0].b), word(t[1].b), word(t[2].b), word(t[3].b));
  const __m128i w = _mm_setr_epi32(t[0].w << 16 | (256 - t[0].w), t[1].w << 16 | (256 - t[1].w),
                                   t[2].w << 16 | (256 - t[2].w), t[3].w << 16 | (256 - t[3].w));
  return blend4(a, b, w);
}

#ifdef PIXELS_AVX2
PIXELS_AVX2_FN int blend_cols_avx2(const uint32_t* ra, const ColGroup* groups, int x, int x1, uint32_t* row,
                                   size_t pitch, int rows);
#endif

// Blended columns [x, x1), four target pixels a step: a planned group's from one load and two
// byte shuffles, the others gathered. A part of fewer than four pixels at either end is drawn
// as the four that end or start there (the same values written twice); a part of fewer than
// four pixels in all is left to the plain form. Returns where it stopped.
PIXELS_SSE_FN int blend_cols_sse(const uint32_t* ra, const Tap* xs, const ColGroup* groups, int x, int x1,
                                 uint32_t* row, size_t pitch, int rows) {
  if (x1 - x < 4) return x;
  auto put = [&](int at, __m128i v) {
    for (int r = 0; r < rows; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + r * pitch + at), v);
  };
  if (x & 3) {
    put(x, gathered4(ra, xs + x));
    x = (x | 3) + 1;
  }
#ifdef PIXELS_AVX2
  if (groups && at_least(Level::avx2)) x = blend_cols_avx2(ra, groups, x, x1, row, pitch, rows);
#endif
  for (; x + 4 <= x1; x += 4) {
    const ColGroup* g = groups ? &groups[x >> 2] : nullptr;
    if (g && g->base >= 0) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + g->base));
      put(x, blend4(_mm_shuffle_epi8(s, _mm_load_si128(reinterpret_cast<const __m128i*>(g->a))),
                    _mm_shuffle_epi8(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->b))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(g->w))));
    } else {
      put(x, gathered4(ra, xs + x));
    }
  }
  if (x < x1) {
    put(x1 - 4, gathered4(ra, xs + x1 - 4));
    x = x1;
  }
  return x;
}
}  // namespace
#endif

#ifdef PIXELS_AVX2
namespace {
// blend4 on two groups at once, one in each 128-bit lane (every step stays within its lane).
PIXELS_AVX2_FN inline __m256i blend8(__m256i a, __m256i b, __m256i w) {
  const __m256i z = _mm256_setzero_si256(), half = _mm256_set1_epi32(128);
  const __m256i each[4] = {_mm256_shuffle_epi32(w, 0x00), _mm256_shuffle_epi32(w, 0x55),
                           _mm256_shuffle_epi32(w, 0xAA), _mm256_shuffle_epi32(w, 0xFF)};
  __m256i h[2];
  for (int k = 0; k < 2; ++k) {
    const __m256i a16 = k ? _mm256_unpackhi_epi8(a, z) : _mm256_unpacklo_epi8(a, z);
    const __m256i b16 = k ? _mm256_unpackhi_epi8(b, z) : _mm256_unpacklo_epi8(b, z);
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(a16, b16), each[2 * k]);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(a16, b16), each[2 * k + 1]);
    h[k] = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(lo, half), 8),
                              _mm256_srli_epi32(_mm256_add_epi32(hi, half), 8));
  }
  return _mm256_packus_epi16(h[0], h[1]);
}

PIXELS_AVX2_FN inline __m256i pair(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
}

// A group's a words in the low lane and its b words in the high one, from its eight words.
PIXELS_AVX2_FN inline __m256i eight(const uint32_t* ra, const ColGroup& g) {
  return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ra + g.wide)),
                                     _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g.words))));
}

// Planned groups two at a time, from x (a multiple of 4) while both of them are planned: from
// their four words each by byte shuffles, or else from their eight words each by word
// permutes (a scale of 1.25 spreads most groups over five words). Returns where it stopped,
// for the 128-bit form to go on.
PIXELS_AVX2_FN int blend_cols_avx2(const uint32_t* ra, const ColGroup* groups, int x, int x1, uint32_t* row,
                                   size_t pitch, int rows) {
  for (; x + 8 <= x1; x += 8) {
    const ColGroup &g = groups[x >> 2], &h = groups[(x >> 2) + 1];
    __m256i v;
    if (g.base >= 0 && h.base >= 0) {
      const __m256i s = pair(ra + g.base, ra + h.base);
      v = blend8(_mm256_shuffle_epi8(s, pair(g.a, h.a)), _mm256_shuffle_epi8(s, pair(g.b, h.b)), pair(g.w, h.w));
    } else if (g.wide >= 0 && h.wide >= 0) {
      const __m256i p = eight(ra, g), q = eight(ra, h);
      v = blend8(_mm256_permute2x128_si256(p, q, 0x20), _mm256_permute2x128_si256(p, q, 0x31), pair(g.w, h.w));
    } else {
      break;
    }
    for (int r = 0; r < rows; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + r * pitch + x), v);
  }
  return x;
}
}  // namespace
#endif

void FitRow::alone(const uint32_t* ra, int x, int x1, uint32_t* row, size_t pitch, int rows, bool& streamed) const {
#ifdef PIXELS_SSE
  if (together()) x = whole_rows_sse(ra, sw, whole, x, x1, row, pitch, rows, streamed);
  else if (!whole && at_least(Level::sse)) x = blend_cols_sse(ra, xs, groups, x, x1, row, pitch, rows);
#else
  (void)streamed;
#endif
  for (; x < x1; ++x) {
    const Tap& tx = xs[x];
    uint32_t c = ra[tx.a];
    if (tx.w) c = mix(c, ra[tx.b], tx.w);
    for (int k = 0; k < rows; ++k) row[k * pitch + x] = c;
  }
}

void FitRow::blended(const uint32_t* ra, const uint32_t* rb, int w, int x, int x1, uint32_t* row) const {
#ifdef PIXELS_SSE
  if (together()) x = blend_row_sse(ra, rb, w, sw, whole, x, x1, row);
#endif
  for (; x < x1; ++x) {
    const Tap& tx = xs[x];
    uint32_t c = ra[tx.a];
    if (tx.w) c = mix(c, ra[tx.b], tx.w);
    uint32_t d = rb[tx.a];
    if (tx.w) d = mix(d, rb[tx.b], tx.w);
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

// Four words a step: each word's channels in 16-bit lanes, beside the other row's, by madd; a
// row of four words or more that ends inside a step ends with the four last words, the ones
// before them written twice.
PIXELS_SSE_FN int mix_rows_sse(const uint32_t* c, const uint32_t* d, int w, int n, uint32_t* out, bool stream) {
  const __m128i z = _mm_setzero_si128(), half = _mm_set1_epi32(128);
  const __m128i weights = _mm_set1_epi32(int(uint32_t(w) << 16 | uint32_t(256 - w)));
  auto mixed = [&](int x) {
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
    return _mm_packus_epi16(h[0], h[1]);
  };
  int x = 0;
  for (; x + 4 <= n; x += 4) put(out + x, mixed(x), stream);
  if (x < n && n >= 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 4), mixed(n - 4));
    x = n;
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

#ifdef PIXELS_AVX2
namespace {
// Eight words a step, as mix_rows_sse in each 128-bit lane; leaves the last 4 to 11 words to
// the 128-bit form, which ends the row without a word left over.
PIXELS_AVX2_FN int mix_rows_avx2(const uint32_t* c, const uint32_t* d, int w, int n, uint32_t* out, bool stream) {
  const __m256i weights = _mm256_set1_epi32(int(uint32_t(w) << 16 | uint32_t(256 - w)));
  int x = 0;
  for (; x + 12 <= n; x += 8) {
    const __m256i v = blend8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x)), weights);
    if (stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), v);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
  }
  return x;
}
}  // namespace
#endif

void mix_rows(const uint32_t* c, const uint32_t* d, int w, int n, uint32_t* out, bool& streamed) {
  int x = 0;
#ifdef PIXELS_AVX2
  if (at_least(Level::avx2)) {
    const bool stream = (reinterpret_cast<uintptr_t>(out) & 31) == 0;
    x = mix_rows_avx2(c, d, w, n, out, stream);
    c += x;
    d += x;
    out += x;
    n -= x;
    x = 0;
    streamed = streamed || stream;
  }
#endif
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
