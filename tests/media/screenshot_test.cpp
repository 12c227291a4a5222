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

// A write that fails half-way (the file size limit) leaves no file of the series and no
// temporary file behind.
TEST_F(Screenshot, FailedWriteLeavesNothing) {
  ASSERT_TRUE(writefile("check0.bmp", {7}));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  screenshot();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"check0.bmp"}));
  EXPECT_EQ(readfile("check0.bmp"), (Bytes{7}));
  screenshot();  // works again afterwards
  EXPECT_TRUE(fileexists("check1.bmp"));
}

TEST_F(Screenshot, NoBackBufferWritesNothing) {
  bbuffer = nullptr;
  screenshot();
  EXPECT_TRUE(listdir(".").empty());
}

}  // namespace
