// The scan-out's decode: a row of video memory's pixels (32, 24, 16, 15 bits, or 8 through the
// DAC's colours) as the monitor shows them, three bytes R, G, B a pixel.
//
// Forms: plain (pixel by pixel, every depth) and sse (by byte shuffles; for 8 bits, of the DAC's
// colours as words).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {

int pixel_bytes(int bpp) { return bpp <= 8 ? 1 : bpp <= 16 ? 2 : bpp <= 24 ? 3 : 4; }

// One row of pixels as the monitor shows them, pixel by pixel: the reference for the other
// forms.
void row_plain(const uint8_t* src, int bpp, int n, const uint8_t (*lut)[3], uint8_t* out) {
  switch (bpp) {
    case 32:
      for (int x = 0; x < n; ++x, src += 4, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
      }
      break;
    case 24:
      for (int x = 0; x < n; ++x, src += 3, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
      }
      break;
    case 16:
    case 15:
      for (int x = 0; x < n; ++x, src += 2, out += 3) {
        const unsigned v = unsigned(src[0]) | unsigned(src[1]) << 8;
        const unsigned r = bpp == 16 ? v >> 11 : (v >> 10) & 31;
        const unsigned g = bpp == 16 ? (v >> 5) & 63 : (v >> 5) & 31;
        const unsigned b = v & 31;
        out[0] = uint8_t(r << 3 | r >> 2);
        out[1] = bpp == 16 ? uint8_t(g << 2 | g >> 4) : uint8_t(g << 3 | g >> 2);
        out[2] = uint8_t(b << 3 | b >> 2);
      }
      break;
    default:
      for (int x = 0; x < n; ++x, ++src, out += 3) std::memcpy(out, lut[*src], 3);
      break;
  }
}

#ifdef PIXELS_SSE
// The vector forms decode the first pixels of a row and return how many; the plain form does
// the rest. Each step stores whole vectors, whose bytes past its pixels the next step (or the
// plain form) overwrites, so a step runs only while the row goes on far enough to take them.

// 32 and 24 bits: the colour bytes of each pixel reversed, four (five) pixels a step.
PIXELS_SSE_FN int row32_sse(const uint8_t* src, int n, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= n; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}

PIXELS_SSE_FN int row24_sse(const uint8_t* src, int n, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
  int x = 0;
  for (; x + 6 <= n; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}

// 16 and 15 bits: eight pixels a step; each field is widened by repeating its top bits.
PIXELS_SSE_FN int row16_sse(const uint8_t* src, int bpp, int n, uint8_t* out) {
  const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
  // Red, green and blue of eight pixels in bytes 0-7, 8-15 and 0-7 of two vectors, to R G B order.
  const __m128i rg_lo = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i b_lo = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i rg_hi = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b_hi = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x));
    __m128i r, g;
    if (bpp == 16) {
      r = _mm_srli_epi16(v, 11);
      g = _mm_and_si128(_mm_srli_epi16(v, 5), six);
      g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    } else {
      r = _mm_and_si128(_mm_srli_epi16(v, 10), five);
      g = _mm_and_si128(_mm_srli_epi16(v, 5), five);
      g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
    }
    r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    __m128i b = _mm_and_si128(v, five);
    b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i rg = _mm_packus_epi16(r, g), bb = _mm_packus_epi16(b, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x),
                     _mm_or_si128(_mm_shuffle_epi8(rg, rg_lo), _mm_shuffle_epi8(bb, b_lo)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x + 16),
                     _mm_or_si128(_mm_shuffle_epi8(rg, rg_hi), _mm_shuffle_epi8(bb, b_hi)));
  }
  return x;
}

// 8 bits: four pixels' colours a step, packed into twelve bytes by a byte shuffle. The colours
// are looked up as words, from a copy of the DAC's made for the rows of the thread that decodes
// them and made again whenever the DAC's colours are not those it was made from (reading four
// bytes of the DAC's own three-byte entries would read past the last).
struct DacWords {
  uint8_t from[256][3];
  uint32_t word[256];
  bool made = false;
};

PIXELS_SSE_FN int row8_sse(const uint8_t* src, int n, const uint8_t (*lut)[3], uint8_t* out) {
  static thread_local DacWords dac;
  if (!dac.made || std::memcmp(dac.from, lut, sizeof dac.from) != 0) {
    std::memcpy(dac.from, lut, sizeof dac.from);
    for (int i = 0; i < 256; i++)
      dac.word[i] = uint32_t(lut[i][0]) | uint32_t(lut[i][1]) << 8 | uint32_t(lut[i][2]) << 16;
    dac.made = true;
  }
  const uint32_t* w = dac.word;
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= n; x += 4) {
    const __m128i v = _mm_setr_epi32(int(w[src[x]]), int(w[src[x + 1]]), int(w[src[x + 2]]),
                                     int(w[src[x + 3]]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}
#endif

}  // namespace


void decode_row(const uint8_t* src, int bpp, int n, const uint8_t (*lut)[3], uint8_t* out) {
  int x = 0;
  const int bytes = pixel_bytes(bpp);
#ifdef PIXELS_SSE
  if (at_least(Level::sse)) {
    if (bpp == 32) x = row32_sse(src, n, out);
    else if (bpp == 24) x = row24_sse(src, n, out);
    else if (bpp == 16 || bpp == 15) x = row16_sse(src, bpp, n, out);
    else if (bpp == 8) x = row8_sse(src, n, lut, out);
  }
#endif
  row_plain(src + size_t(x) * bytes, bpp, n - x, lut, out + size_t(x) * 3);
}

}  // namespace pixels
