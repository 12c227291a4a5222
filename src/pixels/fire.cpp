// The about screen's fire: the field of heat cells stepped (each cell the rounded sixteenth of
// fifteen cells below it) and its first 480 rows shown through the palette.
//
// Forms: plain (eight cells a step in the compiler's generic vectors, which are scalar code on a
// processor without a vector unit; eight pixels through the palette in three word stores) and
// sse (the same cells; the palette's colours packed four at a time by a byte shuffle). An AVX2
// form (sixteen cells a step, the palette gathered) measured slower than the sse form.
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the fire's pixel stores assume little-endian bytes"
#endif

namespace pixels {
namespace {

constexpr int kW = 640;
constexpr int kFireCells = 640 * 500;
constexpr int kFireLast = 317439;  // last cell of row 495

// A cell is the rounded sixteenth of the sum of two pairs (the cells beside it in its own row
// and the row below), two fives (rows +2 and +3, columns -2 to +2) and one cell (row +4). Each
// pair and five serves two rows of cells, so the step goes down the field row by row and keeps
// the lower pair and five of the row above, column by column. A sum is at most 15 x 4095 and
// fits in 16 bits. V is eight lanes.
//
// The step works in place: a row's new cells replace its old ones only after everything that
// reads them has. Its own row is read only through the pairs kept from the row above, the
// rows below are still old, and the one cell of its own row that it reads directly (its last,
// which the first cell's lower pair reaches round the edge) is loaded before the row's first
// store. So one field of 640 KB is read and written instead of two.
// The helpers below are always inlined, so no vector crosses a call and the warning about the
// vector-passing ABI of a wider V does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename V>
__attribute__((always_inline)) inline V ldv(const uint16_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
__attribute__((always_inline)) inline void firerow(uint16_t* field, int row, uint16_t* pairs,
                                                   uint16_t* fives) {
  constexpr int L = sizeof(V) / 2;
  uint16_t* b = field + row * kW;
  for (int x = 0; x < kW; x += L) {
    const uint16_t* c = b + x;
    const V pair = ldv<V>(c + kW - 1) + ldv<V>(c + kW + 1);
    const V five = ldv<V>(c + 3 * kW - 2) + ldv<V>(c + 3 * kW - 1) + ldv<V>(c + 3 * kW) +
                   ldv<V>(c + 3 * kW + 1) + ldv<V>(c + 3 * kW + 2);
    const V r = (ldv<V>(pairs + x) + pair + ldv<V>(fives + x) + five + ldv<V>(c + 4 * kW) + 15) >> 4;
    std::memcpy(b + x, &r, sizeof r);
    std::memcpy(pairs + x, &pair, sizeof pair);
    std::memcpy(fives + x, &five, sizeof five);
  }
}

// Eight screen pixels of a fire row through the palette, in three eight-byte stores.
inline void firepixels(const uint16_t* m, const uint32_t* palet32, unsigned char* o) {
  uint64_t p[8];
  for (int k = 0; k < 8; k++) p[k] = palet32[m[k] & 4095];
  const uint64_t w0 = p[0] | p[1] << 24 | p[2] << 48;
  const uint64_t w1 = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
  const uint64_t w2 = p[5] >> 8 | p[6] << 16 | p[7] << 40;
  std::memcpy(o, &w0, 8);
  std::memcpy(o + 8, &w1, 8);
  std::memcpy(o + 16, &w2, 8);
}

// A fire row's 640 pixels through the palette, eight a step.
struct firepalette8 {
  const uint32_t* palet32;
  void operator()(const uint16_t* m, unsigned char* o, bool) const {
    for (int x = 0; x < kW; x += 8) firepixels(m + x, palet32, o + 3 * x);
  }
};

#ifdef PIXELS_SSE
// The same in 128-bit vectors: four colours to a register packed into twelve bytes by a byte
// shuffle, each stored with sixteen bytes whose last four the next store overwrites (past the
// row's end, the next row's first pixels, which come later). The last row's last step goes out
// in the exact stores, since nothing follows it.
PIXELS_SSE_FN void firepalette4row(const uint16_t* m, const uint32_t* palet32, unsigned char* o, bool last) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  auto four = [&](const uint16_t* q) {
    return _mm_setr_epi32((int)palet32[q[0] & 4095], (int)palet32[q[1] & 4095], (int)palet32[q[2] & 4095],
                          (int)palet32[q[3] & 4095]);
  };
  const int end = last ? kW - 8 : kW;
  int x = 0;
  for (; x < end; x += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * x), _mm_shuffle_epi8(four(m + x), pack));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * x + 12), _mm_shuffle_epi8(four(m + x + 4), pack));
  }
  for (; x < kW; x += 8) firepixels(m + x, palet32, o + 3 * x);
}
struct firepalette4 {
  const uint32_t* palet32;
  void operator()(const uint16_t* m, unsigned char* o, bool last) const { firepalette4row(m, palet32, o, last); }
};
#endif

template <typename V, typename PALETTE>
__attribute__((always_inline)) inline void firefield(uint16_t* field, unsigned char* out, const PALETTE& palette) {
  // The pair of row 0 and the five of row 2, for the first row's cells (its first two cells
  // are not computed: their pair would read before the field).
  alignas(64) uint16_t pairs[kW], fives[kW];
  pairs[0] = pairs[1] = 0;
  for (int x = 2; x < kW; x++) pairs[x] = (uint16_t)(field[x - 1] + field[x + 1]);
  for (int x = 0; x < kW; x++) {
    const uint16_t* c = field + 2 * kW + x;
    fives[x] = (uint16_t)(c[-2] + c[-1] + c[0] + c[1] + c[2]);
  }
  for (int row = 0; row < 496; row++) {
    firerow<V>(field, row, pairs, fives);
    if (row == 0) field[0] = field[1] = 0;
    if (row >= 480) continue;
    palette(field + row * kW, out + row * kW * 3, row == 479);
  }
}


#pragma GCC diagnostic pop

typedef uint16_t v8 __attribute__((vector_size(16)));
void firefield8(uint16_t* field, unsigned char* out, const uint32_t* palet32) {
  firefield<v8>(field, out, firepalette8{palet32});
}
#ifdef PIXELS_SSE
void firefield8sse(uint16_t* field, unsigned char* out, const uint32_t* palet32) {
  firefield<v8>(field, out, firepalette4{palet32});
}
#endif

}  // namespace

void fire(uint16_t* field, uint8_t* screen, const uint32_t* palet32) {
#ifdef PIXELS_SSE
  if (at_least(Level::sse))
    firefield8sse(field, screen, palet32);
  else
#endif
    firefield8(field, screen, palet32);
  // The cells a step never writes are 0.
  field[0] = field[1] = 0;
  std::memset(field + kFireLast + 1, 0, (kFireCells - kFireLast - 1) * sizeof(uint16_t));
}

}  // namespace pixels
