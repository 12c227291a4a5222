// Save.csg: the save file's byte order, loading, a save that fails half-way leaving the old file
// intact; a special file in place of it.
#include "rules/savegame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "child.h"
#include "rules/board.h"
#include "scratch.h"

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  ScratchDir dir_;
};

TEST_F(Files, SavedStartingPositionColumnByColumn) {
  set_start_position(board);
  savegame();
  const Bytes want = {1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0,
                      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2,
                      0, 2, 0, 2, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0, 2};
  EXPECT_EQ(readfile("Save.csg"), want);
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"Save.csg"}));
}

TEST_F(Files, SaveAndLoadRestoresThePositionAndClearsTheGameEnd) {
  set_start_position(board);
  board[3][4] = 12;
  board[0][0] = 0;
  board[7][7] = 11;
  unsigned char saved[8][8];
  std::memcpy(saved, board, 64);
  savegame();
  std::memset(board, 0, 64);
  flg_ani = 1;
  g_s_dura = 57;
  loadgame();
  EXPECT_EQ(std::memcmp(board, saved, 64), 0);
  EXPECT_EQ(flg_ani, 0);
  EXPECT_EQ(g_s_dura, 0);
}

TEST_F(Files, LoadKeepsUnknownCodesAndRefusesShortFiles) {
  Bytes odd(64, 0);
  odd[9] = 77;
  ASSERT_TRUE(writefile("save.CSG", odd));  // any letter case
  loadgame();
  EXPECT_EQ(board[1][1], 77);

  struct Case {
    const char* what;
    size_t size;
  };
  for (Case c : {Case{"empty", 0}, Case{"63 bytes", 63}}) {
    set_start_position(board);
    flg_ani = 1;
    g_s_dura = 5;
    ASSERT_TRUE(writefile("save.CSG", Bytes(c.size, 2)));
    loadgame();
    unsigned char start[8][8];
    set_start_position(start);
    EXPECT_EQ(std::memcmp(board, start, 64), 0) << c.what;
    EXPECT_EQ(flg_ani, 1) << c.what;
    EXPECT_EQ(g_s_dura, 5) << c.what;
  }
  ASSERT_TRUE(writefile("save.CSG", Bytes(100, 2)));  // longer: the first 64 bytes count
  loadgame();
  EXPECT_EQ(board[7][7], 2);
}

TEST_F(Files, LoadWithoutSaveChangesNothing) {
  set_start_position(board);
  flg_ani = 1;
  g_s_dura = 9;
  loadgame();
  unsigned char start[8][8];
  set_start_position(start);
  EXPECT_EQ(std::memcmp(board, start, 64), 0);
  EXPECT_EQ(flg_ani, 1);
  EXPECT_EQ(g_s_dura, 9);
}

// A save replaces the entry that matches in another letter case instead of adding a second.
TEST_F(Files, SaveReplacesTheMatchingEntry) {
  ASSERT_TRUE(writefile("SAVE.CSG", Bytes(64, 1)));
  set_start_position(board);
  savegame();
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"SAVE.CSG"}));
  EXPECT_EQ(readfile("SAVE.CSG")[0], 1);
  EXPECT_EQ(readfile("SAVE.CSG")[63], 2);
}

// Two entries that differ only in case: the name is ambiguous and neither is touched.
TEST_F(Files, AmbiguousSaveIsNotWritten) {
  ASSERT_TRUE(writefile("save.csg", Bytes(64, 1)));
  ASSERT_TRUE(writefile("SAVE.CSG", Bytes(64, 11)));
  std::memset(board, 2, 64);
  savegame();
  EXPECT_EQ(readfile("save.csg"), Bytes(64, 1));
  EXPECT_EQ(readfile("SAVE.CSG"), Bytes(64, 11));
}

// The file size limit stops the write after 10 bytes, with the signal's default disposition
// that would end the process: the old save survives byte for byte, nothing else is left, and
// the game goes on.
TEST_F(Files, SaveOverTheFileSizeLimitKeepsTheOldFile) {
  Bytes old(64);
  for (int i = 0; i < 64; i++) old[i] = static_cast<unsigned char>(i % 3);
  ASSERT_TRUE(writefile("Save.csg", old));
  std::memset(board, 12, 64);
  for (rlim_t limit : {rlim_t{0}, rlim_t{10}}) {
    int status = inchild([limit] {
      signal(SIGXFSZ, SIG_DFL);
      struct rlimit small = {limit, RLIM_INFINITY};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 3;
      savegame();
      return 0;
    });
    EXPECT_EQ(status, 0) << limit;
    EXPECT_EQ(readfile("Save.csg"), old) << limit;
    EXPECT_EQ(listdir("."), (std::vector<std::string>{"Save.csg"})) << limit;
  }
  savegame();  // and a save without the limit goes through
  EXPECT_EQ(readfile("Save.csg"), Bytes(64, 12));
}

// A Save.csg the player may not write stays as it is, though the directory is writable; a
// link stays a link. As root the save runs as nobody, for whom permission bits count.
TEST_F(Files, ProtectedOrLinkedSave) {
  ASSERT_EQ(chmod(".", 0777), 0);
  ASSERT_TRUE(writefile("Save.csg", Bytes(64, 1)));
  ASSERT_EQ(chmod("Save.csg", 0444), 0);
  std::memset(board, 2, 64);
  int status = inchild([] {
    if (!dropprivileges()) return 3;
    savegame();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readfile("Save.csg"), Bytes(64, 1));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"Save.csg"}));

  ASSERT_EQ(unlink("Save.csg"), 0);
  ASSERT_EQ(mkdir("slots", 0777), 0);
  ASSERT_TRUE(writefile("slots/one.csg", Bytes(64, 1)));
  ASSERT_EQ(symlink("slots/one.csg", "Save.csg"), 0);
  savegame();
  struct stat st;
  ASSERT_EQ(lstat("Save.csg", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readfile("slots/one.csg"), Bytes(64, 2));
}

// A pipe in place of the file is no file: nothing blocks, nothing is read or replaced.
TEST_F(Files, PipeInPlaceOfTheSave) {
  ASSERT_EQ(mkfifo("Save.csg", 0666), 0);
  int status = inchild([] {
    set_start_position(board);
    flg_ani = 1;
    loadgame();
    savegame();
    unsigned char start[8][8];
    set_start_position(start);
    return std::memcmp(board, start, 64) != 0 || flg_ani != 1 ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(lstat("Save.csg", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The directory cannot take new files (it is gone): the save does nothing.
TEST_F(Files, SaveWhereNoFileCanBeCreated) {
  ASSERT_EQ(mkdir("sub", 0777), 0);
  ASSERT_EQ(chdir("sub"), 0);
  ASSERT_EQ(rmdir("../sub"), 0);
  set_start_position(board);
  savegame();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_TRUE(listdir(".").empty());
}

}  // namespace
