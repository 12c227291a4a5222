// Error diffusion that redoes only what changed, against the full diffusion frame after frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "eachform.h"
#include "frames.h"
#include "video/diffusememo.h"
#include "video/gengcpp.h"
#include "video/literal.h"

namespace {

using Frame = std::vector<_BGR>;

struct Step {
  const char* what;
  std::function<void(Frame&)> change;
};

void paint(Frame& f, int x0, int y0, int x1, int y1, _BGR c) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) f[y * 640 + x] = c;
}

// Changes of every size and place, the first pixel and the last row among them, some undone
// again, and whole frames that differ everywhere.
std::vector<Step> steps() {
  return {
      {"the same frame again", [](Frame&) {}},
      {"the top-left pixel", [](Frame& f) { f[0] = {255, 0, 17}; }},
      {"the top-left pixel back", [](Frame& f) { f[0] = vframes::gameframe(3)[0]; }},
      {"one pixel of the last row", [](Frame& f) { f[479 * 640 + 300] = {1, 2, 3}; }},
      {"the bottom-right pixel", [](Frame& f) { f[479 * 640 + 639] = {200, 100, 0}; }},
      {"the last column, top to bottom", [](Frame& f) { paint(f, 639, 0, 640, 480, {9, 250, 9}); }},
      {"a small square mid-board", [](Frame& f) { paint(f, 200, 200, 220, 230, {30, 60, 90}); }},
      {"a menu strip", [](Frame& f) { paint(f, 500, 130, 620, 150, {250, 250, 250}); }},
      {"a pointer-sized change", [](Frame& f) { paint(f, 90, 90, 101, 116, {0, 0, 0}); }},
      {"two far apart", [](Frame& f) {
         f[5 * 640 + 630] = {7, 7, 7};
         f[470 * 640 + 3] = {250, 1, 128};
       }},
      {"the whole frame", [](Frame& f) { f = vframes::randomframe(91); }},
      {"one pixel after the whole frame", [](Frame& f) { f[200 * 640 + 10] = {5, 6, 7}; }},
      {"a band at the top whose change runs on down the frame",
       [](Frame& f) { paint(f, 0, 0, 640, 50, {77, 77, 77}); }},
      {"a small change again after that", [](Frame& f) { f[300 * 640 + 300] = {1, 1, 1}; }},
      {"a few rows after that", [](Frame& f) { paint(f, 0, 300, 640, 310, {200, 10, 10}); }},
      {"a full-width band", [](Frame& f) { paint(f, 0, 100, 640, 260, {128, 64, 32}); }},
      {"the whole frame again", [](Frame& f) { f = vframes::gameframe(3); }},
      {"the first row", [](Frame& f) { paint(f, 0, 0, 640, 1, {255, 255, 255}); }},
  };
}

TEST_P(EachForm, RedoingWhatChangedGivesTheFullDiffusionFrameAfterFrame) {
  for (const auto& pal : {vframes::cubepalette(), vframes::randompalette(5)}) {
    std::vector<unsigned char> tab(NEARESTTAB_SIZE);
    buildnearesttab(pal.data(), tab.data());
    Frame f = vframes::gameframe(3), work(640 * 480), wantwork(640 * 480);
    std::vector<unsigned char> out(640 * 480), want(640 * 480);
    DiffuseMemo memo;
    convertdiffuse_since(f.data(), work.data(), out.data(), tab.data(), pal.data(), memo);
    for (const Step& s : steps()) {
      SCOPED_TRACE(s.what);
      s.change(f);
      const Frame src = f;
      convertdiffuse_since(f.data(), work.data(), out.data(), tab.data(), pal.data(), memo);
      convertdiffuse_literal(f.data(), wantwork.data(), want.data(), tab.data(), pal.data());
      ASSERT_EQ(want, out);
      ASSERT_EQ(0, std::memcmp(wantwork.data(), work.data(), work.size() * 3)) << "diffused frame";
      ASSERT_EQ(0, std::memcmp(src.data(), f.data(), f.size() * 3)) << "the frame is not modified";
    }
  }
}

// What the memo was made with no longer holds: another palette and table, other buffers.
TEST(DiffuseMemo, StartsAfreshWhenTablesOrBuffersChange) {
  const auto pal1 = vframes::cubepalette(), pal2 = vframes::randompalette(8);
  std::vector<unsigned char> tab1(NEARESTTAB_SIZE), tab2(NEARESTTAB_SIZE);
  buildnearesttab(pal1.data(), tab1.data());
  buildnearesttab(pal2.data(), tab2.data());
  const Frame f = vframes::gameframe(4);
  Frame work(640 * 480), other(640 * 480), wantwork(640 * 480);
  std::vector<unsigned char> out(640 * 480), out2(640 * 480), want(640 * 480);
  DiffuseMemo memo;
  convertdiffuse_since(f.data(), work.data(), out.data(), tab1.data(), pal1.data(), memo);

  convertdiffuse_since(f.data(), work.data(), out.data(), tab2.data(), pal2.data(), memo);
  convertdiffuse_literal(f.data(), wantwork.data(), want.data(), tab2.data(), pal2.data());
  EXPECT_EQ(want, out) << "another palette and table";

  // The same table pointer with other contents, as a palette loaded in place leaves it.
  tab2 = tab1;
  convertdiffuse_since(f.data(), work.data(), out.data(), tab2.data(), pal2.data(), memo);
  convertdiffuse_literal(f.data(), wantwork.data(), want.data(), tab2.data(), pal2.data());
  EXPECT_EQ(want, out) << "the table changed in place";

  convertdiffuse_since(f.data(), other.data(), out2.data(), tab2.data(), pal2.data(), memo);
  EXPECT_EQ(want, out2) << "other buffers";
  EXPECT_EQ(0, std::memcmp(wantwork.data(), other.data(), other.size() * 3));
}

std::string isaname(const ::testing::TestParamInfo<int>& i) {
  static const char* const names[] = {"portable", "ssse3", "avx2"};
  return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(Isa, EachForm, ::testing::Values(0, 1, 2), isaname);

}  // namespace
