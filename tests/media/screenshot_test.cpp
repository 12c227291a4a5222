// Screenshots: the name series, the file's bytes, and no overwrite or partial file on failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "media/bmp.h"
#include "testfiles.h"

namespace {

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    frame_.resize(640 * 480);
    for (size_t i = 0; i < frame_.size(); i++)
      frame_[i] = _BGR{static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                       static_cast<unsigned char>(i >> 16)};
    bbuffer = frame_.data();
    screenshotcounter = 0;
  }
  void TearDown() override { bbuffer = nullptr; }
  ScratchDir dir_;
  std::vector<_BGR> frame_;
};

TEST_F(Screenshot, FirstTwoPressesWriteCheck0AndCheck1) {
  screenshot();
  screenshot();
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"check0.bmp", "check1.bmp"}));
  EXPECT_EQ(screenshotcounter, 2);
}

TEST_F(Screenshot, TakenNamesAreSkippedAndNeverOverwritten) {
  ASSERT_TRUE(writefile("check0.bmp", {1, 2, 3}));
  ASSERT_TRUE(writefile("CHECK2.BMP", {4}));  // taken in another letter case
  screenshot();
  screenshot();
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"CHECK2.BMP", "check0.bmp", "check1.bmp", "check3.bmp"}));
  EXPECT_EQ(readfile("check0.bmp"), (Bytes{1, 2, 3}));
  EXPECT_EQ(readfile("CHECK2.BMP"), (Bytes{4}));
}

TEST_F(Screenshot, FileHoldsTheBackBufferBottomRowFirst) {
  screenshot();
  frame_[0] = _BGR{9, 9, 9};
  screenshot();
  Bytes a = readfile("check0.bmp"), b = readfile("check1.bmp");
  ASSERT_EQ(a.size(), 921654u);
  ASSERT_EQ(b.size(), 921654u);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 54, b.begin()));
  BMPFULLINFO want;
  initbmpinfo(&want, 640, 480, 24);
  EXPECT_EQ(std::memcmp(a.data(), &want, 54), 0);
  EXPECT_EQ(a[54], frame_[479 * 640].b);      // (0, 479)
  EXPECT_EQ(a[57], frame_[479 * 640 + 1].b);  // (1, 479)
  EXPECT_EQ(a[54 + 479 * 1920], 0);  // the top-left pixel is the file's last row
  EXPECT_EQ(b[54 + 479 * 1920], 9);  // the change shows in the second shot only
  int w, h;
  FILE* f = std::fopen("check0.bmp", "rb");
  _BGR* p = freadBMP(f, &w, &h);
  std::fclose(f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p + 1, frame_.data() + 1, (frame_.size() - 1) * 3), 0);
  std::free(p);
}

// A write that fails half-way (the file size limit, with the signal's default disposition that
// would end the process) leaves no file of the series and no temporary file behind, and the
// game goes on.
TEST_F(Screenshot, FileSizeLimitLeavesNothingAndTheGameGoesOn) {
  ASSERT_TRUE(writefile("check0.bmp", {7}));
  int status = inchild([] {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit small = {900 * 1024, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 3;
    screenshot();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"check0.bmp"}));
  EXPECT_EQ(readfile("check0.bmp"), (Bytes{7}));
  screenshot();  // works again afterwards
  EXPECT_TRUE(fileexists("check1.bmp"));
}

// One scan finds the first free number among many shots: gaps are filled, any letter case
// counts as taken, and names outside the series ("check012.bmp") take no number.
TEST_F(Screenshot, ManyShotsFirstFreeNumber) {
  constexpr int kShots = 20000;
  for (int i = 0; i < kShots; i++) {
    if (i == 12345) continue;
    char name[32];
    std::snprintf(name, sizeof name, i % 7 == 0 ? "CHECK%d.BMP" : "check%d.bmp", i);
    ASSERT_TRUE(writefile(name, {}));
  }
  ASSERT_TRUE(writefile("check020001.bmp", {}));
  ASSERT_TRUE(writefile("check20001.bmp.old", {}));
  screenshot();
  EXPECT_EQ(readfile("check12345.bmp").size(), 921654u);
  screenshot();
  EXPECT_EQ(readfile("check20000.bmp").size(), 921654u);
  screenshot();
  EXPECT_EQ(readfile("check20001.bmp").size(), 921654u);
  EXPECT_EQ(screenshotcounter, 20002);
  EXPECT_EQ(listdir(".").size(), static_cast<size_t>(kShots + 3 + 2 - 1));
}

TEST_F(Screenshot, NoBackBufferWritesNothing) {
  bbuffer = nullptr;
  screenshot();
  EXPECT_TRUE(listdir(".").empty());
}

}  // namespace
