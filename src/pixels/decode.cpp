// The scan-out's decode: a row of video memory's pixels (32, 24, 16, 15 bits, or 8 through the
// DAC's colours) as the monitor shows them, a 0x00RRGGBB word a pixel.
//
// Forms: plain (pixel by pixel, every depth); sse (32 bits masked, 24 bits by byte shuffles, 16
// and 15 bits widened in 16-bit lanes, 8 bits four table words to a store); avx2 (16 and 15
// bits, sixteen pixels a step). Each form stores only the words of its pixels.
#include <cstddef>
#include <cstdint>

#include "pixels/pixels.h"
#include "pixels/simd.h"

namespace pixels {
namespace {

int pixel_bytes(int bpp) { return bpp <= 8 ? 1 : bpp <= 16 ? 2 : bpp <= 24 ? 3 : 4; }

// One row of pixels as the monitor shows them, pixel by pixel: the reference for the other
// forms.
void row_plain(const uint8_t* src, int bpp, int n, const uint32_t* lut, uint32_t* out) {
  switch (bpp) {
    case 32:
      for (int x = 0; x < n; ++x, src += 4) out[x] = uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
      break;
    case 24:
      for (int x = 0; x < n; ++x, src += 3) out[x] = uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
      break;
    case 16:
    case 15:
      for (int x = 0; x < n; ++x, src += 2) {
        const unsigned v = unsigned(src[0]) | unsigned(src[1]) << 8;
        const unsigned r = bpp == 16 ? v >> 11 : (v >> 10) & 31;
        const unsigned g = bpp == 16 ? (v >> 5) & 63 : (v >> 5) & 31;
        const unsigned b = v & 31;
        const unsigned R = r << 3 | r >> 2, G = bpp == 16 ? (g << 2 | g >> 4) : (g << 3 | g >> 2), B = b << 3 | b >> 2;
        out[x] = (R & 255) << 16 | (G & 255) << 8 | (B & 255);
      }
      break;
    default:
      for (int x = 0; x < n; ++x) out[x] = lut[src[x]];
      break;
  }
}

#ifdef PIXELS_SSE
// The vector forms decode the first pixels of a row and return how many; the plain form does
// the rest. A step runs only while the row holds every byte its loads take.

// 32 bits: the pixel's own word, its unused top byte cleared.
PIXELS_SSE_FN int row32_sse(const uint8_t* src, int n, uint32_t* out) {
  const __m128i m = _mm_set1_epi32(0xFFFFFF);
  int x = 0;
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x)), m));
  return x;
}

// 24 bits: each pixel's three bytes spread to a word, sixteen pixels from three loads, then four
// a step.
PIXELS_SSE_FN int row24_sse(const uint8_t* src, int n, uint32_t* out) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const uint8_t* s = src + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_shuffle_epi8(a, order));
    _mm_storeu_si128(o + 1, _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), order));
    _mm_storeu_si128(o + 2, _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), order));
    _mm_storeu_si128(o + 3, _mm_shuffle_epi8(_mm_srli_si128(c, 4), order));
  }
  for (; x + 6 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x)), order));
  return x;
}

// 16 and 15 bits: eight pixels a step; each field is widened by repeating its top bits.
PIXELS_SSE_FN int row16_sse(const uint8_t* src, int bpp, int n, uint32_t* out) {
  const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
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
    const __m128i gb = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(gb, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(gb, r));
  }
  return x;
}

// 8 bits: four table words stored as one vector (a store per pixel measured slower).
PIXELS_SSE_FN int row8_sse(const uint8_t* src, int n, const uint32_t* lut, uint32_t* out) {
  int x = 0;
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_setr_epi32(int(lut[src[x]]), int(lut[src[x + 1]]), int(lut[src[x + 2]]), int(lut[src[x + 3]])));
  return x;
}
#endif

#ifdef PIXELS_AVX2
// row16_sse on sixteen pixels a step; the 128-bit form takes the rest.
PIXELS_AVX2_FN int row16_avx2(const uint8_t* src, int bpp, int n, uint32_t* out) {
  const __m256i five = _mm256_set1_epi16(31), six = _mm256_set1_epi16(63);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x));
    __m256i r, g;
    if (bpp == 16) {
      r = _mm256_srli_epi16(v, 11);
      g = _mm256_and_si256(_mm256_srli_epi16(v, 5), six);
      g = _mm256_or_si256(_mm256_slli_epi16(g, 2), _mm256_srli_epi16(g, 4));
    } else {
      r = _mm256_and_si256(_mm256_srli_epi16(v, 10), five);
      g = _mm256_and_si256(_mm256_srli_epi16(v, 5), five);
      g = _mm256_or_si256(_mm256_slli_epi16(g, 3), _mm256_srli_epi16(g, 2));
    }
    r = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
    __m256i b = _mm256_and_si256(v, five);
    b = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
    const __m256i gb = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    const __m256i lo = _mm256_unpacklo_epi16(gb, r), hi = _mm256_unpackhi_epi16(gb, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return x;
}
#endif

}  // namespace

void decode_row(const uint8_t* src, int bpp, int n, const uint32_t* lut, uint32_t* out) {
  int x = 0;
  const int bytes = pixel_bytes(bpp);
#ifdef PIXELS_AVX2
  if ((bpp == 16 || bpp == 15) && at_least(Level::avx2)) x = row16_avx2(src, bpp, n, out);
#endif
#ifdef PIXELS_SSE
  if (at_least(Level::sse)) {
    if (bpp == 32) x += row32_sse(src + 4 * x, n - x, out + x);
    else if (bpp == 24) x += row24_sse(src + 3 * x, n - x, out + x);
    else if (bpp == 16 || bpp == 15) x += row16_sse(src + 2 * x, bpp, n - x, out + x);
    else x += row8_sse(src + x, n - x, lut, out + x);
  }
#endif
  row_plain(src + size_t(x) * bytes, bpp, n - x, lut, out + x);
}

void dac_words(const uint8_t (*lut)[3], uint32_t* out) {
  for (int i = 0; i < 256; ++i) out[i] = uint32_t(lut[i][0]) << 16 | uint32_t(lut[i][1]) << 8 | lut[i][2];
}

}  // namespace pixels
