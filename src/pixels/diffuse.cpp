// Error diffusion to the 256-colour palette through the nearest-colour table, a band of rows at
// a time with each row a few pixels behind the one above.
//
// Forms: plain (DiffRow, a row's error in ints), sse (diffusebands2: two rows to a register, a
// band of twelve rows in registers, each row's channels side by side as in DiffRowSSE), avx2
// (diffusebands: four rows to a register).
// Each gives the bytes of the per-pixel rule (the reference form is in tests/).
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {
constexpr int W = 640, H = 480;

// Clamp to 0..255 without branches: the diffused error hits both ends all the time.
inline int clampbyte(int v) {
  v &= ~(v >> 31);
  int t = 255 - v;
  t &= ~(t >> 31);
  return 255 - t;
}
#ifdef PIXELS_SSE
bool hasssse3() { return at_least(Level::sse); }
#endif
#ifdef PIXELS_AVX2
bool hasavx2() { return at_least(Level::avx2); }
#endif
}  // namespace

namespace {
// Error diffusion, one row's state. cur is the row being converted (its values already carry
// the error from above), nxt the row below (null on the last row) and below that row as it
// is in the source frame. The pixel being converted and the two pixels of nxt that still
// receive error live in registers:
//   c: cur pixel x;  l: nxt pixel x - 1 (still to get the lower-left share from x);
//   m: nxt pixel x (has the lower-right share from x - 1).
// A pixel of nxt gets its first share, the lower-right one, while it is still the source
// pixel, so it is read from the source: the working frame needs no copy of the source first,
// and every pixel of it is written with its final value on the way.
struct DiffRow {
  unsigned char* cur;
  unsigned char* nxt;
  const unsigned char* below;
  unsigned char* out;
  int c0, c1, c2, l0, l1, l2, m0, m1, m2;

  void start(unsigned char* row, unsigned char* next, const unsigned char* nextsrc,
             unsigned char* o) {
    cur = row;
    nxt = next;
    below = nextsrc;
    out = o;
    c0 = c1 = c2 = 0;  // read at x = 0, once the row above has finished that pixel
    l0 = l1 = l2 = 0;
    m0 = m1 = m2 = 0;
    if (nxt) {
      m0 = below[0];
      m1 = below[1];
      m2 = below[2];
    }
  }

  __attribute__((always_inline)) inline void step(int x, const unsigned char* tab,
                                                 const bgra* pal) {
    if (x == 0) {
      c0 = cur[0];
      c1 = cur[1];
      c2 = cur[2];
    }
    const unsigned char i = tab[((c2 >> 2) << 11) | ((c1 >> 2) << 5) | (c0 >> 3)];
    out[x] = i;
    const bgra p = pal[i];
    const int e0 = c0 - p.b, e1 = c1 - p.g, e2 = c2 - p.r;
    cur[3 * x] = (unsigned char)c0;
    cur[3 * x + 1] = (unsigned char)c1;
    cur[3 * x + 2] = (unsigned char)c2;
    const bool right = x < W - 1;
    if (right) {
      c0 = clampbyte(cur[3 * x + 3] + ((7 * e0) >> 4));
      c1 = clampbyte(cur[3 * x + 4] + ((7 * e1) >> 4));
      c2 = clampbyte(cur[3 * x + 5] + ((7 * e2) >> 4));
    }
    if (nxt) {
      if (x > 0) {
        l0 = clampbyte(l0 + ((5 * e0) >> 4));
        l1 = clampbyte(l1 + ((5 * e1) >> 4));
        l2 = clampbyte(l2 + ((5 * e2) >> 4));
        nxt[3 * x - 3] = (unsigned char)l0;
        nxt[3 * x - 2] = (unsigned char)l1;
        nxt[3 * x - 1] = (unsigned char)l2;
      }
      l0 = clampbyte(m0 + ((3 * e0) >> 4));
      l1 = clampbyte(m1 + ((3 * e1) >> 4));
      l2 = clampbyte(m2 + ((3 * e2) >> 4));
      if (right) {
        m0 = clampbyte(below[3 * x + 3] + (e0 >> 4));
        m1 = clampbyte(below[3 * x + 4] + (e1 >> 4));
        m2 = clampbyte(below[3 * x + 5] + (e2 >> 4));
      } else {
        nxt[3 * W - 3] = (unsigned char)l0;
        nxt[3 * W - 2] = (unsigned char)l1;
        nxt[3 * W - 1] = (unsigned char)l2;
      }
    }
  }
};

#ifdef PIXELS_SSE
// The same row state with the three channels side by side in 16-bit lanes (b, g, r, unused):
// every share, sum and clamp of a pixel is one instruction for all channels.
struct DiffRowSSE {
  unsigned char* cur;
  unsigned char* nxt;
  const unsigned char* below;
  unsigned char* out;
  __m128i c, l, m;

  static inline __m128i load3(const unsigned char* p) {
    uint16_t lo;
    std::memcpy(&lo, p, 2);
    return _mm_cvtsi32_si128((int)(lo | ((uint32_t)p[2] << 16)));
  }
  static inline __m128i widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static inline void store3(unsigned char* p, __m128i v) {
    const uint32_t w = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    const uint16_t lo = (uint16_t)w;
    std::memcpy(p, &lo, 2);
    p[2] = (unsigned char)(w >> 16);
  }
  static inline __m128i clamp(__m128i v) {
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
  }
  // (k e) >> 4 per lane, an arithmetic shift of the signed product.
  static inline __m128i share(__m128i e, int k) {
    return _mm_srai_epi16(_mm_mullo_epi16(e, _mm_set1_epi16((short)k)), 4);
  }

  void start(unsigned char* row, unsigned char* next, const unsigned char* nextsrc,
             unsigned char* o) {
    cur = row;
    nxt = next;
    below = nextsrc;
    out = o;
    c = l = m = _mm_setzero_si128();
    if (nxt) m = widen(load3(below));
  }

  static inline __m128i load4(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128((int)v);
  }
  static inline void store4(unsigned char* p, __m128i v) {
    const uint32_t w = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(p, &w, 4);
  }

  // Pixels before the last two of a row are read and written four bytes at a time: the extra
  // byte read is the next pixel's blue, and the extra byte written lands on a pixel that is
  // written again, in full, before anything reads it (the next pixel of the same row).
  __attribute__((always_inline)) inline void step(int x, const unsigned char* tab,
                                                  const bgra* pal) {
    if (x == 0) c = widen(load3(cur));
    // Index (R6 << 11) | (G6 << 5) | B5, times 8, as (b & F8) + 64 (g & FC) + 4096 (r & FC).
    const __m128i t = _mm_madd_epi16(_mm_and_si128(c, _mm_setr_epi16(0xF8, 0xFC, 0xFC, 0, 0, 0, 0, 0)),
                                     _mm_setr_epi16(1, 64, 4096, 0, 0, 0, 0, 0));
    const uint32_t k = (uint32_t)_mm_cvtsi128_si32(_mm_add_epi32(t, _mm_srli_si128(t, 4)));
    const unsigned char i = tab[k >> 3];
    out[x] = i;
    uint32_t pv;
    std::memcpy(&pv, &pal[i], 4);
    // The fourth lane of the error is never stored for good, so its value does not matter.
    const __m128i e = _mm_sub_epi16(c, widen(_mm_cvtsi32_si128((int)pv)));
    const __m128i now = c;
    if (x < W - 2) {
      c = clamp(_mm_add_epi16(widen(load4(cur + 3 * x + 3)), share(e, 7)));
      store4(cur + 3 * x, now);
    } else if (x == W - 2) {
      c = clamp(_mm_add_epi16(widen(load3(cur + 3 * x + 3)), share(e, 7)));
      store4(cur + 3 * x, now);
    } else {
      store3(cur + 3 * x, now);
    }
    if (nxt) {
      if (x > 0) {
        l = clamp(_mm_add_epi16(l, share(e, 5)));
        store4(nxt + 3 * x - 3, l);
      }
      l = clamp(_mm_add_epi16(m, share(e, 3)));
      if (x < W - 2)
        m = clamp(_mm_add_epi16(widen(load4(below + 3 * x + 3)), _mm_srai_epi16(e, 4)));
      else if (x == W - 2)
        m = clamp(_mm_add_epi16(widen(load3(below + 3 * x + 3)), _mm_srai_epi16(e, 4)));
      else
        store3(nxt + 3 * W - 3, l);
    }
  }
};
#endif

// Rows converted together, each LAG pixels behind the one above. Pixel (x, y + 1) is final
// once (x + 1, y) has been converted; with a lag of 3 that happened in an earlier step, so the
// rows of one step depend on nothing the others do in that step: their dependency chains
// (table, palette, error, next index) overlap, and two rows (four on AVX2) share one register.
constexpr int BAND = 12;
constexpr int LAG = 3;

#ifdef PIXELS_SSE
inline int word(const unsigned char* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void putword(unsigned char* p, int v) { std::memcpy(p, &v, 4); }
// The three bytes of a pixel, where the fourth byte of a word would land on a pixel already
// finished.
inline void putpixel(unsigned char* p, int v) {
  std::memcpy(p, &v, 2);
  p[2] = (unsigned char)(v >> 16);
}

// Rows follow each other in memory (the source frame too), so row j at x = t - LAG j sits at
// a fixed distance from row 0 at x = t: one pointer per buffer moves, the rest are offsets.
constexpr int CS = 3 * W - 3 * LAG;
constexpr int OS = W - LAG;
// A band's row j, once it has finished its row, goes on at the start of row j of the next band,
// one step after its last pixel: the same offsets from the moving pointers, plus these.
constexpr int NEXTCS = 3 * W * (BAND - 1), NEXTOS = W * (BAND - 1);
// How far ahead of a row's pixel its streams are prefetched, in bytes of the 3-byte frames.
constexpr int AHEAD = 256;

// The palette index of a nearest-colour table index, stored at o; returns its colour.
inline int lookup(const unsigned char* tab, const bgra* pal, uint32_t k, unsigned char* o) {
  const unsigned char i = tab[k];
  *o = i;
  int v;
  std::memcpy(&v, &pal[i], 4);
  return v;
}

// Where each row of the band has its pixels in a step, as offsets from the moving pointers.
// Inside a band these are the fixed ones; while the rows go on to the next band one after the
// other they differ row by row, and so do the shares a row gives at either end of its row.
// V: the register width (Rows2, Rows4 below).
template <class V>
struct Lanes {
  int rd[BAND];  // the next pixel of the row and of the source row below it (read)
  int wr[BAND];  // the pixel converted (written)
  int ou[BAND];  // its index
  int hand;      // the last row's, for the pixel of the row below that it finishes
  bool handok;   // that pixel exists (not below the frame's last row)
  bool belowok;  // the last row has a source row below it
  // Per row, all ones or zero: the shares to the right and lower right, and to the lower left.
  typename V::Reg right[BAND / V::N];
  typename V::Reg lowleft[BAND / V::N];
};

// The band of DiffRowSSE rows diffused the whole frame through, as with AVX2 below, two rows to
// a 128-bit register (row r of a group in lanes 4r .. 4r + 3): the form the 128-bit targets
// (WebAssembly SIMD, NEON) run, so only intrinsics both map are used.
constexpr int G2 = BAND / 2;

// a and b in dwords 0 and 1, 0 above them: moving a and b into registers clears the rest
// already, where for _mm_setr_epi32(a, b, 0, 0) the compiler spends one more instruction on it.
PIXELS_SSE_FN __attribute__((always_inline)) inline __m128i pair(int a, int b) {
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
}

// The pixels at p + o0 and p + o1 widened; the second is left 0 when that row has no row below.
PIXELS_SSE_FN __attribute__((always_inline)) inline __m128i two(const unsigned char* p, int o0,
                                                                int o1, bool all = true) {
  return _mm_unpacklo_epi8(pair(word(p + o0), all ? word(p + o1) : 0), _mm_setzero_si128());
}

// What the band driver (diffuse_bands.h) needs of a register width: the step, the per-row
// masks, and moving the rows' state between memory and the registers.
struct Rows2 {
  using Reg = __m128i;
  using Ln = Lanes<Rows2>;
  static constexpr int N = 2;  // rows to a register

  PIXELS_SSE_FN __attribute__((always_inline)) static inline Reg ones() {
    return _mm_set1_epi32(-1);
  }
  // All ones but row r of a group.
  PIXELS_SSE_FN __attribute__((always_inline)) static inline Reg knock(int r) {
    alignas(16) static const int16_t mask[2][8] = {{0, 0, 0, 0, -1, -1, -1, -1},
                                                   {-1, -1, -1, -1, 0, 0, 0, 0}};
    return _mm_load_si128(reinterpret_cast<const __m128i*>(mask[r]));
  }
  // One step of the band, as Rows4::step, two rows to a group. B holds c (dwords 0 and 1) and
  // the pixel handed to the row below (dwords 2 and 3), LM holds l and m, as bytes.
  template <bool BOTTOM, bool KEEP, bool ENDS>
  PIXELS_SSE_FN __attribute__((always_inline)) static inline void step(
      Reg* B, Reg* LM, unsigned char* cb, const unsigned char* bb, unsigned char* ob,
      const unsigned char* tab, const bgra* pal, const Ln& ln) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_setr_epi16(0xF8, 0xFC, 0xFC, 0, 0xF8, 0xFC, 0xFC, 0);
    const __m128i mul = _mm_setr_epi16(1, 64, 4096, 0, 1, 64, 4096, 0);
#pragma GCC unroll 6
    for (int g = G2 - 1; g >= 0; g--) {
      auto rd = [&](int r) { return ENDS ? ln.rd[2 * g + r] : (2 * g + r) * CS; };
      auto wr = [&](int r) { return ENDS ? ln.wr[2 * g + r] : (2 * g + r) * CS; };
      auto ou = [&](int r) { return ENDS ? ln.ou[2 * g + r] : (2 * g + r) * OS; };
      auto put = [](unsigned char* p, int v) { ENDS ? putpixel(p, v) : putword(p, v); };
      const int hand = ENDS ? ln.hand : (BAND - 1) * CS;
      const __m128i C = _mm_unpacklo_epi8(B[g], zero);
      __m128i sums = _mm_madd_epi16(_mm_and_si128(C, mask), mul);
      sums = _mm_srli_epi32(_mm_add_epi32(sums, _mm_srli_si128(sums, 4)), 3);
      const int p0 = lookup(tab, pal, (uint32_t)_mm_cvtsi128_si32(sums), ob + ou(0));
      const int p1 =
          lookup(tab, pal, (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 2)), ob + ou(1));
      const __m128i P = _mm_unpacklo_epi8(pair(p0, p1), zero);
      const __m128i E = _mm_sub_epi16(C, P);
      // (k e) >> 4 as the high word of e (4096 k): the same floor of k e / 16, one instruction.
      __m128i s7 = _mm_mulhi_epi16(E, _mm_set1_epi16(7 * 4096));
      __m128i s1 = _mm_srai_epi16(E, 4);
      __m128i s5 = _mm_mulhi_epi16(E, _mm_set1_epi16(5 * 4096));
      const __m128i s3 = _mm_mulhi_epi16(E, _mm_set1_epi16(3 * 4096));
      if constexpr (ENDS) {
        s7 = _mm_and_si128(s7, ln.right[g]);
        s1 = _mm_and_si128(s1, ln.right[g]);
        s5 = _mm_and_si128(s5, ln.lowleft[g]);
      }
      const __m128i N = _mm_unpackhi_epi8(B[g], zero);
      __m128i curnext;
      if (g == 0) {
        const __m128i top0 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word(cb + rd(0) + 3)), zero);
        curnext = _mm_unpacklo_epi64(top0, N);
      } else {
        curnext = _mm_alignr_epi8(N, _mm_unpackhi_epi8(B[g - 1], zero), 8);
      }
      if (KEEP) {
        put(cb + wr(0), _mm_cvtsi128_si32(B[g]));
        put(cb + wr(1), _mm_cvtsi128_si32(_mm_srli_si128(B[g], 4)));
      }
      const __m128i L = _mm_unpacklo_epi8(LM[g], zero), M = _mm_unpackhi_epi8(LM[g], zero);
      B[g] = _mm_packus_epi16(_mm_add_epi16(curnext, s7), _mm_add_epi16(L, s5));
      if (!BOTTOM && g == G2 - 1 && (!ENDS || ln.handok))
        put(cb + hand + 3 * W - 3, _mm_cvtsi128_si32(_mm_srli_si128(B[g], 12)));
      LM[g] = _mm_packus_epi16(
          _mm_add_epi16(M, s3),
          _mm_add_epi16(two(bb + 3, rd(0), rd(1), g < G2 - 1 || (!BOTTOM && (!ENDS || ln.belowok))),
                        s1));
    }
  }
  // The driver's moves of the rows' state: N 64-bit lanes from memory, N pixels' words widened,
  // two widened registers packed back to bytes, and one widened into its halves in memory.
  PIXELS_SSE_FN __attribute__((always_inline)) static inline Reg load(const int64_t* v) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
  }
  PIXELS_SSE_FN __attribute__((always_inline)) static inline Reg widen(const int* v) {
    return _mm_unpacklo_epi8(_mm_setr_epi32(v[0], v[1], 0, 0), _mm_setzero_si128());
  }
  PIXELS_SSE_FN __attribute__((always_inline)) static inline Reg pack(Reg a, Reg b) {
    return _mm_packus_epi16(a, b);
  }
  PIXELS_SSE_FN __attribute__((always_inline)) static inline void spill(Reg v, int64_t* lo,
                                                                        int64_t* hi) {
    _mm_store_si128(reinterpret_cast<__m128i*>(lo), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_store_si128(reinterpret_cast<__m128i*>(hi), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
  }
};
#endif

#ifdef PIXELS_AVX2
constexpr int G = BAND / 4;

// The pixels at p + o0 .. p + o3 (one for each row of a group), widened; the last is left 0
// when that row has no row below.
PIXELS_AVX2_FN __attribute__((always_inline)) inline __m256i four(const unsigned char* p, int o0, int o1,
                                                           int o2, int o3, bool all = true) {
  return _mm256_cvtepu8_epi16(
      _mm_setr_epi32(word(p + o0), word(p + o1), word(p + o2), all ? word(p + o3) : 0));
}

// What the band driver needs of the AVX2 width (as Rows2), four rows to a register.
struct Rows4 {
  using Reg = __m256i;
  using Ln = Lanes<Rows4>;
  static constexpr int N = 4;

  PIXELS_AVX2_FN __attribute__((always_inline)) static inline Reg ones() {
    return _mm256_set1_epi32(-1);
  }
  PIXELS_AVX2_FN __attribute__((always_inline)) static inline Reg knock(int r) {
    alignas(32) static const int16_t mask[4][16] = {
        {0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0}};
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask[r]));
  }
  // One step of a full band of rows: the same arithmetic as DiffRowSSE::step, four rows at a
  // time, row r of a group in lanes 4r .. 4r + 3. Without ENDS every row is away from both ends
  // of its row (1 <= x < W - 2) at the fixed offsets; with ENDS the rows are where `ln` says,
  // and a row at x = W - 1 or x = 0 drops the shares that would leave its row. All rows have a
  // row below, except the last one of the BOTTOM band, whose shares downwards are computed and
  // dropped.
  //
  // Between steps a group's four values per row are kept as bytes, two kinds to a register: B
  // holds c (dwords 0 and 1 of each lane) and the pixel handed to the row below (dwords 2 and
  // 3), LM holds l and m. So many rows fit in the registers; the saturating pack that makes the
  // bytes is the clamp, and B's c bytes are what the next step stores.
  //
  // The pixel a row moves on to was finished by the row above one step earlier, as its
  // lower-left share: it is handed down in registers instead of through memory. Only the last
  // row of the band stores those pixels, for the first row of the next band.
  // KEEP: the working frame keeps each pixel's final value; without it only the indices are the
  // result (the pixels the next rows read are stored all the same).
  template <bool BOTTOM, bool KEEP, bool ENDS>
  PIXELS_AVX2_FN __attribute__((always_inline)) static inline void step(
      Reg* B, Reg* LM, unsigned char* cb, const unsigned char* bb, unsigned char* ob,
      const unsigned char* tab, const bgra* pal, const Ln& ln) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mask = _mm256_setr_epi16(0xF8, 0xFC, 0xFC, 0, 0xF8, 0xFC, 0xFC, 0, 0xF8, 0xFC,
                                           0xFC, 0, 0xF8, 0xFC, 0xFC, 0);
    const __m256i mul = _mm256_setr_epi16(1, 64, 4096, 0, 1, 64, 4096, 0, 1, 64, 4096, 0, 1, 64,
                                          4096, 0);
    // From the last group up: a group takes the pixel handed down from the group above as it
    // was after the previous step.
#pragma GCC unroll 4
    for (int g = G - 1; g >= 0; g--) {
      // Inside a band the offsets are constants, folded into the addressing.
      auto rd = [&](int r) { return ENDS ? ln.rd[4 * g + r] : (4 * g + r) * CS; };
      auto wr = [&](int r) { return ENDS ? ln.wr[4 * g + r] : (4 * g + r) * CS; };
      auto ou = [&](int r) { return ENDS ? ln.ou[4 * g + r] : (4 * g + r) * OS; };
      auto put = [](unsigned char* p, int v) { ENDS ? putpixel(p, v) : putword(p, v); };
      const int hand = ENDS ? ln.hand : (BAND - 1) * CS;
      const __m256i C = _mm256_unpacklo_epi8(B[g], zero);
      __m256i sums = _mm256_madd_epi16(_mm256_and_si256(C, mask), mul);
      sums = _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_srli_epi64(sums, 32)), 3);
      // Row r's index is dword 2 r (an immediate operand, so no loop).
      const int p0 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 0), ob + ou(0));
      const int p1 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 2), ob + ou(1));
      const int p2 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 4), ob + ou(2));
      const int p3 = lookup(tab, pal, (uint32_t)_mm256_extract_epi32(sums, 6), ob + ou(3));
      const __m256i P = _mm256_cvtepu8_epi16(_mm_setr_epi32(p0, p1, p2, p3));
      const __m256i E = _mm256_sub_epi16(C, P);
      // The shares as in Rows2::step.
      __m256i s7 = _mm256_mulhi_epi16(E, _mm256_set1_epi16(7 * 4096));
      __m256i s1 = _mm256_srai_epi16(E, 4);
      __m256i s5 = _mm256_mulhi_epi16(E, _mm256_set1_epi16(5 * 4096));
      const __m256i s3 = _mm256_mulhi_epi16(E, _mm256_set1_epi16(3 * 4096));
      if constexpr (ENDS) {
        s7 = _mm256_and_si256(s7, ln.right[g]);
        s1 = _mm256_and_si256(s1, ln.right[g]);
        s5 = _mm256_and_si256(s5, ln.lowleft[g]);
      }
      // The next pixel of each row: row 0 of the band reads it, the others are handed it.
      const __m256i N = _mm256_unpackhi_epi8(B[g], zero);
      __m256i curnext;
      if (g == 0) {
        const __m256i top0 = _mm256_castsi128_si256(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(word(cb + rd(0) + 3)), _mm_setzero_si128()));
        curnext = _mm256_blend_epi32(_mm256_permute4x64_epi64(N, 0x90), top0, 0x03);
      } else {
        const __m256i up = _mm256_unpackhi_epi8(B[g - 1], zero);
        curnext = _mm256_alignr_epi8(N, _mm256_permute2x128_si256(N, up, 0x03), 8);
      }
      if (KEEP) {
        put(cb + wr(0), _mm256_extract_epi32(B[g], 0));
        put(cb + wr(1), _mm256_extract_epi32(B[g], 1));
        put(cb + wr(2), _mm256_extract_epi32(B[g], 4));
        put(cb + wr(3), _mm256_extract_epi32(B[g], 5));
      }
      const __m256i L = _mm256_unpacklo_epi8(LM[g], zero), M = _mm256_unpackhi_epi8(LM[g], zero);
      B[g] = _mm256_packus_epi16(_mm256_add_epi16(curnext, s7), _mm256_add_epi16(L, s5));
      if (!BOTTOM && g == G - 1 && (!ENDS || ln.handok))
        put(cb + hand + 3 * W - 3, _mm256_extract_epi32(B[g], 7));
      LM[g] = _mm256_packus_epi16(
          _mm256_add_epi16(M, s3),
          _mm256_add_epi16(four(bb + 3, rd(0), rd(1), rd(2), rd(3),
                                g < G - 1 || (!BOTTOM && (!ENDS || ln.belowok))),
                           s1));
    }
  }
  PIXELS_AVX2_FN __attribute__((always_inline)) static inline Reg load(const int64_t* v) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
  }
  PIXELS_AVX2_FN __attribute__((always_inline)) static inline Reg widen(const int* v) {
    return _mm256_cvtepu8_epi16(_mm_setr_epi32(v[0], v[1], v[2], v[3]));
  }
  PIXELS_AVX2_FN __attribute__((always_inline)) static inline Reg pack(Reg a, Reg b) {
    return _mm256_packus_epi16(a, b);
  }
  PIXELS_AVX2_FN __attribute__((always_inline)) static inline void spill(Reg v, int64_t* lo,
                                                                         int64_t* hi) {
    const __m256i zero = _mm256_setzero_si256();
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo), _mm256_unpacklo_epi8(v, zero));
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi), _mm256_unpackhi_epi8(v, zero));
  }
};
#endif

// The band driver, once for each width: a function's instruction set is an attribute of its
// definition, so one template cannot serve both.
#ifdef PIXELS_SSE
namespace sse {
#define BANDS_FN PIXELS_SSE_FN
#include "pixels/diffuse_bands.h"
#undef BANDS_FN
}  // namespace sse
#endif
#ifdef PIXELS_AVX2
namespace avx2 {
#define BANDS_FN PIXELS_AVX2_FN
#include "pixels/diffuse_bands.h"
#undef BANDS_FN
}  // namespace avx2
#endif
}  // namespace

namespace {
// WIDE: 0 a row at a time, 1 the 128-bit bands, 2 the AVX2 bands.
template <class Row, int WIDE, bool KEEP = true>
void diffuse(const unsigned char* s, unsigned char* w, unsigned char* dst,
             const unsigned char* tab, const bgra* pal) {
  // Row 0 has no row above to carry its pixels into the working frame.
  std::memcpy(w, s, 3 * W);
  Row bands[2][BAND];
  auto start = [&](Row* rows, int y0) {
    const int n = H - y0 < BAND ? H - y0 : BAND;
    for (int j = 0; j < n; j++) {
      const int y = y0 + j;
      const bool below = y + 1 < H;
      rows[j].start(w + 3 * W * y, below ? w + 3 * W * (y + 1) : nullptr,
                    below ? s + 3 * W * (y + 1) : nullptr, dst + W * y);
    }
    return n;
  };
  auto step = [&](Row* rows, int n, int t) {
    for (int j = 0; j < n; j++) {
      const int x = t - LAG * j;
      if (x >= 0 && x < W) rows[j].step(x, tab, pal);
    }
  };
  // The steps in which every row of a full band is at 1 <= x < W - 2.
  constexpr int s0 = 1 + LAG * (BAND - 1), s1 = W - 2;
  // The last steps of a band, in which its rows reach their ends one after the other, run
  // together with the first steps of the next band, whose rows start one after the other:
  // the rows of both are far enough apart (the next band's first row reads only pixels its
  // row above finished more than s0 steps before), and together they keep the processor busy.
  constexpr int overlap = W + LAG * (BAND - 1) - s1;
  static_assert(s0 <= overlap, "the next band starts within the overlap");
  Row* rows = bands[0];
  int n = start(rows, 0);
  for (int t = 0; t < s0; t++) step(rows, n, t);
  if constexpr (WIDE != 0) {
    // Only the first band's start and the last band's end are done a row at a time.
#ifdef PIXELS_AVX2
    if constexpr (WIDE == 2) avx2::diffusebands<Rows4, KEEP>(rows, s0, s1, s, w, dst, tab, pal);
#endif
#ifdef PIXELS_SSE
    if constexpr (WIDE == 1) sse::diffusebands<Rows2, KEEP>(rows, s0, s1, s, w, dst, tab, pal);
#endif
    for (int t = s1; t < W + LAG * (BAND - 1); t++) step(rows, BAND, t);
    return;
  }
  for (int y0 = 0; y0 < H; y0 += BAND) {
    const int last = W + LAG * (n - 1);
    int t = s0;
    if (y0 + BAND >= H) {
      for (; t < last; t++) step(rows, n, t);
      break;
    }
    for (; t < last - overlap; t++) step(rows, n, t);
    Row* next = bands[((y0 / BAND) + 1) & 1];
    const int nn = start(next, y0 + BAND);
    for (int u = 0; t < last; t++, u++) {
      step(rows, n, t);
      if (u < s0) step(next, nn, u);
    }
    rows = next;
    n = nn;
  }
}
}  // namespace


void diffuse(const bgr* src, bgr* work, unsigned char* dst, const unsigned char* tab, const bgra* pal) {
  const unsigned char* s = &src[0].b;
  unsigned char* w = &work[0].b;
#ifdef PIXELS_SSE
#ifdef PIXELS_AVX2
  if (hasavx2()) return diffuse<DiffRowSSE, 2>(s, w, dst, tab, pal);
#endif
  if (hasssse3()) return diffuse<DiffRowSSE, 1>(s, w, dst, tab, pal);
#endif
  diffuse<DiffRow, 0>(s, w, dst, tab, pal);
}

void diffuse_indices(const bgr* src, bgr* work, unsigned char* dst, const unsigned char* tab, const bgra* pal) {
#ifdef PIXELS_AVX2
  if (hasavx2()) return diffuse<DiffRowSSE, 2, false>(&src[0].b, &work[0].b, dst, tab, pal);
#endif
  diffuse(src, work, dst, tab, pal);
}

}  // namespace pixels
