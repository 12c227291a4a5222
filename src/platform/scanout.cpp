// The scan-out: video memory decoded through the mode in force and the DAC, as a monitor shows it;
// and the hand-over of frames from the thread that writes video memory to the display.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/internal.h"
#include "platform/newfile.h"
#include "platform/simd.h"

namespace vpc {
namespace {

int pixel_bytes(int bpp) { return bpp <= 8 ? 1 : bpp <= 16 ? 2 : bpp <= 24 ? 3 : 4; }

void widen_dac(uint8_t lut[256][3]) {
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac(i);
    lut[i][0] = dac_to_8(e.r);
    lut[i][1] = dac_to_8(e.g);
    lut[i][2] = dac_to_8(e.b);
  }
}

// One row of pixels as the monitor shows them, pixel by pixel: the reference for the vector
// forms below.
void decode_row_plain(const uint8_t* src, int bpp, int n, const uint8_t lut[256][3], uint8_t* out) {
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

#ifdef VPC_SSE
// The vector forms decode the first pixels of a row and return how many; the plain form does
// the rest. Each step stores whole vectors, whose bytes past its pixels the next step (or the
// plain form) overwrites, so a step runs only while the row goes on far enough to take them.

// 32 and 24 bits: the colour bytes of each pixel reversed, four (five) pixels a step.
VPC_SSSE3_FN int decode_row32_ssse3(const uint8_t* src, int n, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= n; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}

VPC_SSSE3_FN int decode_row24_ssse3(const uint8_t* src, int n, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
  int x = 0;
  for (; x + 6 <= n; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}

// 16 and 15 bits: eight pixels a step; each field is widened by repeating its top bits.
VPC_SSSE3_FN int decode_row16_ssse3(const uint8_t* src, int bpp, int n, uint8_t* out) {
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
#endif

// 8 bits: the DAC's colours as the low three bytes of a word each, so that eight pixels go out
// in three eight-byte stores.
// Where AVX-512 runs, the same colours a channel at a time instead (see decode_row8_avx512).
struct WideLut {
  uint64_t c[256];
  alignas(64) uint8_t planes[3][256];
  const bool by_planes = detail::have_avx512();
  explicit WideLut(const uint8_t lut[256][3]) {
    for (int i = 0; i < 256; ++i) {
      if (by_planes)
        for (int k = 0; k < 3; ++k) planes[k][i] = lut[i][k];
      else
        c[i] = uint64_t(lut[i][0]) | uint64_t(lut[i][1]) << 8 | uint64_t(lut[i][2]) << 16;
    }
  }
};

int decode_row8_wide(const uint8_t* src, int n, const WideLut& lut, uint8_t* out) {
  int x = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; x + 8 <= n; x += 8, src += 8, out += 24) {
    uint64_t p[8];
    for (int k = 0; k < 8; ++k) p[k] = lut.c[src[k]];
    const uint64_t w0 = p[0] | p[1] << 24 | p[2] << 48;
    const uint64_t w1 = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
    const uint64_t w2 = p[5] >> 8 | p[6] << 16 | p[7] << 40;
    std::memcpy(out, &w0, 8);
    std::memcpy(out + 8, &w1, 8);
    std::memcpy(out + 16, &w2, 8);
  }
#endif
  return x;
}

#ifdef VPC_AVX512
// 8 bits with AVX-512: each channel of the DAC's colours is a 256-byte table in four registers,
// looked up 64 pixels at once with byte permutes: each half of 128 entries by the low seven
// bits, and the top bit choosing between the halves. The three channels are then interleaved
// into 192 bytes. The last pixels of a run go through the same steps with masked loads and
// stores, so any run is done whole and nothing past it is written.
struct Interleave {
  // Output byte j of the 192 is channel j % 3 of pixel j / 3: first red or green (bit 6 of a
  // two-table permute's index picks the second table), then blue over every third byte.
  alignas(64) uint8_t rg[3][64], b[3][64];
  uint64_t blue[3] = {0, 0, 0};
  Interleave() {
    for (int j = 0; j < 192; ++j) {
      rg[j / 64][j % 64] = uint8_t(j / 3 | (j % 3 == 1 ? 64 : 0));
      b[j / 64][j % 64] = uint8_t(j / 3);
      if (j % 3 == 2) blue[j / 64] |= uint64_t(1) << (j % 64);
    }
  }
};
const Interleave interleave;

VPC_AVX512_FN void decode_row8_avx512(const uint8_t* src, int n, const uint8_t (*planes)[256], uint8_t* out) {
  __m512i t[3][4];
  for (int k = 0; k < 3; ++k)
    for (int q = 0; q < 4; ++q) t[k][q] = _mm512_load_si512(planes[k] + 64 * q);
  __m512i rg[3], b[3];
  for (int v = 0; v < 3; ++v) {
    rg[v] = _mm512_load_si512(interleave.rg[v]);
    b[v] = _mm512_load_si512(interleave.b[v]);
  }
  for (int x = 0; x < n; x += 64) {
    const int m = std::min(64, n - x);
    const __mmask64 in = m == 64 ? ~__mmask64(0) : (__mmask64(1) << m) - 1;
    const __m512i i = _mm512_maskz_loadu_epi8(in, src + x);
    const __mmask64 high = _mm512_movepi8_mask(i);
    __m512i ch[3];
    for (int k = 0; k < 3; ++k)
      ch[k] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t[k][0], i, t[k][1]),
                                     _mm512_permutex2var_epi8(t[k][2], i, t[k][3]));
    uint8_t* o = out + 3 * size_t(x);
    for (int v = 0; v < 3 && 3 * m > 64 * v; ++v) {
      const int left = 3 * m - 64 * v;
      const __mmask64 keep = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
      const __m512i w = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(ch[0], rg[v], ch[1]),
                                                     __mmask64(interleave.blue[v]), b[v], ch[2]);
      _mm512_mask_storeu_epi8(o + 64 * v, keep, w);
    }
  }
}
#endif

void decode_row(const uint8_t* src, int bpp, int n, const uint8_t lut[256][3], const WideLut* wide, uint8_t* out) {
  int x = 0;
  const int bytes = pixel_bytes(bpp);
#ifdef VPC_AVX512
  if (bpp <= 8 && wide && wide->by_planes) return decode_row8_avx512(src, n, wide->planes, out);
#endif
  if (bpp <= 8 && wide) x = decode_row8_wide(src, n, *wide, out);
#ifdef VPC_SSE
  if (detail::have_ssse3()) {
    if (bpp == 32) x = decode_row32_ssse3(src, n, out);
    else if (bpp == 24) x = decode_row24_ssse3(src, n, out);
    else if (bpp == 16 || bpp == 15) x = decode_row16_ssse3(src, bpp, n, out);
  }
#endif
  decode_row_plain(src + size_t(x) * bytes, bpp, n - x, lut, out + size_t(x) * 3);
}

// Decodes rows [y0, y1), columns [x0, x1), of pixels laid out `stride` bytes a row.
void decode_rows(const uint8_t* base, size_t stride, int bpp, const uint8_t lut[256][3], const Rect& r,
                 Picture& out) {
  const int bytes = pixel_bytes(bpp);
  std::unique_ptr<WideLut> wide;
  if (bpp <= 8 && !detail::plain_level()) wide = std::make_unique<WideLut>(lut);
  for (int y = r.y0; y < r.y1; ++y)
    decode_row(base + size_t(y) * stride + size_t(r.x0) * bytes, bpp, r.x1 - r.x0, lut, wide.get(),
               &out.rgb[(size_t(y) * out.width + r.x0) * 3]);
}

// The picture's size and the layout of its bytes in video memory for the mode in force.
struct Layout {
  int width = 640, height = 480, bpp = 8;
  size_t pitch = 0;  // bytes a row in video memory; 0: nothing shows (text mode)
  int rows = 0, cols = 0;  // rows and columns that video memory holds for the picture
};

Layout layout(const VideoState& s) {
  Layout l;
  if (s.kind == VideoKind::vga13) {
    l.width = 320;
    l.height = 200;
    l.pitch = 320;
    l.rows = 200;
    l.cols = 320;
    return l;
  }
  if (s.kind != VideoKind::vbe) return l;
  l.bpp = s.bpp;
  l.pitch = size_t(s.width) * pixel_bytes(s.bpp);
  l.cols = s.width < 640 ? s.width : 640;
  l.rows = s.height < 480 ? s.height : 480;
  // A mode larger than video memory shows the rows that exist.
  if (l.pitch && size_t(l.rows) * l.pitch > kVideoMemorySize) l.rows = int(kVideoMemorySize / l.pitch);
  return l;
}

}  // namespace

void Rect::add(const Rect& r) {
  if (r.empty()) return;
  if (empty()) {
    *this = r;
    return;
  }
  x0 = std::min(x0, r.x0);
  y0 = std::min(y0, r.y0);
  x1 = std::max(x1, r.x1);
  y1 = std::max(y1, r.y1);
}

void scan_out(Picture& out) {
  const VideoState s = video_state();
  uint8_t lut[256][3];
  widen_dac(lut);
  const Layout l = layout(s);
  out.width = l.width;
  out.height = l.height;
  out.rgb.assign(size_t(l.width) * l.height * 3, 0);
  if (l.pitch) decode_rows(video_memory(), l.pitch, l.bpp, lut, {0, 0, l.cols, l.rows}, out);
}

Picture scan_out() {
  Picture p;
  scan_out(p);
  return p;
}

void scan_out_display(Picture& out) {
  scan_out(out);
  if (out.width == 640 && out.height == 480) return;
  Fit fit;
  fit.set(out.width, out.height, 640, 480);
  std::vector<uint32_t> px(640 * 480);
  fit.draw(out, {0, 0, out.width, out.height}, px.data(), 640);
  out.width = 640;
  out.height = 480;
  out.rgb.resize(640 * 480 * 3);
  for (size_t i = 0; i < px.size(); ++i) {
    out.rgb[i * 3] = uint8_t(px[i] >> 16);
    out.rgb[i * 3 + 1] = uint8_t(px[i] >> 8);
    out.rgb[i * 3 + 2] = uint8_t(px[i]);
  }
}

// ---- The hand-over ----

namespace {

constexpr int kBlock = ChangeMap::kBlock;
// A picture is at most 640 pixels wide: the blocks of a row fit one word.
static_assert(640 <= 64 * kBlock);

std::atomic<bool> wanted{false};
std::mutex latch_mutex;
Frame latched;     // the latest frame handed over
Rect latched_new;  // what changed in it since the display last took it
// Since the display last took the frame: per row, the blocks of kBlock columns whose colours
// can have changed (their bytes did, or the DAC entry of one of their pixels); and whether the
// whole picture is new (a mode set), whatever the marks say.
std::vector<uint64_t> latched_marks;
bool latched_whole = false;

// A row is at most 640 pixels of 4 bytes; bit k of word w of its Differing is set where byte
// 64 w + k of the row differed (one word more, always 0, so that a block can be read across
// the last word).
constexpr size_t kRowWords = 640 * 4 / 64;
using Differing = uint64_t[kRowWords + 1];

// Brings row `to` of n bytes up to `from` and notes in d where they differed. One pass: each
// vector is compared and then stored.
#ifdef VPC_AVX2
VPC_AVX2_FN size_t copy_noting_avx2(const uint8_t* from, uint8_t* to, size_t n, Differing& d) {
  size_t at = 0;
  for (; at + 64 <= n; at += 64) {
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + 32));
    const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + at));
    const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + at + 32));
    const uint64_t equal = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s0, t0)))) |
                           uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s1, t1)))) << 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), s0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + 32), s1);
    d[at / 64] = ~equal;
  }
  return at;
}
#endif

void copy_noting(const uint8_t* from, uint8_t* to, size_t n, Differing& d) {
  size_t at = 0;
#ifdef VPC_AVX2
  if (detail::have_avx2()) at = copy_noting_avx2(from, to, n, d);
#endif
#ifdef VPC_SSE
  if (!detail::plain_level())
    for (; at + 64 <= n; at += 64) {
      uint64_t equal = 0;
      for (size_t v = 0; v < 64; v += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + v));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + at + v));
        equal |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(s, t)))) << v;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + v), s);
      }
      d[at / 64] = ~equal;
    }
#endif
  for (; at < n; at += 64) {
    const size_t m = std::min<size_t>(64, n - at);
    uint64_t w = 0;
    for (size_t k = 0; k < m; ++k) w |= uint64_t(from[at + k] != to[at + k]) << k;
    std::memcpy(to + at, from + at, m);
    d[at / 64] = w;
  }
  for (size_t w = (n + 63) / 64; w <= kRowWords; ++w) d[w] = 0;
}

// From what differed in a row of n bytes (not all alike), pixels of P bytes: [a, b) spans the
// bytes that differed, and the result marks the blocks of kBlock pixels in which a byte that
// makes a colour did (all but the fourth byte of each pixel of 32 bits).
uint64_t differing_blocks(const Differing& d, size_t n, int P, size_t& a, size_t& b) {
  size_t first = 0, last = (n - 1) / 64;
  while (!d[first]) ++first;
  while (!d[last]) --last;
  a = first * 64 + unsigned(__builtin_ctzll(d[first]));
  b = last * 64 + unsigned(64 - __builtin_clzll(d[last]));
  const size_t B = size_t(kBlock) * P;  // 16 to 64 bits
  const uint64_t shown = P == 4 ? 0x7777777777777777u : ~uint64_t(0);
  const uint64_t width = B == 64 ? ~uint64_t(0) : (uint64_t(1) << B) - 1;
  uint64_t marks = 0;
  int k = int(a / B);
  for (size_t o = size_t(k) * B; o < b; o += B, ++k) {
    const size_t w = o / 64, s = o % 64;
    uint64_t v = d[w] >> s;
    if (s) v |= d[w + 1] << (64 - s);
    marks |= uint64_t((v & width & shown) != 0) << k;
  }
  return marks;
}

// Copies the visible part of video memory into `latched`; true when anything changed.
bool latch_locked(const VideoState& s, const uint8_t lut[256][3]) {
  const Layout l = layout(s);
  const Rect all{0, 0, l.width, l.height};
  const bool eight = l.bpp <= 8;
  const size_t row = l.pitch ? size_t(l.cols) * pixel_bytes(l.bpp) : 0;
  const bool fresh = latched.state.generation != s.generation || latched.width != l.width ||
                     latched.height != l.height || latched.bpp != l.bpp || latched.row_bytes != row ||
                     latched.bytes.size() != row * size_t(l.rows);
  const bool colours = eight && std::memcmp(latched.lut, lut, sizeof latched.lut) != 0;
  if (fresh) {
    latched.state = s;
    latched.width = l.width;
    latched.height = l.height;
    latched.bpp = l.bpp;
    latched.row_bytes = row;
    latched.bytes.resize(row * size_t(l.rows));
    for (int y = 0; y < l.rows; ++y) std::memcpy(&latched.bytes[y * row], video_memory() + y * l.pitch, row);
    std::memcpy(latched.lut, lut, sizeof latched.lut);
    latched_marks.assign(size_t(l.height), 0);
    latched_whole = true;
    latched_new.add(all);
    return true;
  }
  // Row by row: a row that differs is brought up to date and compared at once; its blocks that
  // differ are marked, the span of bytes that differ widens the rectangle.
  const int bytes = pixel_bytes(l.bpp);
  Rect changed;
  Differing d;
  for (int y = 0; y < l.rows; ++y) {
    const uint8_t* src = video_memory() + y * l.pitch;
    uint8_t* dst = &latched.bytes[y * row];
    if (std::memcmp(src, dst, row) == 0) continue;
    copy_noting(src, dst, row, d);
    size_t a, b;
    latched_marks[size_t(y)] |= differing_blocks(d, row, bytes, a, b);
    changed.add({int(a) / bytes, y, int(b + bytes - 1) / bytes, y + 1});
  }
  if (colours) {
    // The pixels of the entries that changed show other colours: their blocks are marked too.
    bool other[256];
    for (int i = 0; i < 256; ++i) other[i] = std::memcmp(latched.lut[i], lut[i], 3) != 0;
    for (int y = 0; y < l.rows; ++y) {
      const uint8_t* p = &latched.bytes[y * row];
      uint64_t m = 0;
      for (size_t x = 0; x < row; ++x) m |= uint64_t(other[p[x]]) << (x / kBlock);
      latched_marks[size_t(y)] |= m;
    }
    changed = all;
  }
  latched.state = s;
  std::memcpy(latched.lut, lut, sizeof latched.lut);
  latched_new.add(changed);
  return !changed.empty();
}

// Forgets what changed, for the display has taken it.
void taken_locked() {
  latched_new = Rect{};
  std::fill(latched_marks.begin(), latched_marks.end(), 0);
  latched_whole = false;
}

}  // namespace

void request_frame() { wanted.store(true, std::memory_order_release); }
bool frame_requested() { return wanted.load(std::memory_order_acquire); }

Rect take_frame(Frame& f) {
  std::lock_guard<std::mutex> lock(latch_mutex);
  Rect r = latched_new;
  taken_locked();
  if (r.empty()) return r;
  const bool same = f.width == latched.width && f.height == latched.height && f.bpp == latched.bpp &&
                    f.row_bytes == latched.row_bytes && f.bytes.size() == latched.bytes.size();
  f.state = latched.state;
  std::memcpy(f.lut, latched.lut, sizeof f.lut);
  if (!same) {
    f.width = latched.width;
    f.height = latched.height;
    f.bpp = latched.bpp;
    f.row_bytes = latched.row_bytes;
    f.bytes = latched.bytes;
    return {0, 0, f.width, f.height};
  }
  if (!f.row_bytes) return r;
  const int bytes = pixel_bytes(f.bpp);
  const int rows = int(f.bytes.size() / f.row_bytes);
  for (int y = r.y0; y < std::min(r.y1, rows); ++y) {
    const size_t at = y * f.row_bytes + size_t(r.x0) * bytes;
    const size_t n = std::min(size_t(r.x1 - r.x0) * bytes, f.row_bytes - size_t(r.x0) * bytes);
    std::memcpy(&f.bytes[at], &latched.bytes[at], n);
  }
  return r;
}

namespace {

// The part video memory holds of the part c of a frame's picture (the rest shows black).
Rect held(const Frame& f, const Rect& c) {
  if (!f.row_bytes) return {c.x0, c.y0, c.x0, c.y0};
  const int bytes = pixel_bytes(f.bpp);
  const int rows = int(f.bytes.size() / f.row_bytes), cols = int(f.row_bytes) / bytes;
  return {c.x0, c.y0, std::max(c.x0, std::min(c.x1, cols)), std::max(c.y0, std::min(c.y1, rows))};
}

// Decodes the blocks `marks` marks of a frame into `out`, already of its picture's size, a run
// of marked blocks at a time; with `changes`, marks the same blocks there.
void decode_marked(const Frame& f, const std::vector<uint64_t>& marks, Picture& out, ChangeMap* changes) {
  const int bytes = pixel_bytes(f.bpp);
  const int cols = f.row_bytes ? int(f.row_bytes) / bytes : 0;
  std::unique_ptr<WideLut> wide;
  if (f.bpp <= 8 && !detail::plain_level()) wide = std::make_unique<WideLut>(f.lut);
  const size_t block = size_t(kBlock) * bytes;
  for (size_t y = 0; y < marks.size(); ++y) {
    // The blocks of the next row are asked for while this row decodes: they were written on the
    // thread that handed them over, and the runs are too short for the processor to see a stream.
    if (y + 1 < marks.size())
      for (uint64_t n = marks[y + 1]; n; n &= n - 1) {
        const uint8_t* p = f.bytes.data() + (y + 1) * f.row_bytes + unsigned(__builtin_ctzll(n)) * block;
        __builtin_prefetch(p);
        __builtin_prefetch(p + block - 1);
      }
    uint64_t m = marks[y];
    if (!m) continue;
    if (changes) {
      changes->rows[y] = m;
      const int lo = __builtin_ctzll(m) * kBlock, hi = (64 - __builtin_clzll(m)) * kBlock;
      changes->box.add({lo, int(y), std::min(hi, f.width), int(y) + 1});
    }
    const uint8_t* src = f.bytes.data() + y * f.row_bytes;
    uint8_t* o = &out.rgb[y * size_t(out.width) * 3];
    ChangeMap::runs(m, [&](int b0, int b1) {
      const int x0 = b0 * kBlock, x1 = std::min(cols, b1 * kBlock);
      if (x0 < x1) decode_row(src + size_t(x0) * bytes, f.bpp, x1 - x0, f.lut, wide.get(), o + size_t(x0) * 3);
    });
  }
}

}  // namespace

Rect take_decoded(Picture& out, ChangeMap* changes) {
  // The display asks for the next frame after it has taken this one, so a writing thread
  // seldom finds the latch held while it decodes.
  std::lock_guard<std::mutex> lock(latch_mutex);
  Rect r = latched_new;
  if (changes) {
    changes->box = Rect{};
    changes->rows.assign(size_t(std::max(latched.height, 0)), 0);
  }
  if (r.empty()) {
    taken_locked();
    return r;
  }
  const bool whole = latched_whole || out.width != latched.width || out.height != latched.height ||
                     out.rgb.size() != size_t(latched.width) * latched.height * 3;
  if (whole) {
    r = {0, 0, latched.width, latched.height};
    decode_frame(latched, r, out);
    if (changes && !r.empty()) {
      const int blocks = (latched.width + kBlock - 1) / kBlock;
      for (uint64_t& m : changes->rows) m = blocks >= 64 ? ~uint64_t(0) : (uint64_t(1) << blocks) - 1;
      changes->box = r;
    }
  } else {
    decode_marked(latched, latched_marks, out, changes);
  }
  taken_locked();
  return r;
}

void decode_frame(const Frame& f, const Rect& r, Picture& out) {
  if (out.width != f.width || out.height != f.height || out.rgb.size() != size_t(f.width) * f.height * 3) {
    out.width = f.width;
    out.height = f.height;
    out.rgb.assign(size_t(f.width) * f.height * 3, 0);
  }
  Rect c{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, f.width), std::min(r.y1, f.height)};
  if (c.empty()) return;
  // What video memory holds for the picture is decoded; black where it holds nothing (text
  // mode, a smaller mode).
  const Rect d = held(f, c);
  if (!d.empty()) decode_rows(f.bytes.data(), f.row_bytes, f.bpp, f.lut, d, out);
  for (int y = c.y0; y < c.y1; ++y) {
    const int from = y < d.y1 ? d.x1 : c.x0;
    if (from < c.x1) std::memset(&out.rgb[(size_t(y) * out.width + from) * 3], 0, size_t(c.x1 - from) * 3);
  }
}

namespace detail {

void hand_over() {
  if (!wanted.load(std::memory_order_acquire)) return;
  const VideoState s = video_state();
  uint8_t lut[256][3];
  widen_dac(lut);
  bool changed;
  {
    std::lock_guard<std::mutex> lock(latch_mutex);
    changed = latch_locked(s, lut);
    wanted.store(false, std::memory_order_release);
  }
  const Backend* b = backend();
  if (changed && b && b->frame_ready) b->frame_ready();
}

void reset_hand_over() {
  std::lock_guard<std::mutex> lock(latch_mutex);
  latched = Frame{};
  latched_new = Rect{};
  latched_marks.clear();
  latched_whole = false;
  wanted = false;
}

}  // namespace detail

namespace {
// Binary PPM, or BMP when `bmp`.
bool write_picture_to(const Picture& p, bool bmp, FILE* f) {
  if (!bmp) {
    std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    if (std::fwrite(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) return false;
    return std::fflush(f) == 0;
  }
  // A bottom-up 24-bit BMP, rows padded to four bytes.
  const uint32_t row = uint32_t(p.width) * 3, pad = (4 - row % 4) % 4;
  const uint32_t data = (row + pad) * uint32_t(p.height), size = 54 + data;
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  h[26] = 1;
  h[28] = 24;
  put32(34, data);
  if (std::fwrite(h, 1, 54, f) != 54) return false;
  std::vector<uint8_t> line(row + pad, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    const uint8_t* s = &p.rgb[size_t(y) * row];
    for (int x = 0; x < p.width; ++x) {
      line[x * 3] = s[x * 3 + 2];
      line[x * 3 + 1] = s[x * 3 + 1];
      line[x * 3 + 2] = s[x * 3];
    }
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
  }
  return std::fflush(f) == 0;
}
}  // namespace

// Written whole and put in place in one step, like every file the machine writes.
bool write_picture(const Picture& p, const std::string& path) {
  const bool bmp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  std::string dir, name;
  newfile_split(path, &dir, &name);
  newfile nf;
  if (name.empty() || !newfile_open(&nf, dir)) return false;
  const bool ok = write_picture_to(p, bmp, nf.f) && newfile_replace(&nf, name) == NEWFILE_OK;
  newfile_close(&nf);
  return ok;
}

}  // namespace vpc
