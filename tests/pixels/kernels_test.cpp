// Every form of every pixel kernel that the processor has, run at each level against the
// kernel's reference: the pixel-by-pixel forms of tests/ where there is one, otherwise a rule
// written out here or the plain form (itself held to the game's literal frames elsewhere).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frames.h"
#include "levels.h"
#include "literal.h"
#include "pixels/pixels.h"
#include "platform/vpc.h"
#include "screens/about.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes bytes(const std::vector<T>& v) {
  Bytes b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}
uint32_t next(uint32_t& s) { return (s = s * 1103515245u + 12345u) >> 8; }
const pixels::bgr* px(const _BGR* p) { return reinterpret_cast<const pixels::bgr*>(p); }
pixels::bgr* px(_BGR* p) { return reinterpret_cast<pixels::bgr*>(p); }
const pixels::bgra* px(const _BGRA* p) { return reinterpret_cast<const pixels::bgra*>(p); }
pixels::bgra* px(_BGRA* p) { return reinterpret_cast<pixels::bgra*>(p); }

const uint8_t kDither2[2][2] = {{3, 1}, {0, 2}};
const uint8_t kDither4[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

// The frames the conversions are held to: noise (every clamp reached) and a game-like picture.
const std::vector<std::vector<_BGR>>& frames() {
  static const std::vector<std::vector<_BGR>> f = {vframes::randomframe(3), vframes::gameframe(8)};
  return f;
}
const std::vector<_BGRA>& palette() {
  static const std::vector<_BGRA> p = vframes::randompalette(5);
  return p;
}
const Bytes& table() {
  static const Bytes t = [] {
    Bytes v(64 * 64 * 32);
    buildnearesttab_literal(palette().data(), v.data());
    return v;
  }();
  return t;
}

// A kernel: what it writes, run at the level in force, and what its reference writes.
struct Kernel {
  const char* name;
  std::function<Bytes()> run, reference;
};

std::vector<Kernel> kernels() {
  std::vector<Kernel> k;
  for (size_t f = 0; f < frames().size(); f++) {
    const _BGR* src = frames()[f].data();
    // Lengths around each form's step, and the whole frame; the fourth bytes vary.
    for (unsigned long l : {1ul, 4ul, 5ul, 7ul, 8ul, 9ul, 17ul, 307200ul}) {
      auto dst = [l] {
        std::vector<_BGRA> d(l + 1);
        for (unsigned long i = 0; i <= l; i++) d[i] = {9, 9, 9, uint8_t(i * 37 + 5)};
        return d;
      };
      k.push_back({"to32", [=] {
                     auto d = dst();
                     pixels::to32(px(src), px(d.data()), l);
                     return bytes(d);
                   },
                   [=] {
                     auto d = dst();
                     convert24to32_literal(src, d.data(), l);
                     return bytes(d);
                   }});
      k.push_back({"to32dual", [=] {
                     auto d = dst();
                     Bytes copy(4 * (l + 1), 0xC3);
                     pixels::to32dual(px(src), px(d.data()), copy.data(), l);
                     Bytes b = bytes(d);
                     b.insert(b.end(), copy.begin(), copy.end());
                     return b;
                   },
                   [=] {
                     auto d = dst();
                     convert24to32_literal(src, d.data(), l);
                     Bytes b = bytes(d), copy(4 * (l + 1), 0xC3);
                     std::memcpy(copy.data(), d.data(), 4 * l);
                     b.insert(b.end(), copy.begin(), copy.end());
                     return b;
                   }});
    }
    k.push_back({"to16", [=] {
                   std::vector<unsigned short> o(640 * 480);
                   pixels::to16(px(src), o.data(), kDither2);
                   return bytes(o);
                 },
                 [=] {
                   std::vector<unsigned short> o(640 * 480);
                   convert24to16_literal(src, o.data());
                   return bytes(o);
                 }});
    k.push_back({"dither", [=] {
                   Bytes o(640 * 480);
                   pixels::dither(px(src), o.data(), table().data(), kDither4);
                   return o;
                 },
                 [=] {
                   Bytes o(640 * 480);
                   convertdither_literal(src, o.data(), table().data());
                   return o;
                 }});
    k.push_back({"reduce", [=] {
                   Bytes o(320 * 200);
                   pixels::reduce(px(src), o.data(), table().data());
                   return o;
                 },
                 [=] {
                   Bytes o(320 * 200);
                   convertreduce_literal(src, o.data(), table().data());
                   return o;
                 }});
    // The working frame starts out full of something else: nothing of it may show through.
    auto diffused = [=](bool fast, bool indices) {
      std::vector<_BGR> work(640 * 480, _BGR{7, 200, 91});
      Bytes o(640 * 480);
      if (!fast) convertdiffuse_literal(src, work.data(), o.data(), table().data(), palette().data());
      else if (indices) pixels::diffuse_indices(px(src), px(work.data()), o.data(), table().data(), px(palette().data()));
      else pixels::diffuse(px(src), px(work.data()), o.data(), table().data(), px(palette().data()));
      if (!indices) o.insert(o.end(), &work[0].b, &work[0].b + 3 * work.size());
      return o;
    };
    k.push_back({"diffuse", [=] { return diffused(true, false); }, [=] { return diffused(false, false); }});
    k.push_back({"diffuse_indices", [=] { return diffused(true, true); }, [=] { return diffused(false, true); }});
  }
  k.push_back({"nearest_table", [] {
                 Bytes t(64 * 64 * 32);
                 pixels::nearest_table(px(palette().data()), t.data());
                 return t;
               },
               [] { return table(); }});
  return k;
}

// The kernels whose reference is their plain form, at lengths and offsets around each vector
// form's step.
std::vector<Kernel> againstplain() {
  std::vector<Kernel> k;
  auto plain = [](std::function<Bytes()> f) {
    return [f] {
      levels::At at(pixels::Level::plain);
      return f();
    };
  };
  for (int bpp : {32, 24, 16, 15, 8})
    for (int n : {1, 5, 6, 7, 8, 9, 15, 16, 17, 640}) {
      auto run = [=] {
        const int size = bpp == 32 ? 4 : bpp == 24 ? 3 : bpp >= 15 ? 2 : 1;
        Bytes src(size_t(n + 1) * size);
        std::vector<uint32_t> out(size_t(n) + 8, 0xA5A5A5A5);
        uint32_t s = uint32_t(bpp * 1000 + n);
        for (uint8_t& b : src) b = uint8_t(next(s));
        uint8_t lut[256][3];
        for (int i = 0; i < 256; i++)
          for (int c = 0; c < 3; c++) lut[i][c] = uint8_t(i * (c + 3) + 7);
        uint32_t words[256];
        pixels::dac_words(lut, words);
        pixels::decode_row(src.data() + 1 * size, bpp, n, words, out.data());
        return bytes(out);
      };
      k.push_back({"decode_row", run, plain(run)});
    }
  // Fitted pictures at whole factors (1, 2, 4 on both axes), mode 13h's blended rows, and a
  // factor the vector forms do not take; the target offset by one pixel too.
  const struct { int sw, sh, tw, th, off; } fits[] = {
      {640, 480, 640, 480, 0}, {640, 480, 1280, 960, 1}, {640, 480, 2560, 1920, 0},
      {320, 200, 1280, 960, 0}, {320, 200, 640, 480, 3}, {640, 480, 1920, 1440, 0}, {640, 480, 800, 600, 0}};
  for (const auto& c : fits) {
    auto run = [=] {
      vpc::Picture p{c.sw, c.sh, std::vector<uint32_t>(size_t(c.sw) * c.sh)};
      uint32_t s = uint32_t(c.tw);
      for (uint32_t& v : p.px) {
        const uint32_t r = next(s) & 255, g = next(s) & 255, b = next(s) & 255;
        v = r << 16 | g << 8 | b;
      }
      vpc::Fit fit;
      fit.set(c.sw, c.sh, c.tw, c.th);
      std::vector<uint32_t> out(size_t(c.tw) * c.th + c.off + 8, 0x12345678);
      fit.draw(p, {0, 0, c.sw, c.sh}, out.data() + c.off, size_t(c.tw));
      return bytes(out);
    };
    k.push_back({"fit", run, plain(run)});
  }
  for (bool flash : {false, true}) {
    auto run = [=] {
      const int n = 127 * 256;
      std::vector<int16_t> fy(n), fx(n);
      Bytes h(n), col(3 * n), lt(512 * 512 + 3), screen(640 * 480 * 3);
      uint32_t s = 17;
      // Rows and columns inside the table, beside it and far outside it (black pixels).
      for (int i = 0; i < n; i++) {
        fy[i] = next(s) % 16 == 0 ? 0x4000 : int16_t(int(next(s) % 540) - 14);
        fx[i] = int16_t(int(next(s) % 540) - 14);
        h[i] = uint8_t(next(s));
      }
      for (uint8_t& v : col) v = uint8_t(next(s));
      for (uint8_t& v : lt) v = uint8_t(next(s));
      for (uint8_t& v : screen) v = uint8_t(next(s));
      for (int i = 1; i < 128; i++) {
        const int k = (i - 1) * 256;
        pixels::picture_row(&screen[((176 + i) * 640 + 192) * 3], &col[3 * k], &fy[k], &fx[k], &h[k], flash ? 0 : i - 60,
                            flash ? -20 : -100, flash, lt.data());
      }
      return screen;
    };
    k.push_back({flash ? "picture_row, flash" : "picture_row, meteor", run, plain(run)});
  }
  return k;
}

TEST_P(EachLevel, EveryKernelGivesItsReferencesBytes) {
  for (const Kernel& k : kernels()) {
    const Bytes want = k.reference(), got = k.run();
    ASSERT_EQ(want.size(), got.size()) << k.name;
    EXPECT_TRUE(want == got) << k.name << " at " << pixels::level_name(pixels::level());
  }
  for (const Kernel& k : againstplain()) {
    const Bytes got = k.run(), want = k.reference();
    EXPECT_TRUE(want == got) << k.name << " at " << pixels::level_name(pixels::level());
  }
}

// The rules of the kernels that have no reference form elsewhere, written out.
TEST_P(EachLevel, CopyNotingMarksExactlyTheBytesThatDiffered) {
  for (size_t n : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(200), size_t(2560)}) {
    Bytes from(n), to(n);
    uint32_t s = uint32_t(n);
    for (size_t i = 0; i < n; i++) {
      from[i] = uint8_t(next(s));
      to[i] = next(s) % 5 == 0 ? uint8_t(from[i] ^ 0x10) : from[i];
    }
    std::vector<uint64_t> want(41, 0), d(41, ~uint64_t(0));
    for (size_t i = 0; i < n; i++) want[i / 64] |= uint64_t(from[i] != to[i]) << (i % 64);
    pixels::copy_noting(from.data(), to.data(), n, d.data(), 41);
    EXPECT_TRUE(to == from) << n;
    EXPECT_TRUE(d == want) << n;
  }
}

TEST_P(EachLevel, CloudsAndBlendFollowTheirRules) {
  // A cloud row: g over each byte by the weight min(4 g, 255) where g is not 0 (g 0 at the ends
  // and in runs).
  Bytes g(640), blend(256 * 256), screen(640 * 3), want;
  uint32_t s = 23;
  for (int x = 0; x < 640; x++) g[x] = (x % 97 < 30 || x < 3 || x > 636) ? 0 : uint8_t(next(s));
  for (int a = 0; a < 256; a++)
    for (int v = 0; v < 256; v++) {
      const int w = a * 4 < 255 ? a * 4 : 255;
      blend[a * 256 + v] = a ? uint8_t((a * w + v * (255 - w)) >> 8) : uint8_t(v);
    }
  for (uint8_t& v : screen) v = uint8_t(next(s));
  want = screen;
  for (int x = 0; x < 640; x++)
    for (int c = 0; c < 3 && g[x]; c++) {
      const int w = g[x] * 4 < 255 ? g[x] * 4 : 255;
      want[3 * x + c] = uint8_t((g[x] * w + want[3 * x + c] * (255 - w)) >> 8);
    }
  pixels::cloud_row(screen.data(), g.data(), blend.data());
  EXPECT_TRUE(screen == want);
  // The sprite blend at lengths around its step; a weight of 255 keeps the byte.
  for (int n : {1, 15, 16, 17, 180}) {
    Bytes d(n), src(n), m(n);
    for (int i = 0; i < n; i++) {
      d[i] = uint8_t(next(s));
      src[i] = uint8_t(next(s));
      m[i] = i % 7 == 0 ? 255 : uint8_t(next(s));
    }
    Bytes w = d;
    for (int i = 0; i < n; i++)
      if (m[i] != 255) w[i] = uint8_t((w[i] * m[i] + src[i] * (255 - m[i])) / 256);
    pixels::blend(d.data(), src.data(), m.data(), n);
    EXPECT_TRUE(d == w) << n;
  }
}

TEST_P(EachLevel, FireGivesTheLiteralStep) {
  std::vector<uint16_t> field(640 * 500), map(640 * 500), lit;
  uint32_t s = 29;
  for (uint16_t& c : field) c = uint16_t(next(s) % 4096);
  lit = field;
  std::vector<_BGR> pal(4096), want(640 * 480), got(640 * 480);
  std::vector<uint32_t> pal32(4096);
  for (int i = 0; i < 4096; i++) {
    pal[i] = _BGR{uint8_t(i), uint8_t(i >> 4), uint8_t(i * 7)};
    pal32[i] = uint32_t(pal[i].b) | uint32_t(pal[i].g) << 8 | uint32_t(pal[i].r) << 16;
  }
  for (int step = 0; step < 2; step++) {
    about_fire_literal(lit.data(), map.data(), want.data(), pal.data());
    pixels::fire(field.data(), &got[0].b, pal32.data());
    EXPECT_TRUE(field == lit) << "step " << step;
    EXPECT_EQ(0, std::memcmp(want.data(), got.data(), 640 * 480 * 3)) << "step " << step;
  }
}

// The fit pixel by pixel from its taps: each target pixel its source pixels' colours mixed
// across, then down. Every scale a window or a full screen gives (a window made smaller than
// the picture too), a part of the picture, and targets off their alignment.
TEST_P(EachLevel, FitGivesEachTargetPixelItsTapsMix) {
  auto mix = [](uint32_t a, uint32_t b, int w) {
    uint32_t o = 0;
    for (int s = 0; s <= 16; s += 8)
      o |= ((((a >> s) & 255) * uint32_t(256 - w) + ((b >> s) & 255) * uint32_t(w) + 128) >> 8) << s;
    return o;
  };
  const struct { int sw, sh, tw, th; } cases[] = {
      {640, 480, 800, 600},   {640, 480, 1440, 1080}, {640, 480, 1366, 1024},
      {320, 200, 1440, 1080}, {320, 200, 640, 480},   {640, 480, 1280, 960}, {640, 480, 400, 300}};
  const vpc::Rect parts[] = {{0, 0, 640, 480}, {17, 5, 301, 133}, {600, 470, 640, 480}};
  for (const auto& c : cases) {
    vpc::Picture p{c.sw, c.sh, std::vector<uint32_t>(size_t(c.sw) * c.sh)};
    uint32_t s = uint32_t(c.tw * 7 + c.sh);
    for (uint32_t& v : p.px) {
      const uint32_t r = next(s) & 255, g = next(s) & 255, b = next(s) & 255;
      v = r << 16 | g << 8 | b;
    }
    vpc::Fit fit;
    fit.set(c.sw, c.sh, c.tw, c.th);
    const auto xs = vpc::Fit::axis(c.sw, c.tw), ys = vpc::Fit::axis(c.sh, c.th);
    auto at = [&](int x, int y) { return p.at(x, y); };
    for (const vpc::Rect& r0 : parts)
      for (size_t off : {size_t(0), size_t(3)}) {
        const vpc::Rect r{std::min(r0.x0, c.sw - 1), std::min(r0.y0, c.sh - 1), std::min(r0.x1, c.sw), std::min(r0.y1, c.sh)};
        std::vector<uint32_t> got(size_t(c.tw) * c.th + off, 0x12345678);
        const vpc::Rect t = fit.draw(p, r, got.data() + off, size_t(c.tw));
        int wrong = 0, outside = 0;
        for (int y = 0; y < c.th; ++y)
          for (int x = 0; x < c.tw; ++x) {
            const vpc::Fit::Tap &tx = xs[size_t(x)], &ty = ys[size_t(y)];
            const bool reads = (tx.a >= r.x0 && tx.a < r.x1) || (tx.w && tx.b >= r.x0 && tx.b < r.x1);
            const bool rows = (ty.a >= r.y0 && ty.a < r.y1) || (ty.w && ty.b >= r.y0 && ty.b < r.y1);
            const uint32_t v = got[off + size_t(y) * c.tw + x];
            const bool in = x >= t.x0 && x < t.x1 && y >= t.y0 && y < t.y1;
            if (!in) {
              outside += v != 0x12345678 || (reads && rows);
              continue;
            }
            const uint32_t want = mix(mix(at(tx.a, ty.a), at(tx.b, ty.a), tx.w), mix(at(tx.a, ty.b), at(tx.b, ty.b), tx.w), ty.w);
            wrong += v != want;
          }
        EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th << ", part " << r.x0 << "," << r.y0
                            << ", offset " << off;
        EXPECT_EQ(outside, 0) << "written outside the rectangle returned, or a pixel that depends on the part left out";
        EXPECT_TRUE(std::all_of(got.begin(), got.begin() + long(off), [](uint32_t e) { return e == 0x12345678; }));
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EachLevel, kAllLevels, levelname);

}  // namespace
