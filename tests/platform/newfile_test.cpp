// The whole-or-nothing write path: file-size limits, kills, protected files, links, special
// files, and names that are taken.
#include "platform/newfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "scratch.h"
#include "platform/dosfile.h"

namespace {

class NewFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  ScratchDir dir_;
};

// Over the file-size limit the write fails like any other: the process goes on (no SIGXFSZ
// death, whatever the disposition it started with), the old file stays, nothing is left.
TEST_F(NewFile, FileSizeLimitFailsTheWriteOnly) {
  ASSERT_TRUE(writefile("keep", {1, 2, 3}));
  int status = inchild([] {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit small = {10, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 3;
    Bytes big(100, 7);
    if (newfile_write("keep", big.data(), big.size()) != NEWFILE_IO || errno != EFBIG) return 1;
    if (newfile_write("fresh", big.data(), big.size()) != NEWFILE_IO) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readfile("keep"), (Bytes{1, 2, 3}));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"keep"}));
}

// Killed while writing: the unnamed file goes with the process.
TEST_F(NewFile, KillWhileWritingLeavesNothing) {
  int status = inchild([] {
    newfile nf;
    if (!newfile_open(&nf, ".")) return 1;
    if (!nf.tmpname.empty()) return 77;  // this file system has no unnamed files
    std::fputs("half", nf.f);
    std::fflush(nf.f);
    raise(SIGKILL);
    return 0;
  });
  if (status == 77) GTEST_SKIP() << "no unnamed files on this file system";
  EXPECT_EQ(status, 128 + SIGKILL);
  EXPECT_TRUE(listdir(".").empty());
}

TEST_F(NewFile, LinkNeverReplacesAndTriesAnotherName) {
  ASSERT_TRUE(writefile("a", {1}));
  newfile nf;
  ASSERT_TRUE(newfile_open(&nf, "."));
  std::fputs("new", nf.f);
  EXPECT_EQ(newfile_link(&nf, "a"), NEWFILE_EXISTS);
  EXPECT_EQ(newfile_link(&nf, "b"), NEWFILE_OK);
  newfile_close(&nf);
  EXPECT_EQ(readfile("a"), (Bytes{1}));
  EXPECT_EQ(readfile("b"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NewFile, ReplaceKeepsTheModeOfTheOldFile) {
  ASSERT_TRUE(writefile("f", {1}));
  ASSERT_EQ(chmod("f", 0640), 0);
  EXPECT_EQ(newfile_write("f", "xy", 2), NEWFILE_OK);
  struct stat st;
  ASSERT_EQ(stat("f", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readfile("f"), (Bytes{'x', 'y'}));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"f"}));
}

// A file this user may not write is not replaced through the directory either; one the user
// may write is. As root the check runs as nobody, for whom permission bits count.
TEST_F(NewFile, ProtectedFileIsNotReplaced) {
  ASSERT_EQ(chmod(".", 0777), 0);
  ASSERT_TRUE(writefile("locked", {1}));
  ASSERT_EQ(chmod("locked", 0444), 0);
  ASSERT_TRUE(writefile("open", {2}));
  ASSERT_EQ(chmod("open", 0666), 0);
  int status = inchild([] {
    if (!dropprivileges()) return 3;
    if (newfile_write("locked", "zz", 2) != NEWFILE_PROTECTED) return 1;
    if (newfile_write("open", "zz", 2) != NEWFILE_OK) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readfile("locked"), (Bytes{1}));
  EXPECT_EQ(readfile("open"), (Bytes{'z', 'z'}));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"locked", "open"}));
}

// A link stays a link: the file it leads to is replaced when it lies below the directory,
// and nothing happens when it leads elsewhere or nowhere.
TEST_F(NewFile, SymbolicLinks) {
  ASSERT_EQ(mkdir("in", 0777), 0);
  ASSERT_TRUE(writefile("in/target", {1}));
  ASSERT_EQ(symlink("in/target", "inside"), 0);
  EXPECT_EQ(newfile_write("inside", "ab", 2), NEWFILE_OK);
  struct stat st;
  ASSERT_EQ(lstat("inside", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readfile("in/target"), (Bytes{'a', 'b'}));

  ScratchDir other;  // another directory, now the working one
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(writefile("victim", {9}));
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ASSERT_EQ(symlink((other.path() + "/victim").c_str(), "outside"), 0);
  ASSERT_EQ(symlink("in/absent", "dangling"), 0);
  EXPECT_EQ(newfile_write("outside", "cd", 2), NEWFILE_OUTSIDE);
  EXPECT_EQ(newfile_write("dangling", "cd", 2), NEWFILE_IO);
  EXPECT_EQ(readfile(other.path() + "/victim"), (Bytes{9}));
  ASSERT_EQ(lstat("outside", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"dangling", "in", "inside", "outside"}));
}

// Only regular files open, and none blocks: a pipe or a directory in a file's place is "not
// a regular file", for reading and for writing.
TEST_F(NewFile, SpecialFilesAreNotFiles) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  ASSERT_EQ(mkdir("dir", 0777), 0);
  int status = inchild([] {
    for (const char* name : {"pipe", "dir", "PIPE"}) {
      for (const char* mode : {"rb", "wb", "r+b"}) {
        if (dos_fopen(name, mode) != nullptr) return 1;
        if (dos_lasterror() != DOSFILE_NOTFILE) return 2;
      }
      if (dos_writefile(name, "x", 1) != DOSFILE_NOTFILE) return 3;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"dir", "pipe"}));
}

TEST_F(NewFile, DosWriteFollowsTheNameMapping) {
  ASSERT_EQ(mkdir("QorV", 0777), 0);
  ASSERT_TRUE(writefile("QorV/Old.Dat", {1}));
  EXPECT_EQ(dos_writefile("QORV\\old.dat", "n", 1), DOSFILE_OK);
  EXPECT_EQ(readfile("QorV/Old.Dat"), (Bytes{'n'}));
  EXPECT_EQ(listdir("QorV"), (std::vector<std::string>{"Old.Dat"}));
  EXPECT_EQ(dos_writefile("..\\x", "n", 1), DOSFILE_CLIMBS);

  std::vector<std::string> names;
  EXPECT_EQ(dos_listdir("qorv", &names), DOSFILE_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Old.Dat"}));
  EXPECT_EQ(dos_listdir("", &names), DOSFILE_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"QorV"}));

  newfile nf;
  ASSERT_TRUE(dos_newfile_open(&nf));
  ASSERT_TRUE(writefile("Shot.BMP", {1}));
  EXPECT_EQ(dos_newfile_link(&nf, "shot.bmp"), DOSFILE_EXISTS);  // taken in another case
  EXPECT_EQ(dos_newfile_link(&nf, "Shot2.bmp"), DOSFILE_OK);
  newfile_close(&nf);
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"QorV", "Shot.BMP", "Shot2.bmp"}));
}

// The hidden names of one process, ".new-PID-..." in the working directory.
std::vector<std::string> hiddenof(pid_t pid) {
  std::vector<std::string> out;
  const std::string prefix = ".new-" + std::to_string(pid) + "-";
  for (const std::string& n : listdir("."))
    if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
  return out;
}

// A writer killed between naming its temporary and renaming it over the old file leaves a
// hidden name that says which process made it; the next start removes it, and only it: a live
// writer's file, other names and other directories stay.
TEST_F(NewFile, AKilledWritersTemporaryGoesAtTheNextStartALiveOnesStays) {
  // The rename into a directory the writer may not change fails after the hidden link is made:
  // the state of a kill between the two.
  ASSERT_EQ(chmod(".", 0777), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_TRUE(writefile("sub/target", {1}));
  ASSERT_EQ(chmod("sub/target", 0666), 0);
  ASSERT_EQ(chmod("sub", 0555), 0);
  ASSERT_EQ(symlink("sub/target", "save"), 0);
  int status = inchild([] {
    if (!dropprivileges()) return 3;
    newfile nf;
    if (!newfile_open(&nf, ".")) return 4;
    std::fputs("new", nf.f);
    if (newfile_replace(&nf, "save") != NEWFILE_IO) return 5;
    if (hiddenof(getpid()).size() != 1) return 6;
    raise(SIGKILL);
    return 0;
  });
  ASSERT_EQ(status, 128 + SIGKILL);
  ASSERT_EQ(chmod("sub", 0755), 0);
  std::vector<std::string> left;
  for (const std::string& n : listdir("."))
    if (n.rfind(".new-", 0) == 0) left.push_back(n);
  ASSERT_EQ(left.size(), 1u) << "the killed writer left no hidden name of its own";

  // A live writer elsewhere (a child that waits) and this process; names of no writer of ours.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    char c;
    close(hold[1]);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    _exit(read(hold[0], &c, 1) < 0);
  }
  close(hold[0]);
  // A failed check below must not leave the child waiting.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } reaper{live};
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::vector<std::string> kept = {
      ".new-" + std::to_string(live) + "-abcdefghij",      // a live writer
      ".new-" + std::to_string(getpid()) + "-0123456789",  // this process
      ".new-abcdefghij",                                   // no process in the name
      ".new-1x-abcdefghij", ".new-" + left[0].substr(5) + "z", ".newer",
  };
  for (const std::string& n : kept) ASSERT_TRUE(writefile(n, {9}));
  ASSERT_TRUE(writefile("sub/" + left[0], {9}));  // another directory

  EXPECT_EQ(newfile_sweep("."), 1);
  for (const std::string& n : kept) EXPECT_TRUE(fileexists(n)) << n;
  EXPECT_FALSE(fileexists(left[0]));
  EXPECT_TRUE(fileexists("sub/" + left[0]));
  EXPECT_EQ(readfile("sub/target"), (Bytes{1}));

  // Once the waiting writer has ended, its file goes too.
  close(hold[1]);
  int st = 0;
  ASSERT_EQ(waitpid(live, &st, 0), live);
  reaper.pid = 0;
  EXPECT_EQ(newfile_sweep("."), 1);
  EXPECT_FALSE(fileexists(kept[0]));
  EXPECT_TRUE(fileexists(kept[1]));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
