// checkers.cfg: the bytes the game accepts and refuses, its name in another letter case, and a
// special file in its place.
#include "video/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child.h"
#include "scratch.h"

namespace {

class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    outmode = 3;
    modetype = 0;
    keypause = 1;
  }
  ScratchDir dir_;
};

TEST_F(Config, ConfigurationBytes) {
  struct Case {
    const char* what;
    Bytes file;
    int result;
    unsigned char outmode, modetype, keypause;
  };
  const Case cases[] = {
      {"6 0 0 accepted", {6, 0, 0}, 0, 6, 0, 0},
      {"1 255 7 accepted", {1, 255, 7}, 0, 1, 255, 7},
      {"outmode 0 refused", {0, 1, 1}, 1, 0, 1, 1},
      {"outmode 7 refused", {7, 1, 1}, 1, 7, 1, 1},
      {"outmode 255 refused", {255, 0, 0}, 1, 255, 0, 0},
      {"empty file keeps the defaults", {}, 0, 3, 0, 1},
      {"one byte sets only outmode", {5}, 0, 5, 0, 1},
      {"two bytes", {2, 9}, 0, 2, 9, 1},
      {"bytes after the third are ignored", {4, 1, 0, 99, 99}, 0, 4, 1, 0},
  };
  for (const Case& c : cases) {
    outmode = 3;
    modetype = 0;
    keypause = 1;
    ASSERT_TRUE(writefile("checkers.cfg", c.file));
    EXPECT_EQ(load_settings(), c.result) << c.what;
    EXPECT_EQ(outmode, c.outmode) << c.what;
    EXPECT_EQ(modetype, c.modetype) << c.what;
    EXPECT_EQ(keypause, c.keypause) << c.what;
  }
}

TEST_F(Config, ConfigurationMissingOrInAnotherCase) {
  EXPECT_EQ(load_settings(), 1);
  EXPECT_EQ(outmode, 3);
  ASSERT_TRUE(writefile("CHECKERS.CFG", {2, 1, 0}));
  EXPECT_EQ(load_settings(), 0);
  EXPECT_EQ(outmode, 2);
}

// A pipe or a directory in place of the file is no file: nothing blocks, and there is no
// configuration (not an empty one).
TEST_F(Config, SpecialFilesInPlaceOfTheConfiguration) {
  ASSERT_EQ(mkfifo("checkers.cfg", 0666), 0);
  EXPECT_EQ(inchild([] { return load_settings() == 1 ? 0 : 2; }), 0);
  ASSERT_EQ(unlink("checkers.cfg"), 0);
  ASSERT_EQ(mkdir("checkers.cfg", 0777), 0);
  EXPECT_EQ(load_settings(), 1);
}
}  // namespace
