// The about screen's frame work: fire, palettes, meteors, moon, lit picture, bolts and clouds.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "screens/ABT.h"
#include "screens/about.h"
#include "pixels/pixels.h"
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

void about_fire_fast(uint16_t* buf, _BGR* screen, const uint32_t* palet32) {
  pixels::fire(buf, reinterpret_cast<uint8_t*>(screen), palet32);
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

}  // namespace

void about_draw_picture_fast(about_state& st, _BGR* screen) {
  bool lit = st.lht != 0;
  for (int m = 0; m < 10 && !lit; m++)
    lit = st.px[m] >= 128 && st.px[m] <= 512 && st.py[m] >= 112 && st.py[m] <= 368;
  if (!lit) return;  // the picture is not drawn at all
  if (!st.picprep) st.picprep = new about_picture_prep;
  about_picture_prep& p = *st.picprep;
  if (p.from.size() != 256 * 128 || std::memcmp(p.from.data(), st.bmp, 256 * 128 * sizeof(_BGRA)) != 0)
    prep_picture(p, st.bmp);
  auto row = [&](int i) { return reinterpret_cast<uint8_t*>(screen + (176 + i) * kW + 192); };
  if (st.lht) {
    st.lx = ((2 * st.l1x + st.l1w + 2 * st.l2x + st.l2w + 3840) >> 4) - 320;
    for (int i = 1; i < 128; i++) {
      const int k = (i - 1) * 256;
      pixels::picture_row(row(i), &p.col[3 * k], &p.fy[k], &p.fx[k], &p.h[k], 0, -st.lx, true, st.lighttable);
    }
    return;
  }
  for (int m = 0; m < 10; m++) {
    if (!(st.px[m] >= 128 && st.px[m] <= 512 && st.py[m] >= 112 && st.py[m] <= 368)) continue;
    const int oy = (int)(st.py[m] - 176), ox = (int)(st.px[m] - 192);
    for (int i = 1; i < 128; i++) {
      const int k = (i - 1) * 256;
      pixels::picture_row(row(i), &p.col[3 * k], &p.fy[k], &p.fx[k], &p.h[k], i - 7 - oy, -ox, false, st.lighttable);
    }
  }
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

void cloudlayer_fast(about_state& st, _BGR* screen, const unsigned char* cloud, int rows, int s) {
  for (int x = 0; x < 640; x++) st.cloudx[x] = (uint16_t)((s + x) & 1023);
  if (!cloud) return;
  // Each source row read from column s on, round the layer's 1024 columns.
  const int from = s & 1023, first = imin(640, 1024 - from);
  alignas(64) unsigned char g[640];
  for (int r = 0; r < rows; r++) {
    const unsigned char* src = cloud + r * 1024;
    std::memcpy(g, src + from, first);
    std::memcpy(g + first, src, 640 - first);
    pixels::cloud_row(reinterpret_cast<uint8_t*>(screen + r * kW), g, st.cloudblend);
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
