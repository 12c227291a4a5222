// The about screen's frame work: fire, palettes, meteors, moon, lit picture, bolts and clouds.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "screens/ABT.h"
#include "screens/about.h"
#include "video/cpu.h"
#include "video/gengcpp.h"

// The terms of the picture's lighting that depend on its pixels alone, for rows 1 to 127 (row
// 0 is never drawn): the light-table row and column a pixel's slope gives with the light at
// the origin, its alpha and its colour bytes in the screen's order. A black pixel's row lies
// outside the table for every light, so it is never drawn.
struct about_picture_prep {
  std::vector<_BGRA> from;  // the picture the terms were made from
  std::vector<int16_t> fy, fx;
  std::vector<unsigned char> h, col;
};

namespace {

const int kW = 640;
const int kFireCells = 640 * 500;
const int kFireLast = 317439;  // last cell of row 495

template <typename T>
T* zalloc(size_t n) {
  return (T*)std::calloc(n, sizeof(T));
}

int imin(int a, int b) { return a < b ? a : b; }
int imax(int a, int b) { return a > b ? a : b; }

int64_t step(about_clock clk) { return clk() >> 16; }

// Single-precision frame time.
float frametime(about_clock clk) { return (float)clk() * 0.00001f; }

}  // namespace

unsigned char about_lighttable_entry(int r, int c) {
  double d2 = (double)((r - 255) * (r - 255) + (c - 255) * (c - 255));
  return (unsigned char)(int)(255.0 / (d2 * 0.005 + 1.0));
}

void about_fill_lighttable(unsigned char* lt) {
  for (int r = 0; r < 512; r++)
    for (int c = 0; c < 512; c++) lt[r * 512 + c] = about_lighttable_entry(r, c);
}

void about_base_palette(_BGR* palet) {
  Shade_Pal(0, 63, palet, 0, 0, 0, 127, 31, 0);
  Shade_Pal(64, 127, palet, 127, 31, 0, 255, 127, 0);
  Shade_Pal(128, 383, palet, 255, 127, 0, 255, 255, 0);
  Shade_Pal(384, 1023, palet, 255, 255, 0, 255, 255, 255);
}

void about_flash_palette(_BGR* palet, int a) {
  int v = (255 * a) >> 4, w = (255 * a) >> 5;
  int m1 = (v + 127) >> 1, m2 = (v + 31) >> 1;
  Shade_Pal(0, 63, palet, v, v, v, m1, m2, w);
  Shade_Pal(64, 127, palet, m1, m2, w, 255, m1, w);
  Shade_Pal(128, 383, palet, 255, m1, w, 255, 255, w);
  Shade_Pal(384, 1023, palet, 255, 255, w, 255, 255, 255);
}

int about_flash_level(int64_t ph) {
  int d = (int)(ph > 4 ? ph - 4 : 4 - ph);
  return imin(4, imax(0, 5 - d));
}

int about_next_lfrq() {
  int r1 = std::rand();
  int r2 = std::rand();
  int r3 = std::rand();
  int q = ((r1 % 4) * (r2 % 4) + r3 % 4) >> 2;
  static const int masks[4] = {255, 127, 63, 31};
  return masks[q];
}

void about_build_moon(_BGRA* moon, int s) {
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      _BGRA& m = moon[i * 64 + j];
      int d = (i - 31) * (i - 31) + (j - 31) * (j - 31);
      int e = (i - 31 + s) * (i - 31 + s) + (j - 31 - s) * (j - 31 - s);
      if (d <= 624 && e > 625) {
        unsigned char g = (unsigned char)(192 + (std::rand() & 31));
        m.b = m.g = m.r = g;
        m.a = (unsigned char)imin(255, (int)((625 - d) * 0.5));
      } else {
        m.a = 0;
      }
    }
}

// Velocity of a new meteor; its position is set by the caller.
static void meteorspeed(about_state& st, int p) {
  int r = std::rand();
  st.psx[p] = (float)((300 - r % 700) * 0.01);
  r = std::rand();
  st.psy[p] = (float)((r % 150) * 0.01 + 4.5);
}

void about_new_meteor(about_state& st, int p) {
  int r = std::rand();
  st.px[p] = (float)(r % 1280 - 320);
  r = std::rand();
  st.py[p] = (float)(-(r & 511));
  meteorspeed(st, p);
}

void about_restart_meteor(about_state& st, int p) {
  int r = std::rand();
  st.px[p] = (float)(r % 1280 - 320);
  int r1 = std::rand();
  int r2 = std::rand();
  int r3 = std::rand();
  st.py[p] = (float)(-((r1 % 17) * (r2 % 17) + r3 % 17));
  meteorspeed(st, p);
}

bool about_init(about_state& st) {
  st.buf = zalloc<uint16_t>(kFireCells);
  st.map = zalloc<uint16_t>(kFireCells);
  st.lighttable = zalloc<unsigned char>(512 * 512 + 3);  // 3 to spare for four-byte reads of the last entry
  st.moon = zalloc<_BGRA>(64 * 64);
  st.bmp = zalloc<_BGRA>(256 * 128);
  st.palet = zalloc<_BGR>(4096);
  st.cloudx = zalloc<uint16_t>(640);
  st.cloudblend = zalloc<unsigned char>(256 * 256);
  st.palet32 = zalloc<uint32_t>(4096);
  if (!st.buf || !st.map || !st.lighttable || !st.moon || !st.bmp || !st.palet || !st.cloudx ||
      !st.cloudblend || !st.palet32)
    return false;
  for (int i = 0; i < 128; i++) {
    const unsigned char* src = ABT_BMP + i * 768;
    _BGRA* dst = st.bmp + (127 - i) * 256;
    for (int j = 0; j < 256; j++) {
      dst[j].b = src[3 * j];
      dst[j].g = src[3 * j + 1];
      dst[j].r = src[3 * j + 2];
    }
  }
  return true;
}

void about_prepare(about_state& st) {
  if (st.cloud1)
    for (int i = 0; i < 1024 * 128; i++) st.cloud1[i] >>= 1;
  if (st.cloud2)
    for (int i = 0; i < 1024 * 160; i++) st.cloud2[i] >>= 1;
  for (int i = 0; i < 256 * 128; i++) {
    _BGRA& p = st.bmp[i];
    p.a = (unsigned char)(int)(0.299f * p.r + 0.587f * p.g + 0.114f * p.b);
  }
  about_fill_lighttable(st.lighttable);
  about_base_palette(st.palet);
  for (int i = 1024; i < 4096; i++) st.palet[i] = _BGR{255, 255, 255};
  // A cloud pixel's blend depends only on its intensity and the screen value under it.
  for (int g = 0; g < 256; g++) {
    int a = imin(4 * g, 255);
    for (int v = 0; v < 256; v++)
      st.cloudblend[g * 256 + v] =
          a ? (unsigned char)((g * a + v * (255 - a)) >> 8) : (unsigned char)v;
  }
  for (int p = 0; p < 10; p++) about_new_meteor(st, p);
  st.s = std::rand() % 15 + 5;
  about_build_moon(st.moon, st.s);
}

void about_start(about_state& st, float u) {
  st.T = u;
  st.lfrq = 255;
  st.lstat = 0;
  st.moonx = -64;
}

void about_free(about_state& st) {
  std::free(st.buf);
  std::free(st.map);
  std::free(st.lighttable);
  std::free(st.moon);
  std::free(st.bmp);
  std::free(st.palet);
  std::free(st.cloudx);
  std::free(st.cloudblend);
  std::free(st.palet32);
  std::free(st.cloud1);
  std::free(st.cloud2);
  delete st.picprep;
  std::free(st.light1);
  std::free(st.light2);
  st = about_state();
}

// The fire step one cell at a time, the reference for the vector form below: each cell the
// rounded sixteenth of fifteen cells below it.
void about_fire_literal(uint16_t* buf, uint16_t* map, _BGR* screen, const _BGR* palet) {
  static const int off[15][2] = {{-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-2, 2},
                                 {-1, 2}, {0, 2}, {1, 2},  {2, 2}, {-2, 3},
                                 {-1, 3}, {0, 3}, {1, 3},  {2, 3}, {0, 4}};
  for (int n = 2; n <= kFireLast; n++) {
    int sum = 0;
    for (const auto& o : off) sum += buf[n + o[0] + kW * o[1]];
    map[n] = (uint16_t)((sum + 15) >> 4);
  }
  std::memcpy(buf, map, kFireCells * sizeof(uint16_t));
  for (int n = 0; n < 640 * 480; n++) screen[n] = palet[map[n] & 4095];
}

namespace {

// A cell is the rounded sixteenth of the sum of two pairs (the cells beside it in its own row
// and the row below), two fives (rows +2 and +3, columns -2 to +2) and one cell (row +4). Each
// pair and five serves two rows of cells, so the step goes down the field row by row and keeps
// the lower pair and five of the row above, column by column. A sum is at most 15 x 4095 and
// fits in 16 bits. V is eight lanes, sixteen with AVX2 or thirty-two with AVX-512.
//
// The step works in place: a row's new cells replace its old ones only after everything that
// reads them has. Its own row is read only through the pairs kept from the row above, the
// rows below are still old, and the one cell of its own row that it reads directly (its last,
// which the first cell's lower pair reaches round the edge) is loaded before the row's first
// store. So one field of 640 KB is read and written instead of two.
// The helpers below are always inlined, so no vector crosses a call and the warning about the
// vector-passing ABI of a wider V does not apply. GCC 12 also warns that the undefined value
// its own AVX-512 intrinsics start from is uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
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

#if defined(__x86_64__) || defined(__i386__)
#define AVX512_FN __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// The same with AVX2: the colours gathered, four to a lane packed into twelve bytes, and each
// lane stored with sixteen bytes whose last four the next store overwrites. The last row's
// last step goes out in the exact stores, since nothing follows it.
AVX2_FN void firepalette16row(const uint16_t* m, const uint32_t* palet32, unsigned char* o, bool last) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i mask = _mm256_set1_epi32(4095);
  const int end = last ? kW - 8 : kW;
  int x = 0;
  for (; x < end; x += 8) {
    const __m256i idx =
        _mm256_and_si256(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x))), mask);
    const __m256i px = _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(palet32), idx, 4), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * x), _mm256_castsi256_si128(px));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * x + 12), _mm256_extracti128_si256(px, 1));
  }
  for (; x < kW; x += 8) firepixels(m + x, palet32, o + 3 * x);
}
struct firepalette16 {
  const uint32_t* palet32;
  void operator()(const uint16_t* m, unsigned char* o, bool last) const { firepalette16row(m, palet32, o, last); }
};

// The fire's first 256 colours one channel at a time (blue, green, red), for AVX-512's byte
// permutes: most of the field holds small values, so sixty-four pixels whose values all lie
// below 256 are looked up sixty-four at a time in registers, without a gather.
struct fireplanes {
  alignas(64) unsigned char c[3][256];
};

// Where each of the 192 bytes of 64 screen pixels comes from: for the three 64-byte stores, the
// index of a blue or green byte in the blue and green planes taken together (green from 64 on),
// and of a red byte in the red plane, with the mask of the red bytes.
struct fireweave {
  alignas(64) unsigned char bg[3][64], r[3][64];
  uint64_t red[3];
  // For colours gathered four bytes a pixel: the byte of each of the 192 in two gathered
  // vectors taken together, the first of which holds pixels 0-15, 16-31 or 32-47 for the
  // three stores.
  alignas(64) unsigned char quad[3][64];
  fireweave() {
    for (int v = 0; v < 3; v++) {
      red[v] = 0;
      for (int k = 0; k < 64; k++) {
        const int q = 64 * v + k, p = q / 3, ch = q % 3;
        bg[v][k] = (unsigned char)(ch == 1 ? 64 + p : p);
        r[v][k] = (unsigned char)p;
        if (ch == 2) red[v] |= uint64_t(1) << k;
        quad[v][k] = (unsigned char)(4 * p + ch - 64 * v);
      }
    }
  }
};
const fireweave kWeave;

// 64 pixels of a fire row whose values may reach 4095: gathered, four bytes a pixel, and packed.
AVX512_FN inline void firegather64(const uint16_t* m, const uint32_t* palet32, unsigned char* o,
                                   const __m512i* quad) {
  const __m512i mask = _mm512_set1_epi32(4095);
  __m512i g[4];
  for (int k = 0; k < 4; k++) {
    const __m512i idx =
        _mm512_and_si512(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 16 * k))), mask);
    g[k] = _mm512_i32gather_epi32(idx, palet32, 4);
  }
  for (int v = 0; v < 3; v++)
    _mm512_storeu_si512(o + 64 * v, _mm512_permutex2var_epi8(g[v], quad[v], g[v + 1]));
}

AVX512_FN void firepalette64row(const uint16_t* m, const uint32_t* palet32, const fireplanes& pl,
                                unsigned char* o) {
  __m512i t[3][4], bg[3], r[3], quad[3];
  for (int ch = 0; ch < 3; ch++)
    for (int k = 0; k < 4; k++) t[ch][k] = _mm512_load_si512(pl.c[ch] + 64 * k);
  for (int v = 0; v < 3; v++) {
    bg[v] = _mm512_load_si512(kWeave.bg[v]);
    r[v] = _mm512_load_si512(kWeave.r[v]);
    quad[v] = _mm512_load_si512(kWeave.quad[v]);
  }
  const __m512i high = _mm512_set1_epi16((short)0xFF00);
  for (int x = 0; x < kW; x += 64, o += 192) {
    const __m512i a = _mm512_loadu_si512(m + x), b = _mm512_loadu_si512(m + x + 32);
    if (_mm512_test_epi16_mask(_mm512_or_si512(a, b), high)) {
      firegather64(m + x, palet32, o, quad);
      continue;
    }
    const __m512i idx = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(a)), _mm512_cvtepi16_epi8(b), 1);
    const __mmask64 upper = _mm512_movepi8_mask(idx);  // values 128 to 255
    __m512i c[3];
    for (int ch = 0; ch < 3; ch++)
      c[ch] = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t[ch][0], idx, t[ch][1]),
                                     _mm512_permutex2var_epi8(t[ch][2], idx, t[ch][3]));
    for (int v = 0; v < 3; v++) {
      const __m512i w = _mm512_permutex2var_epi8(c[0], bg[v], c[1]);
      _mm512_storeu_si512(o + 64 * v, _mm512_mask_permutexvar_epi8(w, kWeave.red[v], r[v], c[2]));
    }
  }
}
struct firepalette64 {
  const uint32_t* palet32;
  const fireplanes* planes;
  void operator()(const uint16_t* m, unsigned char* o, bool) const { firepalette64row(m, palet32, *planes, o); }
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

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the fire's pixel stores assume little-endian bytes"
#endif

typedef uint16_t v8 __attribute__((vector_size(16)));
void firefield8(uint16_t* field, unsigned char* out, const uint32_t* palet32) {
  firefield<v8>(field, out, firepalette8{palet32});
}
#if defined(__x86_64__) || defined(__i386__)
typedef uint16_t v16 __attribute__((vector_size(32)));
AVX2_FN void firefield16(uint16_t* field, unsigned char* out, const uint32_t* palet32) {
  firefield<v16>(field, out, firepalette16{palet32});
}
typedef uint16_t v32 __attribute__((vector_size(64)));
AVX512_FN void firefield32(uint16_t* field, unsigned char* out, const uint32_t* palet32) {
  fireplanes pl;
  for (int i = 0; i < 256; i++)
    for (int ch = 0; ch < 3; ch++) pl.c[ch][i] = (unsigned char)(palet32[i] >> (8 * ch));
  firefield<v32>(field, out, firepalette64{palet32, &pl});
}

#endif

}  // namespace

void about_fire_fast(uint16_t* buf, _BGR* screen, const uint32_t* palet32) {
  unsigned char* out = (unsigned char*)screen;
#if defined(__x86_64__) || defined(__i386__)
  if (pixels::at_least(pixels::Level::avx512))
    firefield32(buf, out, palet32);
  else if (pixels::at_least(pixels::Level::avx2))
    firefield16(buf, out, palet32);
  else
#endif
    firefield8(buf, out, palet32);
  // The cells a step never writes are 0.
  buf[0] = buf[1] = 0;
  std::memset(buf + kFireLast + 1, 0, (kFireCells - kFireLast - 1) * sizeof(uint16_t));
}

namespace {

void lightning(about_state& st, about_clock clk) {
  int64_t ph = step(clk) & st.lfrq;
  if (ph <= 8) {
    int a = about_flash_level(step(clk) & st.lfrq);
    about_flash_palette(st.palet, a);
    st.lht = 1;
    if (st.lstat == 0) {
      st.l1x = std::rand() % (620 - st.l1w) + 10;
      st.l1y = std::rand() % 15;
      st.l2x = std::rand() % (620 - st.l2w) + 10;
      st.l2y = std::rand() % 15;
      st.lstat = 1;
    }
  } else {
    st.lht = 0;
    if (st.lstat == 1) {
      st.lfrq = about_next_lfrq();
      about_base_palette(st.palet);
      st.lstat = 0;
    }
  }
}

}  // namespace

void about_move_meteors(about_state& st, float dt) {
  for (int p = 0; p < 10; p++) {
    st.px[p] += dt * st.psx[p];
    st.py[p] += dt * st.psy[p];
    // Within the fire field only: trunc(px) in 0..639, trunc(py) in 0..499.
    if (st.px[p] > -1.0f && st.px[p] < 640.0f && st.py[p] > -1.0f && st.py[p] < 500.0f)
      st.buf[(int)st.py[p] * kW + (int)st.px[p]] = 4095;
    if (st.py[p] > 480 || (st.px[p] < 0 && st.psx[p] < 0) || (st.px[p] > 640 && st.psx[p] > 0))
      about_restart_meteor(st, p);
  }
}

namespace {

void sparks(about_state& st) {
  for (int i = 0; i < 400; i++) {
    int r1 = std::rand();
    int r2 = std::rand();
    st.buf[(499 - r2 % 20) * kW + r1 % 640] = 4095;
  }
}

void drawmoon(about_state& st, _BGR* screen, float dt) {
  st.moonx += dt;
  if (st.moonx > 640) {
    st.s = (st.s + 2 + std::rand() % 3) % 26;
    about_build_moon(st.moon, st.s);
    st.moonx = -64;
  }
  int mx = (int)st.moonx;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      const _BGRA& m = st.moon[i * 64 + j];
      int x = mx + j;
      if (m.a == 0 || x < 0 || x > 639) continue;
      _BGR& o = screen[(7 + i) * kW + x];
      int a = m.a;
      o.b = (unsigned char)(((255 - a) * o.b + a * m.b) >> 8);
      o.g = (unsigned char)(((255 - a) * o.g + a * m.g) >> 8);
      o.r = (unsigned char)(((255 - a) * o.r + a * m.r) >> 8);
    }
}

}  // namespace

void about_draw_picture(about_state& st, _BGR* screen) {
  const _BGRA* bmp = st.bmp;
  const unsigned char* lt = st.lighttable;
  if (st.lht) {
    st.lx = ((2 * st.l1x + st.l1w + 2 * st.l2x + st.l2w + 3840) >> 4) - 320;
    for (int i = 1; i < 128; i++)
      for (int j = 0; j < 256; j++) {
        const _BGRA& p = bmp[i * 256 + j];
        if (p.r == 0 && p.g == 0 && p.b == 0) continue;
        int h = p.a, hl = bmp[i * 256 + j - 1].a, hu = bmp[(i - 1) * 256 + j].a;
        int ny = hu - h + 262, nx = hl - h - st.lx;
        if (ny < 0 || ny > 511 || nx + 255 < 0 || nx + 255 > 511) continue;
        int L = lt[ny * 512 + nx + 255];
        _BGR& o = screen[(176 + i) * kW + 192 + j];
        o.b = (unsigned char)((((p.b * L) >> 8) * h + o.b * (255 - h)) >> 8);
        o.g = (unsigned char)((((p.g * L) >> 8) * h + o.g * (255 - h)) >> 8);
        o.r = (unsigned char)((((p.r * L) >> 8) * h + o.r * (255 - h)) >> 8);
      }
    return;
  }
  for (int m = 0; m < 10; m++) {
    if (!(st.px[m] >= 128 && st.px[m] <= 512 && st.py[m] >= 112 && st.py[m] <= 368)) continue;
    int oy = (int)(st.py[m] - 176), ox = (int)(st.px[m] - 192);
    for (int i = 1; i < 128; i++)
      for (int j = 0; j < 256; j++) {
        const _BGRA& p = bmp[i * 256 + j];
        if (p.r == 0 && p.g == 0 && p.b == 0) continue;
        int h = p.a, hx = bmp[i * 256 + j - 1].a - h, hy = bmp[(i - 1) * 256 + j].a - h;
        int ny = hy - oy + i + 255, nx = hx - ox + j;
        if (ny < 0 || ny > 511 || nx + 255 < 0 || nx + 255 > 511) continue;
        int w = (lt[ny * 512 + nx + 255] * h) >> 8;
        _BGR& o = screen[(176 + i) * kW + 192 + j];
        o.b = (unsigned char)((p.b * w + o.b * (255 - w)) >> 8);
        o.g = (unsigned char)((p.g * w + o.g * (255 - w)) >> 8);
        o.r = (unsigned char)((p.r * w + o.r * (255 - w)) >> 8);
      }
  }
}

namespace {

const int kPicRows = 127;  // rows 1 to 127
const int16_t kNoLight = 0x4000;

void prep_picture(about_picture_prep& p, const _BGRA* bmp) {
  p.from.assign(bmp, bmp + 256 * 128);
  p.fy.resize(kPicRows * 256);
  p.fx.resize(kPicRows * 256);
  p.h.resize(kPicRows * 256);
  p.col.resize(kPicRows * 256 * 3);
  for (int i = 1; i < 128; i++)
    for (int j = 0; j < 256; j++) {
      const _BGRA& c = bmp[i * 256 + j];
      const int k = (i - 1) * 256 + j;
      const int h = c.a, hl = bmp[i * 256 + j - 1].a, hu = bmp[(i - 1) * 256 + j].a;
      const bool black = c.r == 0 && c.g == 0 && c.b == 0;
      p.fy[k] = black ? kNoLight : (int16_t)(hu - h + 262);
      p.fx[k] = (int16_t)(hl - h + 255);
      p.h[k] = (unsigned char)h;
      p.col[3 * k] = c.b;
      p.col[3 * k + 1] = c.g;
      p.col[3 * k + 2] = c.r;
    }
}

#ifdef VIDEO_SSE
// 16 screen bytes blended with the picture's: by the weights W (meteor light), or by the alpha
// H after the colour is scaled by the light L (flash); where K is set the screen stays.
template <bool FLASH>
SSSE3_FN inline __m128i blend16(__m128i D, __m128i P, __m128i W, __m128i H, __m128i K) {
  const __m128i z = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  __m128i t[2];
  for (int half = 0; half < 2; half++) {
    const __m128i d = half ? _mm_unpackhi_epi8(D, z) : _mm_unpacklo_epi8(D, z);
    __m128i p = half ? _mm_unpackhi_epi8(P, z) : _mm_unpacklo_epi8(P, z);
    __m128i w = half ? _mm_unpackhi_epi8(W, z) : _mm_unpacklo_epi8(W, z);
    if (FLASH) {
      p = _mm_srli_epi16(_mm_mullo_epi16(p, w), 8);
      w = half ? _mm_unpackhi_epi8(H, z) : _mm_unpacklo_epi8(H, z);
    }
    t[half] = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(p, w), _mm_mullo_epi16(d, _mm_sub_epi16(c255, w))), 8);
  }
  const __m128i r = _mm_packus_epi16(t[0], t[1]);
  return _mm_or_si128(_mm_and_si128(K, D), _mm_andnot_si128(K, r));
}

// One picture row onto the screen: w (weights or light), h (alpha, flash only) and keep (0xFF
// where the pixel is not drawn) per pixel, spread over the pixel's three bytes.
template <bool FLASH>
SSSE3_FN void picture_row(unsigned char* o, const unsigned char* col, const unsigned char* w,
                          const unsigned char* h, const unsigned char* keep) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  for (int j = 0; j < 256; j += 16, o += 48, col += 48) {
    const __m128i W = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + j));
    const __m128i K = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + j));
    const __m128i H = FLASH ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j)) : W;
    const __m128i sp[3] = {s0, s1, s2};
    for (int v = 0; v < 3; v++) {
      __m128i* at = reinterpret_cast<__m128i*>(o + 16 * v);
      const __m128i D = _mm_loadu_si128(at);
      const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 16 * v));
      _mm_storeu_si128(at, blend16<FLASH>(D, P, _mm_shuffle_epi8(W, sp[v]),
                                          _mm_shuffle_epi8(H, sp[v]), _mm_shuffle_epi8(K, sp[v])));
    }
  }
}
#endif

}  // namespace

#ifdef VIDEO_SSE
namespace {

// Per pixel of a picture row: the light-table entry at row fy + dy, column fx + dx (+ the
// pixel's column, and times its alpha h, for a meteor), and keep set where that lies outside
// the table; eight pixels a step, the entries read one by one.
template <bool FLASH>
SSSE3_FN void light_row(const int16_t* fy, const int16_t* fx, const unsigned char* h, int dy, int dx,
                        const unsigned char* lt, unsigned char* w, unsigned char* keep) {
  const __m128i z = _mm_setzero_si128(), outside = _mm_set1_epi16(-512);
  const __m128i DY = _mm_set1_epi16((short)dy), iota = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  alignas(16) int32_t at[8];
  for (int j = 0; j < 256; j += 8) {
    __m128i ny = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fy + j)), DY);
    __m128i nc = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fx + j)),
                               FLASH ? _mm_set1_epi16((short)dx) : _mm_add_epi16(_mm_set1_epi16((short)(dx + j)), iota));
    const __m128i in = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(ny, nc), outside), z);
    ny = _mm_and_si128(ny, in);
    nc = _mm_and_si128(nc, in);
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(ny, z), 9), _mm_unpacklo_epi16(nc, z)));
    _mm_store_si128(reinterpret_cast<__m128i*>(at + 4),
                    _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(ny, z), 9), _mm_unpackhi_epi16(nc, z)));
    __m128i L = _mm_cvtsi32_si128(lt[at[0]]);
    L = _mm_insert_epi16(L, lt[at[1]], 1);
    L = _mm_insert_epi16(L, lt[at[2]], 2);
    L = _mm_insert_epi16(L, lt[at[3]], 3);
    L = _mm_insert_epi16(L, lt[at[4]], 4);
    L = _mm_insert_epi16(L, lt[at[5]], 5);
    L = _mm_insert_epi16(L, lt[at[6]], 6);
    L = _mm_insert_epi16(L, lt[at[7]], 7);
    if (!FLASH)
      L = _mm_srli_epi16(_mm_mullo_epi16(L, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(h + j)), z)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w + j), _mm_packus_epi16(L, L));
    const __m128i out = _mm_xor_si128(in, _mm_set1_epi16(-1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(keep + j), _mm_packs_epi16(out, out));
  }
}

}  // namespace
#endif

#if defined(__x86_64__) || defined(__i386__)
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // as for the fire's AVX-512 forms
#pragma GCC diagnostic ignored "-Wuninitialized"
// 64 bytes of the screen blended with the picture's, in two halves of 16-bit lanes: by the
// weights W (meteor light), or by the alpha H after the colour is scaled by the light W
// (flash).
template <bool FLASH>
AVX512_FN inline __m512i blend64(__m512i D, __m512i P, __m512i W, __m512i H) {
  const __m512i z = _mm512_setzero_si512(), c255 = _mm512_set1_epi16(255);
  __m512i t[2];
  for (int half = 0; half < 2; half++) {
    const __m512i d = half ? _mm512_unpackhi_epi8(D, z) : _mm512_unpacklo_epi8(D, z);
    __m512i p = half ? _mm512_unpackhi_epi8(P, z) : _mm512_unpacklo_epi8(P, z);
    __m512i w = half ? _mm512_unpackhi_epi8(W, z) : _mm512_unpacklo_epi8(W, z);
    if (FLASH) {
      p = _mm512_srli_epi16(_mm512_mullo_epi16(p, w), 8);
      w = half ? _mm512_unpackhi_epi8(H, z) : _mm512_unpacklo_epi8(H, z);
    }
    t[half] = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(p, w), _mm512_mullo_epi16(d, _mm512_sub_epi16(c255, w))), 8);
  }
  return _mm512_packus_epi16(t[0], t[1]);
}

// One picture row lit and drawn, 64 pixels a step: the light-table entries at row fy + dy and
// column fx + dx (+ the pixel's column for a meteor) gathered sixteen at a time where they lie
// inside the table (the table has three bytes to spare after its end for the four-byte reads),
// times the alpha h for a meteor, then each pixel's weight spread over its three bytes.
template <bool FLASH>
AVX512_FN void picture_row512(unsigned char* o, const unsigned char* col, const int16_t* fy, const int16_t* fx,
                              const unsigned char* h, int dy, int dx, const unsigned char* lt) {
  const __m512i DY = _mm512_set1_epi32(dy), outside = _mm512_set1_epi32(-512), byte = _mm512_set1_epi32(255);
  const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m512i spread[3];
  for (int v = 0; v < 3; v++) spread[v] = _mm512_load_si512(kWeave.r[v]);
  for (int j = 0; j < 256; j += 64, o += 192, col += 192) {
    __m512i L[4];
    uint64_t in = 0;
    for (int g = 0; g < 4; g++) {
      const int at = j + 16 * g;
      const __m512i ny =
          _mm512_add_epi32(_mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fy + at))), DY);
      const __m512i nc =
          _mm512_add_epi32(_mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx + at))),
                           FLASH ? _mm512_set1_epi32(dx) : _mm512_add_epi32(_mm512_set1_epi32(dx + at), iota));
      const __mmask16 inside = _mm512_testn_epi32_mask(_mm512_or_si512(ny, nc), outside);
      const __m512i idx = _mm512_add_epi32(_mm512_slli_epi32(ny, 9), nc);
      L[g] = _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), inside, idx, lt, 1), byte);
      in |= (uint64_t)inside << (16 * g);
    }
    // Sixty-four entries as bytes, in order.
    const __m512i lo = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(L[0])), _mm512_cvtepi32_epi16(L[1]), 1);
    const __m512i hi = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(L[2])), _mm512_cvtepi32_epi16(L[3]), 1);
    __m512i W, H = _mm512_setzero_si512();
    if (FLASH) {
      W = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(lo)), _mm512_cvtepi16_epi8(hi), 1);
      H = _mm512_loadu_si512(h + j);
    } else {
      const __m512i hl = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j)));
      const __m512i hh = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j + 32)));
      W = _mm512_inserti64x4(
          _mm512_castsi256_si512(_mm512_cvtepi16_epi8(_mm512_srli_epi16(_mm512_mullo_epi16(lo, hl), 8))),
          _mm512_cvtepi16_epi8(_mm512_srli_epi16(_mm512_mullo_epi16(hi, hh), 8)), 1);
    }
    const __m512i drawn = _mm512_movm_epi8(in);
    for (int v = 0; v < 3; v++) {
      const __m512i D = _mm512_loadu_si512(o + 64 * v);
      const __m512i P = _mm512_loadu_si512(col + 64 * v);
      const __m512i r = blend64<FLASH>(D, P, _mm512_permutexvar_epi8(spread[v], W),
                                       FLASH ? _mm512_permutexvar_epi8(spread[v], H) : H);
      const __mmask64 put = _mm512_movepi8_mask(_mm512_permutexvar_epi8(spread[v], drawn));
      _mm512_storeu_si512(o + 64 * v, _mm512_mask_blend_epi8(put, D, r));
    }
  }
}
#pragma GCC diagnostic pop

}  // namespace
#endif

void about_draw_picture_fast(about_state& st, _BGR* screen) {
#ifdef VIDEO_SSE
  if (!pixels::at_least(pixels::Level::sse)) return about_draw_picture(st, screen);
  bool lit = st.lht != 0;
  for (int m = 0; m < 10 && !lit; m++)
    lit = st.px[m] >= 128 && st.px[m] <= 512 && st.py[m] >= 112 && st.py[m] <= 368;
  if (!lit) return;  // the picture is not drawn at all
#if defined(__x86_64__) || defined(__i386__)
  const bool wide = pixels::at_least(pixels::Level::avx512);
#else
  const bool wide = false;
#endif
  if (!st.picprep) st.picprep = new about_picture_prep;
  about_picture_prep& p = *st.picprep;
  if (p.from.size() != 256 * 128 || std::memcmp(p.from.data(), st.bmp, 256 * 128 * sizeof(_BGRA)) != 0)
    prep_picture(p, st.bmp);
  const unsigned char* lt = st.lighttable;
  alignas(16) unsigned char w[256], keep[256];
  if (st.lht) {
    st.lx = ((2 * st.l1x + st.l1w + 2 * st.l2x + st.l2w + 3840) >> 4) - 320;
    for (int i = 1; i < 128; i++) {
      const int k = (i - 1) * 256;
#if defined(__x86_64__) || defined(__i386__)
      if (wide) {
        picture_row512<true>((unsigned char*)(screen + (176 + i) * kW + 192), &p.col[3 * k], &p.fy[k], &p.fx[k],
                             &p.h[k], 0, -st.lx, lt);
        continue;
      }
#endif
      light_row<true>(&p.fy[k], &p.fx[k], nullptr, 0, -st.lx, lt, w, keep);
      picture_row<true>((unsigned char*)(screen + (176 + i) * kW + 192), &p.col[3 * k], w, &p.h[k], keep);
    }
    return;
  }
  for (int m = 0; m < 10; m++) {
    if (!(st.px[m] >= 128 && st.px[m] <= 512 && st.py[m] >= 112 && st.py[m] <= 368)) continue;
    const int oy = (int)(st.py[m] - 176), ox = (int)(st.px[m] - 192);
    for (int i = 1; i < 128; i++) {
      const int k = (i - 1) * 256;
#if defined(__x86_64__) || defined(__i386__)
      if (wide) {
        picture_row512<false>((unsigned char*)(screen + (176 + i) * kW + 192), &p.col[3 * k], &p.fy[k], &p.fx[k],
                              &p.h[k], i - 7 - oy, -ox, lt);
        continue;
      }
#endif
      light_row<false>(&p.fy[k], &p.fx[k], &p.h[k], i - 7 - oy, -ox, lt, w, keep);
      picture_row<false>((unsigned char*)(screen + (176 + i) * kW + 192), &p.col[3 * k], w, nullptr, keep);
    }
  }
#else
  about_draw_picture(st, screen);
#endif
}

namespace {

// A bolt lights red and green; what would fall off the screen is not drawn.
void drawbolt(_BGR* screen, const unsigned char* bolt, int w, int h, int x0, int y0, int a) {
  if (!bolt) return;
  for (int i = 0; i < h; i++) {
    int y = y0 + i;
    if (y < 0 || y > 479) continue;
    for (int j = 0; j < w; j++) {
      int x = x0 + j;
      int v = bolt[i * w + j];
      int al = (a * v) >> 2;
      if (al == 0 || x < 0 || x > 639) continue;
      _BGR& o = screen[y * kW + x];
      o.r = (unsigned char)((v * al + o.r * (255 - al)) >> 8);
      o.g = (unsigned char)((v * al + o.g * (255 - al)) >> 8);
    }
  }
}

void bolts(about_state& st, _BGR* screen, about_clock clk) {
  if (!st.lht) return;
  int a = about_flash_level(step(clk) & st.lfrq);
  int ph = (int)(step(clk) & st.lfrq);
  drawbolt(screen, st.light1, st.l1w, st.l1h, st.l1x + ph, st.l1y + ph, a);
  ph = (int)(step(clk) & st.lfrq);
  drawbolt(screen, st.light2, st.l2w, st.l2h, st.l2x - ph + 9, st.l2y + ph, a);
}

// The shift of a cloud layer from the clock, as an unsigned 32-bit count of units.
uint32_t cloudunits(about_clock clk, double scale) {
  return (uint32_t)(uint64_t)((double)clk() * scale);
}

void cloudlayer_literal(about_state& st, _BGR* screen, const unsigned char* cloud, int rows,
                        int s) {
  for (int x = 0; x < 640; x++) st.cloudx[x] = (uint16_t)((s + x) & 1023);
  if (!cloud) return;
  for (int r = 0; r < rows; r++)
    for (int x = 0; x < 640; x++) {
      int g = cloud[r * 1024 + st.cloudx[x]];
      int a = imin(4 * g, 255);
      if (a == 0) continue;
      _BGR& o = screen[r * kW + x];
      o.b = (unsigned char)((g * a + o.b * (255 - a)) >> 8);
      o.g = (unsigned char)((g * a + o.g * (255 - a)) >> 8);
      o.r = (unsigned char)((g * a + o.r * (255 - a)) >> 8);
    }
}

#ifdef VIDEO_SSE
// A cloud row of 640 intensities g over the screen row o, sixteen pixels a step: the blend of
// the picture's light with the intensity as the colour and min(4 g, 255) as the weight, and
// where g is 0 the screen stays.
SSSE3_FN void cloudrow_ssse3(unsigned char* o, const unsigned char* g) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const __m128i sp[3] = {s0, s1, s2};
  for (int x = 0; x < 640; x += 16, o += 48) {
    const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i G2 = _mm_adds_epu8(G, G), A = _mm_adds_epu8(G2, G2);
    const __m128i K = _mm_cmpeq_epi8(G, _mm_setzero_si128());
    if (_mm_movemask_epi8(K) == 0xFFFF) continue;  // clear sky: nothing to blend
    for (int v = 0; v < 3; v++) {
      __m128i* at = reinterpret_cast<__m128i*>(o + 16 * v);
      _mm_storeu_si128(at, blend16<false>(_mm_loadu_si128(at), _mm_shuffle_epi8(G, sp[v]),
                                          _mm_shuffle_epi8(A, sp[v]), A, _mm_shuffle_epi8(K, sp[v])));
    }
  }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // as for the fire's AVX-512 forms
#pragma GCC diagnostic ignored "-Wuninitialized"
// The same with AVX-512, sixty-four pixels a step.
AVX512_FN void cloudrow512(unsigned char* o, const unsigned char* g) {
  __m512i spread[3];
  for (int v = 0; v < 3; v++) spread[v] = _mm512_load_si512(kWeave.r[v]);
  for (int x = 0; x < 640; x += 64, o += 192) {
    const __m512i G = _mm512_loadu_si512(g + x);
    const __mmask64 cloud = _mm512_test_epi8_mask(G, G);
    if (!cloud) continue;
    const __m512i G2 = _mm512_adds_epu8(G, G), A = _mm512_adds_epu8(G2, G2);
    const __m512i drawn = _mm512_movm_epi8(cloud);
    for (int v = 0; v < 3; v++) {
      const __m512i D = _mm512_loadu_si512(o + 64 * v);
      const __m512i W = _mm512_permutexvar_epi8(spread[v], A);
      const __m512i r = blend64<false>(D, _mm512_permutexvar_epi8(spread[v], G), W, W);
      const __mmask64 put = _mm512_movepi8_mask(_mm512_permutexvar_epi8(spread[v], drawn));
      _mm512_storeu_si512(o + 64 * v, _mm512_mask_blend_epi8(put, D, r));
    }
  }
}
#pragma GCC diagnostic pop
#endif

void cloudlayer_fast(about_state& st, _BGR* screen, const unsigned char* cloud, int rows, int s) {
  for (int x = 0; x < 640; x++) st.cloudx[x] = (uint16_t)((s + x) & 1023);
  if (!cloud) return;
#ifdef VIDEO_SSE
  if (pixels::at_least(pixels::Level::sse)) {
    // Each source row read from column s on, round the layer's 1024 columns.
    const int from = s & 1023, first = imin(640, 1024 - from);
    alignas(64) unsigned char g[640];
    for (int r = 0; r < rows; r++) {
      const unsigned char* src = cloud + r * 1024;
      std::memcpy(g, src + from, first);
      std::memcpy(g + first, src, 640 - first);
#if defined(__x86_64__) || defined(__i386__)
      if (pixels::at_least(pixels::Level::avx512)) {
        cloudrow512((unsigned char*)(screen + r * kW), g);
        continue;
      }
#endif
      cloudrow_ssse3((unsigned char*)(screen + r * kW), g);
    }
    return;
  }
#endif
  // One table look-up per channel instead of the two products.
  for (int r = 0; r < rows; r++) {
    const unsigned char* src = cloud + r * 1024;
    unsigned char* o = (unsigned char*)(screen + r * kW);
    for (int x = 0; x < 640; x++, o += 3) {
      int g = src[(s + x) & 1023];
      if (g == 0) continue;
      const unsigned char* t = st.cloudblend + g * 256;
      o[0] = t[o[0]];
      o[1] = t[o[1]];
      o[2] = t[o[2]];
    }
  }
}

void clouds(about_state& st, _BGR* screen, about_clock clk, bool literal) {
  uint32_t k1 = cloudunits(clk, 0.001);
  int s1 = (int)((float)k1 * 0.01f) % 1024;
  (literal ? cloudlayer_literal : cloudlayer_fast)(st, screen, st.cloud1, 128, s1);
  uint32_t k2 = cloudunits(clk, 0.0012);
  int s2 = (int)((float)k2 * 0.012f) % 1024 + 300;
  (literal ? cloudlayer_literal : cloudlayer_fast)(st, screen, st.cloud2, 160, s2);
}

}  // namespace

void about_frame(about_state& st, _BGR* screen, about_clock clk, bool literal) {
  // 2. Frame time.
  st.t = frametime(clk);
  // 3. Lightning state and palette.
  lightning(st, clk);
  // 4. Elapsed units since the last frame.
  float dt = st.t - st.T;
  // 5, 6. Meteor dots and sparks below the screen.
  about_move_meteors(st, dt);
  sparks(st);
  // 7, 8. The fire rises and cools; the screen shows it through the palette.
  if (literal) {
    about_fire_literal(st.buf, st.map, screen, st.palet);
  } else {
    for (int i = 0; i < 4096; i++) {
      const _BGR& c = st.palet[i];
      st.palet32[i] = (uint32_t)c.b | (uint32_t)c.g << 8 | (uint32_t)c.r << 16;
    }
    about_fire_fast(st.buf, screen, st.palet32);
  }
  // 9. The moon crosses.
  drawmoon(st, screen, dt);
  // 10. The picture, lit by the flash or by the meteors near it.
  (literal ? about_draw_picture : about_draw_picture_fast)(st, screen);
  // 11. The bolts of a flash.
  bolts(st, screen, clk);
  // 12. Two cloud layers drifting left.
  clouds(st, screen, clk, literal);
  // 15. This frame's time is the next one's start.
  st.T = st.t;
}
