// The write path on a real FAT file system (a USB stick's): F10's series, saves, and a kill at
// any step, with the file system whole afterwards. Skipped where none can be mounted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "fatmount.h"
#include "media/bmp.h"
#include "nolinkfs.h"
#include "platform/dosfile.h"
#include "platform/newfile.h"

namespace {

// The working directory for the object's life.
class InDir {
 public:
  explicit InDir(const std::string& dir) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) && chdir(dir.c_str()) == 0) old_ = cwd;
  }
  ~InDir() { leave(); }
  bool ok() const { return !old_.empty(); }
  void leave() {
    if (!old_.empty() && chdir(old_.c_str()) == 0) old_.clear();
  }

 private:
  std::string old_;
};

class Fat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fat_.ok()) GTEST_SKIP() << "no FAT file system can be mounted here: " << fat_.why();
    std::printf("on %s\n", fat_.kind());
    // The game's folder on the stick: a directory that grows cluster by cluster, unlike the
    // fixed root directory of FAT12 and FAT16.
    ASSERT_EQ(mkdir(game_.c_str(), 0777), 0);
  }
  // The file system is checked once the test is done with it.
  void finish() {
    const std::string report = fat_.unmount_and_check();
    EXPECT_EQ(report, "");
  }
  FatMount fat_;
  const std::string game_ = fat_.path() + "/Checkers";
};

TEST_F(Fat, ScreenshotsAndSaves) {
  std::vector<_BGR> frame(640 * 480);
  for (size_t i = 0; i < frame.size(); i++)
    frame[i] = _BGR{static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 7), 3};
  {
    InDir in(game_);
    ASSERT_TRUE(in.ok());
    ASSERT_TRUE(writefile("CHECK1.BMP", {4}));  // FAT knows no letter case
    bbuffer = frame.data();
    screenshotcounter = 0;
    for (int i = 0; i < 3; i++) screenshot();
    bbuffer = nullptr;
    EXPECT_EQ(listdir("."),
              (std::vector<std::string>{"CHECK1.BMP", "check0.bmp", "check2.bmp", "check3.bmp"}));
    EXPECT_EQ(readfile("CHECK1.BMP"), (Bytes{4}));
    const Bytes first = readfile("check0.bmp");
    EXPECT_EQ(first.size(), 921654u);
    EXPECT_EQ(readfile("check2.bmp"), first);
    EXPECT_EQ(readfile("check3.bmp"), first);

    EXPECT_EQ(dos_writefile("SAVE.CSG", "one", 3), DOSFILE_OK);
    EXPECT_EQ(dos_writefile("save.csg", "two!", 4), DOSFILE_OK);
    EXPECT_EQ(readfile("SAVE.CSG"), (Bytes{'t', 'w', 'o', '!'}));
    EXPECT_EQ(listdir(".").size(), 5u);
  }
  finish();
}

// Many files written one after another into one folder, new and replaced, as a stick that holds
// many screenshots sees them: each is whole, and so is the directory.
TEST_F(Fat, ManyFilesInOneFolder) {
  {
    InDir in(game_);
    ASSERT_TRUE(in.ok());
    constexpr int kFiles = 100;
    for (int round = 0; round < 2; round++)
      for (int i = 0; i < kFiles; i++) {
        const std::string name = "file" + std::to_string(i) + ".dat";
        const Bytes want(100 + i, static_cast<unsigned char>(round * kFiles + i));
        ASSERT_EQ(newfile_write(name, want.data(), want.size()), NEWFILE_OK) << name;
      }
    const std::vector<std::string> names = listdir(".");
    EXPECT_EQ(names.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; i++)
      EXPECT_EQ(readfile("file" + std::to_string(i) + ".dat"),
                Bytes(100 + i, static_cast<unsigned char>(kFiles + i)));
  }
  finish();
}

// Killed at any one host call of a replace and of a new name's placing, as the FAT file system
// answers them: the old file or the new, the new name absent, empty or whole, and the next
// start's sweep leaves nothing else.
TEST_F(Fat, AKillAtAnyStepLeavesTheOldStateTheNewOrAClaim) {
  {
    InDir in(game_);
    ASSERT_TRUE(in.ok());
    int step = 0;
    for (bool after = false;; after = !after, step += !after) {
      SCOPED_TRACE("killed " + std::string(after ? "after" : "before") + " call " + std::to_string(step));
      for (const std::string& n : listdir(".")) ASSERT_EQ(unlink(n.c_str()), 0);
      ASSERT_TRUE(writefile("old.dat", {1}));
      const int status = inchild([&] {
        NoLinkFs calls(false);  // the host's own calls, as this file system answers them
        calls.kill_at(step, after);
        if (newfile_write("old.dat", "xy", 2) != NEWFILE_OK) return 1;
        newfile nf;
        if (!newfile_open(&nf, ".")) return 2;
        std::fputs("new", nf.f);
        if (newfile_link(&nf, "fresh.dat") != NEWFILE_OK) return 3;
        newfile_close(&nf);
        return 0;
      });
      if (status == 0) {
        EXPECT_EQ(listdir("."), (std::vector<std::string>{"fresh.dat", "old.dat"}));
        if (!after) break;  // the step lies past the last call
        continue;
      }
      ASSERT_EQ(status, 128 + SIGKILL);
      const Bytes old = readfile("old.dat");
      EXPECT_TRUE(old == (Bytes{1}) || old == (Bytes{'x', 'y'}));
      if (fileexists("fresh.dat")) {
        const Bytes fresh = readfile("fresh.dat");
        EXPECT_TRUE(fresh.empty() || fresh == (Bytes{'n', 'e', 'w'}));
      }
      newfile_sweep(".");
      for (const std::string& n : listdir(".")) EXPECT_TRUE(n == "old.dat" || n == "fresh.dat") << n;
    }
    EXPECT_GT(step, 5) << "the write path made fewer host calls than it must";
  }
  finish();
}

}  // namespace
