// Error diffusion that redoes only what changed, against the full diffusion frame after frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "levels.h"
#include "frames.h"
#include "video/diffusememo.h"
#include "video/gengcpp.h"
#include "literal.h"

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

// A screen that changes whole for a while, goes still, changes a little, and changes whole
// again part way through the frames that follow a whole change.
std::vector<Step> animation() {
  std::vector<Step> s;
  // Back to a frame from before a whole change, once the frames after it are over: what the
  // change brought must be what that frame is compared with.
  // Coming back after as many still frames as the memo skips, and one fewer and one more.
  for (int still = 6; still <= 8; still++) {
    auto kept = std::make_shared<Frame>();
    s.push_back({"a frame to come back to", [kept](Frame& f) { *kept = f; }});
    s.push_back({"the whole frame, once", [still](Frame& f) { f = vframes::randomframe(400 + still); }});
    for (int i = 0; i < still; i++) s.push_back({"a still frame after it", [](Frame&) {}});
    s.push_back({"the frame from before it", [kept](Frame& f) { f = *kept; }});
  }
  for (int i = 0; i < 3; i++)
    s.push_back({"the whole frame, frame after frame", [i](Frame& f) { f = vframes::randomframe(200 + i); }});
  for (int i = 0; i < 10; i++) s.push_back({"a still frame after them", [](Frame&) {}});
  s.push_back({"a small change once still", [](Frame& f) { paint(f, 10, 400, 30, 410, {3, 200, 3}); }});
  s.push_back({"the whole frame once more", [](Frame& f) { f = vframes::gameframe(9); }});
  for (int i = 0; i < 3; i++)
    s.push_back({"a pixel a frame after it", [i](Frame& f) { f[(100 + 50 * i) * 640 + 7 * i] = {9, 9, 9}; }});
  s.push_back({"the whole frame before those frames are over", [](Frame& f) { f = vframes::randomframe(300); }});
  for (int i = 0; i < 9; i++)
    s.push_back({"a change a frame after it", [i](Frame& f) { paint(f, 20 * i, 30, 20 * i + 5, 479, {1, 80, 160}); }});
  s.push_back({"the top-left pixel at last", [](Frame& f) { f[0] = {0, 0, 0}; }});
  return s;
}

TEST_P(EachLevel, RedoingWhatChangedGivesTheFullDiffusionFrameAfterFrame) {
  for (const auto& pal : {vframes::cubepalette(), vframes::randompalette(5)}) {
    std::vector<unsigned char> tab(NEARESTTAB_SIZE);
    buildnearesttab(pal.data(), tab.data());
    Frame f = vframes::gameframe(3), work(640 * 480), wantwork(640 * 480);
    std::vector<unsigned char> out(640 * 480), want(640 * 480);
    DiffuseMemo memo;
    convertdiffuse_since(f.data(), work.data(), out.data(), tab.data(), pal.data(), memo);
    // The long animation is checked against the full diffusion of the same form, which the
    // conversion tests hold to the literal one.
    for (const bool literal : {true, false})
      for (const Step& s : literal ? steps() : animation()) {
        SCOPED_TRACE(s.what);
        s.change(f);
        const Frame src = f;
        convertdiffuse_since(f.data(), work.data(), out.data(), tab.data(), pal.data(), memo);
        (literal ? convertdiffuse_literal : convertdiffuse)(f.data(), wantwork.data(), want.data(), tab.data(),
                                                            pal.data());
        ASSERT_EQ(want, out);
        if (memo.whole == 0) {
          ASSERT_EQ(0, std::memcmp(wantwork.data(), work.data(), work.size() * 3)) << "diffused frame";
        }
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

INSTANTIATE_TEST_SUITE_P(Levels, EachLevel, kAllLevels, levelname);

}  // namespace
