// The end-of-game fade: nearly unchanged at its start, exactly grey after about 4.27 seconds.
#include <gtest/gtest.h>

#include <vector>

#include "media/bgr.h"
#include "platform/headless/headless.h"
#include "platform/uclock.h"
#include "screens/endgame.h"

namespace {
class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_install();
    initsturation();
    frame_.assign(640 * 480, _BGR{10, 100, 250});
    frame_[1] = _BGR{77, 77, 77};
    frame_[2] = _BGR{0, 0, 0};
    bbuffer = frame_.data();
  }
  void TearDown() override { bbuffer = nullptr; }
  std::vector<_BGR> frame_;
};

TEST_F(FadeTest, GreyTable) {
  EXPECT_EQ(sturation[0], 0);
  EXPECT_EQ(sturation[5], 1);
  EXPECT_EQ(sturation[767], 255);
}

TEST_F(FadeTest, StartsPracticallyUnchanged) {
  ani_clk_t = uclock();
  animateSAT();
  // k is 0 or, on a slow machine, a few levels: the colour is still there.
  EXPECT_GE(bbuffer[0].r, 240);
  EXPECT_LE(bbuffer[0].b, 12);
  EXPECT_EQ(bbuffer[0].r, (250 * 255) >> 8);
  EXPECT_EQ(bbuffer[2].r, 0);
}

TEST_F(FadeTest, FullyGreyAfterTheFade) {
  ani_clk_t = uclock() - static_cast<int64_t>(4.3 * 1193180);
  animateSAT();
  const int grey = (10 + 100 + 250) / 3;
  EXPECT_EQ(bbuffer[0].r, grey);
  EXPECT_EQ(bbuffer[0].g, grey);
  EXPECT_EQ(bbuffer[0].b, grey);
  // A grey pixel keeps its value once the fade is complete.
  EXPECT_EQ(bbuffer[1].g, 77);
  // Later frames stay grey.
  frame_.assign(640 * 480, _BGR{10, 100, 250});
  animateSAT();
  EXPECT_EQ(bbuffer[100].b, grey);
}

TEST_F(FadeTest, HalfwayIsBetween) {
  ani_clk_t = uclock() - static_cast<int64_t>(2.0 * 1193180);
  animateSAT();
  const int grey = (10 + 100 + 250) / 3;
  EXPECT_GT(bbuffer[0].r, grey);
  EXPECT_LT(bbuffer[0].r, 240);
  EXPECT_GT(bbuffer[0].b, 10);
  EXPECT_LT(bbuffer[0].b, grey);
}
}  // namespace
