// The whole-or-nothing write path: file-size limits, kills, protected files, links, special
// files, and names that are taken.
#include "platform/newfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "child.h"
#include "nolinkfs.h"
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

// Without unnamed files, hard links and an exclusive rename (FAT through FUSE), a new name is
// claimed by an exclusive create and the file renamed over the claim: a taken name is still
// never replaced, the file has a new file's mode, and only the finished file remains.
TEST_F(NewFile, WithoutLinksANewNameIsClaimedThenFilled) {
  NoLinkFs fs;
  ASSERT_TRUE(writefile("a", {1}));
  newfile nf;
  ASSERT_TRUE(newfile_open(&nf, "."));
  EXPECT_FALSE(nf.tmpname.empty()) << "the seam gave an unnamed file";
  std::fputs("new", nf.f);
  EXPECT_EQ(newfile_link(&nf, "a"), NEWFILE_EXISTS);
  EXPECT_EQ(newfile_link(&nf, "b"), NEWFILE_OK);
  newfile_close(&nf);
  EXPECT_EQ(readfile("a"), (Bytes{1}));
  EXPECT_EQ(readfile("b"), (Bytes{'n', 'e', 'w'}));
  struct stat st;
  ASSERT_EQ(stat("b", &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(newfile_write("a", "xy", 2), NEWFILE_OK);
  EXPECT_EQ(readfile("a"), (Bytes{'x', 'y'}));
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"a", "b"}));
}

// Any one host call of a new name's placing or of a replace failing: the write fails and leaves
// the old state, no claimed name and no temporary; or it succeeds with the whole file.
TEST_F(NewFile, WithoutLinksAFailureAtAnyStepLeavesTheOldStateOrTheNew) {
  for (int step = 0;; step++) {
    SCOPED_TRACE("failing call " + std::to_string(step));
    for (const std::string& n : listdir(".")) ASSERT_EQ(unlink(n.c_str()), 0);
    ASSERT_TRUE(writefile("old", {1}));
    NoLinkFs fs;
    fs.fail_at(step, EIO);
    newfile nf;
    newfile_result linked = NEWFILE_IO;
    if (newfile_open(&nf, ".")) {
      std::fputs("new", nf.f);
      linked = newfile_link(&nf, "fresh");
    }
    newfile_close(&nf);
    const newfile_result replaced = newfile_write("old", "xy", 2);
    if (fs.calls() <= step) break;  // past the last call: every one has failed once
    EXPECT_EQ(readfile("old"), replaced == NEWFILE_OK ? (Bytes{'x', 'y'}) : (Bytes{1}));
    EXPECT_EQ(listdir("."), linked == NEWFILE_OK ? (std::vector<std::string>{"fresh", "old"})
                                                 : (std::vector<std::string>{"old"}));
    if (linked == NEWFILE_OK) {
      EXPECT_EQ(readfile("fresh"), (Bytes{'n', 'e', 'w'}));
    }
  }
}

// Killed at any one host call of a replace and of a new name's placing: the old file is whole
// or the new one is; the new name is absent, empty (claimed) or whole; what else is left is the
// writer's hidden temporary, which the next start removes.
TEST_F(NewFile, WithoutLinksAKillAtAnyStepLeavesTheOldStateTheNewOrAClaim) {
  for (int step = 0;; step++) {
    for (bool after : {false, true}) {
      SCOPED_TRACE("killed " + std::string(after ? "after" : "before") + " call " + std::to_string(step));
      for (const std::string& n : listdir(".")) ASSERT_EQ(unlink(n.c_str()), 0);
      ASSERT_TRUE(writefile("old", {1}));
      const int status = inchild([&] {
        NoLinkFs fs;
        fs.kill_at(step, after);
        if (newfile_write("old", "xy", 2) != NEWFILE_OK) return 1;
        newfile nf;
        if (!newfile_open(&nf, ".")) return 2;
        std::fputs("new", nf.f);
        if (newfile_link(&nf, "fresh") != NEWFILE_OK) return 3;
        newfile_close(&nf);
        return 0;
      });
      if (status == 0) {
        EXPECT_EQ(listdir("."), (std::vector<std::string>{"fresh", "old"}));
        if (!after) return;  // the step lies past the last call
        continue;
      }
      ASSERT_EQ(status, 128 + SIGKILL);
      const Bytes old = readfile("old");
      EXPECT_TRUE(old == (Bytes{1}) || old == (Bytes{'x', 'y'}));
      if (fileexists("fresh")) {
        const Bytes fresh = readfile("fresh");
        EXPECT_TRUE(fresh.empty() || fresh == (Bytes{'n', 'e', 'w'}));
        EXPECT_EQ(old, (Bytes{'x', 'y'})) << "the new name came before the replace";
      }
      newfile_sweep(".");
      for (const std::string& n : listdir(".")) EXPECT_TRUE(n == "old" || n == "fresh") << n;
    }
  }
}

// A hidden name of the write path for process `pid`: ".n", the id, "-", and letters to 13
// characters (`letter` repeated).
std::string hiddenfor(pid_t pid, char letter) {
  std::string n = ".n" + std::to_string(pid) + "-";
  return n + std::string(n.size() + 3 > 13 ? 3 : 13 - n.size(), letter);
}

// The hidden names in the working directory: all, or those of one process.
std::vector<std::string> hiddennames(pid_t pid = 0) {
  std::vector<std::string> out;
  const std::string prefix = pid ? ".n" + std::to_string(pid) + "-" : ".n";
  for (const std::string& n : listdir("."))
    if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
  return out;
}

// A child that waits until the object goes (or a failed check ends the test).
class Waiter {
 public:
  Waiter() {
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char c;
      close(hold_[1]);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      _exit(read(hold_[0], &c, 1) < 0);
    }
    close(hold_[0]);
    char c;
    if (pid_ > 0 && read(ready[0], &c, 1) != 1) pid_ = -1;
    close(ready[0]);
    close(ready[1]);
  }
  ~Waiter() { end(); }
  pid_t pid() const { return pid_; }
  // Lets the child end, and waits for it.
  void end() {
    if (pid_ <= 0) return;
    close(hold_[1]);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = -1;
  int hold_[2] = {-1, -1};
};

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
    if (hiddennames(getpid()).size() != 1) return 6;
    raise(SIGKILL);
    return 0;
  });
  ASSERT_EQ(status, 128 + SIGKILL);
  ASSERT_EQ(chmod("sub", 0755), 0);
  const std::vector<std::string> left = hiddennames();
  ASSERT_EQ(left.size(), 1u) << "the killed writer left no hidden name of its own";
  // At most 13 characters: one long-name entry in a FAT directory.
  EXPECT_LE(left[0].size(), 13u) << left[0];
  const std::string dead = left[0].substr(2, left[0].find('-') - 2);

  Waiter live;
  ASSERT_GT(live.pid(), 0);
  const std::string livepid = std::to_string(live.pid());
  const std::vector<std::string> kept = {
      hiddenfor(live.pid(), 'a'),             // a live writer
      ".new-" + livepid + "-abcdefghij",      // a live writer, in the earlier form
      hiddenfor(getpid(), 'b'),               // this process
      ".n-abcdefghij", ".nx1-abcdefghi",      // no process in the name
      ".n" + dead + "-" + std::string(11 - dead.size(), 'c'),  // one letter too many
      ".n" + dead + "-ab", ".n0" + dead + "-abc", ".new-" + dead + "-abcdefghi", ".newer",
  };
  for (const std::string& n : kept) ASSERT_TRUE(writefile(n, {9}));
  const std::string olddead = ".new-" + dead + "-abcdefghij";  // a dead writer, the earlier form
  ASSERT_TRUE(writefile(olddead, {9}));
  ASSERT_TRUE(writefile("sub/" + left[0], {9}));  // another directory

  EXPECT_EQ(newfile_sweep("."), 2);
  for (const std::string& n : kept) EXPECT_TRUE(fileexists(n)) << n;
  EXPECT_FALSE(fileexists(left[0]));
  EXPECT_FALSE(fileexists(olddead));
  EXPECT_TRUE(fileexists("sub/" + left[0]));
  EXPECT_EQ(readfile("sub/target"), (Bytes{1}));

  // Once the waiting writer has ended, its files go too.
  live.end();
  EXPECT_EQ(newfile_sweep("."), 2);
  EXPECT_FALSE(fileexists(kept[0]));
  EXPECT_FALSE(fileexists(kept[1]));
  EXPECT_TRUE(fileexists(kept[2]));
}

// Sets a file's modification time, in nanoseconds of the real-time clock.
bool setmtime(const std::string& name, int64_t ns) {
  struct timespec t[2];
  t[0].tv_sec = t[1].tv_sec = ns / 1000000000;
  t[0].tv_nsec = t[1].tv_nsec = ns % 1000000000;
  return utimensat(AT_FDCWD, name.c_str(), t, 0) == 0;
}

int64_t realnow() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A process id given again: a live process that started after a hidden file of its id was last
// written cannot be its writer, and the file goes; one that started before it may be, and the
// file stays, also where the file's time lies up to the file system's step (FAT: two seconds,
// rounded down) before the start.
TEST_F(NewFile, ALeftoverOfAnIdGivenAgainGoesALiveWritersStays) {
  constexpr int64_t kSecond = 1000000000;
  const int64_t beforefork = realnow();
  Waiter child;
  ASSERT_GT(child.pid(), 0);
  const int64_t afterfork = realnow();  // the child started between the two
  struct Case {
    std::string name;
    int64_t written;
    bool stays;
  };
  std::vector<Case> cases = {
      {hiddenfor(child.pid(), 'a'), afterfork, true},                   // written by the child
      {hiddenfor(child.pid(), 'b'), afterfork - kSecond, true},         // within the file system's step
      {hiddenfor(child.pid(), 'c'), beforefork - 30 * kSecond, false},  // before the child began
      {".new-" + std::to_string(child.pid()) + "-abcdefghij", beforefork - 30 * kSecond, false},
  };
  // The first process lives as long as the machine (or the container): a file of its id from
  // before it started stays no longer. Where its start cannot be read, nothing tells.
  if (access("/proc/1/stat", R_OK) == 0) cases.push_back({hiddenfor(1, 'd'), kSecond, false});
  for (const Case& c : cases) {
    ASSERT_TRUE(writefile(c.name, {9}));
    ASSERT_TRUE(setmtime(c.name, c.written));
  }
  newfile_sweep(".");
  for (const Case& c : cases) EXPECT_EQ(fileexists(c.name), c.stays) << c.name;
}

}  // namespace
