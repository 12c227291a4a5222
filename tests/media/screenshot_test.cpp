// Screenshots: the name series, the file's bytes, and no overwrite or partial file on failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "media/bmp.h"
#include "nolinkfs.h"
#include "platform/newfile.h"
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

// Without unnamed files, hard links and an exclusive rename (a FAT stick through FUSE) the series
// goes on as anywhere: taken names, in any letter case, are passed over and stay as they were,
// also one that another writer takes between the scan and the claim, and no temporary is left.
TEST_F(Screenshot, WithoutLinksTheSeriesGoesOnAndNothingIsOverwritten) {
  NoLinkFs fs;
  ASSERT_TRUE(writefile("check0.bmp", {1, 2, 3}));
  ASSERT_TRUE(writefile("CHECK2.BMP", {4}));
  screenshot();
  screenshot();
  fs.before_exclusive_create([](const char* path) {
    if (std::strcmp(path, "./check4.bmp") == 0 && !fileexists(path)) writefile(path, {5});
  });
  screenshot();
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"CHECK2.BMP", "check0.bmp", "check1.bmp", "check3.bmp",
                                                    "check4.bmp", "check5.bmp"}));
  EXPECT_EQ(readfile("check0.bmp"), (Bytes{1, 2, 3}));
  EXPECT_EQ(readfile("CHECK2.BMP"), (Bytes{4}));
  EXPECT_EQ(readfile("check4.bmp"), (Bytes{5}));
  for (const char* shot : {"check1.bmp", "check3.bmp", "check5.bmp"})
    EXPECT_EQ(readfile(shot).size(), 921654u) << shot;
  EXPECT_EQ(screenshotcounter, 6);
}

// Killed at any one host call of F10 on such a file system: no picture, the next name claimed
// and empty, or the whole picture; the next start's F10 removes the temporary, passes over the
// claimed name and writes the whole picture under the first free one.
TEST_F(Screenshot, WithoutLinksAKillAtAnyStepLeavesNoPictureAClaimOrTheWholePicture) {
  screenshot();
  const Bytes whole = readfile("check0.bmp");
  ASSERT_EQ(whole.size(), 921654u);
  for (int step = 0;; step++) {
    for (bool after : {false, true}) {
      SCOPED_TRACE("killed " + std::string(after ? "after" : "before") + " call " + std::to_string(step));
      for (const std::string& n : listdir(".")) ASSERT_EQ(unlink(n.c_str()), 0);
      ASSERT_TRUE(writefile("check0.bmp", {7}));
      const int status = inchild([&] {
        NoLinkFs fs;
        fs.kill_at(step, after);
        screenshotcounter = 0;
        screenshot();
        return 0;
      });
      if (status == 0) {
        EXPECT_EQ(listdir("."), (std::vector<std::string>{"check0.bmp", "check1.bmp"}));
        EXPECT_EQ(readfile("check1.bmp"), whole);
        if (!after) return;  // the step lies past the last call
        continue;
      }
      ASSERT_EQ(status, 128 + SIGKILL);
      bool claimed = false;
      for (const std::string& n : listdir(".")) {
        if (n == "check1.bmp") {
          const Bytes b = readfile(n);
          EXPECT_TRUE(b.empty() || b == whole) << b.size() << " bytes";
          claimed = true;
        } else {
          EXPECT_TRUE(n == "check0.bmp" || n.rfind(".n", 0) == 0) << n;
        }
      }
      EXPECT_EQ(readfile("check0.bmp"), (Bytes{7}));

      // The next start.
      const Bytes before = readfile("check1.bmp");
      newfile_sweep(".");
      NoLinkFs fs;
      screenshotcounter = 0;
      screenshot();
      const std::string next = claimed ? "check2.bmp" : "check1.bmp";
      std::vector<std::string> want = {"check0.bmp", "check1.bmp"};
      if (claimed) want.push_back("check2.bmp");
      EXPECT_EQ(listdir("."), want);
      EXPECT_EQ(readfile(next), whole);
      if (claimed) {
        EXPECT_EQ(readfile("check1.bmp"), before);
      }
    }
  }
}

TEST_F(Screenshot, NoBackBufferWritesNothing) {
  bbuffer = nullptr;
  screenshot();
  EXPECT_TRUE(listdir(".").empty());
}

}  // namespace
