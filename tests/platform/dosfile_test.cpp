// DOS file names: case-insensitive matching, ambiguity, refused names, creating and replacing,
// and the shared directory behind the working directory.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "child.h"
#include "scratch.h"

namespace {

class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_EQ(mkdir("QorV", 0777), 0);
    ASSERT_EQ(mkdir("CData", 0777), 0);
    ASSERT_TRUE(writefile("QorV/chkr.rff", {1}));
    ASSERT_TRUE(writefile("QorV/whiteK02.ckr", {2}));
    ASSERT_TRUE(writefile("CData/Logo01.frm", {3}));
    ASSERT_TRUE(writefile("Ex.txt", {4}));
    ASSERT_TRUE(writefile("EX.TXT", {5}));
    ASSERT_TRUE(writefile("ex.TXT", {6}));
    ASSERT_TRUE(writefile("amb.dat", {7}));
    ASSERT_TRUE(writefile("AMB.dat", {8}));
    ASSERT_TRUE(writefile("plain", {9}));
  }
  ScratchDir dir_;
};

TEST_F(DosNames, Resolve) {
  struct Case {
    const char* name;
    bool create;
    dosfile_error err;
    const char* path;
  };
  const Case cases[] = {
      {"QORV\\chkr.rff", false, DOSFILE_OK, "QorV/chkr.rff"},
      {"qorV\\CHKR.RFF", false, DOSFILE_OK, "QorV/chkr.rff"},
      {"QorV/whitek02.ckr", false, DOSFILE_OK, "QorV/whiteK02.ckr"},
      {"cdata\\LOGO01.FRM", false, DOSFILE_OK, "CData/Logo01.frm"},
      {"QORV\\\\chkr.rff", false, DOSFILE_OK, "QorV/chkr.rff"},
      {".\\QORV\\.\\chkr.rff", false, DOSFILE_OK, "QorV/chkr.rff"},
      {"QORV\\..\\Plain", false, DOSFILE_OK, "plain"},
      {"Ex.txt", false, DOSFILE_OK, "Ex.txt"},    // the exact spelling wins
      {"EX.TXT", false, DOSFILE_OK, "EX.TXT"},
      {"eX.tXt", false, DOSFILE_AMBIGUOUS, ""},  // three entries, none exact
      {"amb.DAT", false, DOSFILE_AMBIGUOUS, ""},
      {"amb.DAT", true, DOSFILE_AMBIGUOUS, ""},
      {"missing.ckr", false, DOSFILE_NOTFOUND, ""},
      {"QORV\\missing.ckr", false, DOSFILE_NOTFOUND, ""},
      {"nodir\\chkr.rff", false, DOSFILE_NOTFOUND, ""},
      {"nodir\\new.txt", true, DOSFILE_NOTFOUND, ""},
      {"plain\\x", false, DOSFILE_NOTDIR, ""},
      {"QORV\\New.Txt", true, DOSFILE_OK, "QorV/New.Txt"},
      {"qorv\\CHKR.rff", true, DOSFILE_OK, "QorV/chkr.rff"},  // a write replaces the match
      {"\\QORV\\chkr.rff", false, DOSFILE_ABSOLUTE, ""},
      {"/etc/passwd", false, DOSFILE_ABSOLUTE, ""},
      {"C:\\QORV\\chkr.rff", false, DOSFILE_ABSOLUTE, ""},
      {"c:chkr.rff", false, DOSFILE_ABSOLUTE, ""},
      {"..\\x", false, DOSFILE_CLIMBS, ""},
      {"QORV\\..\\..\\x", true, DOSFILE_CLIMBS, ""},
      {"..", false, DOSFILE_CLIMBS, ""},
      {"", false, DOSFILE_BADNAME, ""},
      {".\\", false, DOSFILE_BADNAME, ""},
  };
  for (const Case& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(dos_resolve(c.name, c.create, &path), c.err) << c.name;
    EXPECT_EQ(path, c.err == DOSFILE_OK ? c.path : "untouched") << c.name;
    if (c.err != DOSFILE_OK) {
      EXPECT_EQ(dos_lasterror(), c.err) << c.name;
    }
  }
  std::string p;
  EXPECT_EQ(dos_resolve(nullptr, false, &p), DOSFILE_BADNAME);
}

TEST_F(DosNames, OpenReadsAndWrites) {
  FILE* f = dos_fopen("QORV\\CHKR.RFF", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 1);
  std::fclose(f);

  EXPECT_EQ(dos_fopen("QORV\\nothere", "rb"), nullptr);
  EXPECT_EQ(dos_lasterror(), DOSFILE_NOTFOUND);
  EXPECT_EQ(dos_fopen("..\\outside", "wb"), nullptr);
  EXPECT_EQ(dos_lasterror(), DOSFILE_CLIMBS);
  EXPECT_FALSE(fileexists("../outside"));

  f = dos_fopen("QORV\\Shot.BMP", "wb");  // created with the case given
  ASSERT_NE(f, nullptr);
  std::fputc(42, f);
  std::fclose(f);
  EXPECT_EQ(readfile("QorV/Shot.BMP"), (Bytes{42}));

  f = dos_fopen("qorv\\WHITEK02.CKR", "wb");  // replaces the entry that matches
  ASSERT_NE(f, nullptr);
  std::fputc(43, f);
  std::fclose(f);
  EXPECT_EQ(listdir("QorV"), (std::vector<std::string>{"Shot.BMP", "chkr.rff", "whiteK02.ckr"}));
  EXPECT_EQ(readfile("QorV/whiteK02.ckr"), (Bytes{43}));

  EXPECT_EQ(dos_fopen("Amb.dat", "ab"), nullptr);
  EXPECT_EQ(dos_lasterror(), DOSFILE_AMBIGUOUS);
  EXPECT_EQ(readfile("amb.dat"), (Bytes{7}));
  f = dos_fopen("PLAIN", "r+b");  // '+' on an existing entry
  ASSERT_NE(f, nullptr);
  std::fputc(44, f);
  std::fclose(f);
  EXPECT_EQ(readfile("plain"), (Bytes{44}));
}

// A directory's listing is read once and kept; each change must still be seen. The directory's
// time is set well into the past before it is read, so the kept listing is trusted, and the
// change is made with that time restored where the case is about the write path's own notice.
class DosListing : public DosNames {
 protected:
  // Sets `dir`'s modification time a minute back and returns it.
  static struct timespec age(const char* dir) {
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= 60;
    t[1] = t[0];
    EXPECT_EQ(utimensat(AT_FDCWD, dir, t, 0), 0) << dir;
    return t[1];
  }
  static void settime(const char* dir, struct timespec m) {
    struct timespec t[2] = {m, m};
    EXPECT_EQ(utimensat(AT_FDCWD, dir, t, 0), 0) << dir;
  }
  static dosfile_error resolve(const char* name, std::string* path) { return dos_resolve(name, false, path); }
};

TEST_F(DosListing, ChangesBehindTheGamesBackAreSeen) {
  std::string p;
  age("QorV");
  ASSERT_EQ(resolve("QORV\\added.ckr", &p), DOSFILE_NOTFOUND);
  ASSERT_TRUE(writefile("QorV/Added.CKR", {1}));  // the directory's time moves on
  EXPECT_EQ(resolve("QORV\\added.ckr", &p), DOSFILE_OK);
  EXPECT_EQ(p, "QorV/Added.CKR");

  age("QorV");
  ASSERT_EQ(resolve("qorv\\Chkr.RFF", &p), DOSFILE_OK);
  ASSERT_TRUE(writefile("QorV/CHKR.rff", {2}));  // now two spellings match
  EXPECT_EQ(resolve("qorv\\Chkr.RFF", &p), DOSFILE_AMBIGUOUS);

  age("QorV");
  ASSERT_EQ(resolve("QORV\\added.ckr", &p), DOSFILE_OK);
  ASSERT_EQ(unlink("QorV/Added.CKR"), 0);
  EXPECT_EQ(resolve("QORV\\added.ckr", &p), DOSFILE_NOTFOUND);

  // Changed within one tick of the file system's clock after it was read, so that its time
  // stays as it was: a time that has not settled (here one still ahead of the clock) is no
  // proof of an unchanged directory.
  struct timespec soon;
  clock_gettime(CLOCK_REALTIME, &soon);
  soon.tv_sec += 10;
  settime(".", soon);
  ASSERT_EQ(resolve("fresh.txt", &p), DOSFILE_NOTFOUND);
  ASSERT_TRUE(writefile("fresh.txt", {3}));
  settime(".", soon);
  EXPECT_EQ(resolve("FRESH.TXT", &p), DOSFILE_OK);

  // Another directory in the place of the one read, with the same time.
  struct timespec was = age("CData");
  ASSERT_EQ(resolve("CDATA\\logo01.frm", &p), DOSFILE_OK);
  ASSERT_EQ(rename("CData", "CData.old"), 0);
  ASSERT_EQ(mkdir("CData", 0777), 0);
  ASSERT_TRUE(writefile("CData/Other.frm", {4}));
  settime("CData", was);
  EXPECT_EQ(resolve("CDATA\\logo01.frm", &p), DOSFILE_NOTFOUND);
  EXPECT_EQ(resolve("CDATA\\other.FRM", &p), DOSFILE_OK);
  std::vector<std::string> names;
  ASSERT_EQ(dos_listdir("cdata", &names), DOSFILE_OK);
  EXPECT_EQ(names, std::vector<std::string>{"Other.frm"});
}

TEST_F(DosListing, WhatTheGameWritesIsSeenAtOnce) {
  // The write path's notice alone: each write below leaves the directory's time as it was.
  std::string p;
  struct timespec was = age(".");
  ASSERT_EQ(resolve("SAVE.CSG", &p), DOSFILE_NOTFOUND);
  ASSERT_EQ(dos_writefile("Save.csg", "x", 1), DOSFILE_OK);  // added
  settime(".", was);
  EXPECT_EQ(resolve("SAVE.CSG", &p), DOSFILE_OK);
  EXPECT_EQ(p, "Save.csg");

  std::vector<std::string> names;
  ASSERT_EQ(dos_listdir("QORV", &names), DOSFILE_OK);
  was = age("QorV");
  ASSERT_EQ(dos_listdir("QORV", &names), DOSFILE_OK);
  ASSERT_EQ(dos_writefile("qorv\\check0.bmp", "y", 1), DOSFILE_OK);  // added below
  settime("QorV", was);
  ASSERT_EQ(dos_listdir("QORV", &names), DOSFILE_OK);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"check0.bmp", "chkr.rff", "whiteK02.ckr"}));

  was = age(".");
  ASSERT_EQ(resolve("Save.csg", &p), DOSFILE_OK);
  ASSERT_EQ(dos_writefile("SAVE.csg", "z", 1), DOSFILE_OK);  // replaced under its own spelling
  settime(".", was);
  EXPECT_EQ(resolve("save.CSG", &p), DOSFILE_OK);
  EXPECT_EQ(p, "Save.csg");
  EXPECT_EQ(readfile("Save.csg"), (Bytes{'z'}));

  was = age(".");
  ASSERT_EQ(resolve("Shot.bmp", &p), DOSFILE_NOTFOUND);
  FILE* f = dos_fopen("SHOT.bmp", "wb");  // created through an ordinary open
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  settime(".", was);
  EXPECT_EQ(resolve("shot.BMP", &p), DOSFILE_OK);
  EXPECT_EQ(p, "SHOT.bmp");

  // A whole-or-nothing file linked under its name.
  was = age(".");
  ASSERT_EQ(resolve("Linked.dat", &p), DOSFILE_NOTFOUND);
  newfile nf;
  ASSERT_TRUE(dos_newfile_open(&nf));
  std::fputc(5, nf.f);
  EXPECT_EQ(dos_newfile_link(&nf, "LINKED.DAT"), DOSFILE_OK);
  newfile_close(&nf);
  settime(".", was);
  EXPECT_EQ(resolve("linked.dat", &p), DOSFILE_OK);
  EXPECT_EQ(p, "LINKED.DAT");
}

// An installed game: the player's directory is the working directory ("user"), the installed
// pictures sit in a shared directory ("shared") that must be read where the player has no file
// of that name and never written.
class SharedDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    for (const char* d : {"shared", "shared/QORV", "shared/CData", "user", "user/qorv"})
      ASSERT_EQ(mkdir(d, 0777), 0) << d;
    ASSERT_TRUE(writefile("shared/QORV/board.ckr", {1}));
    ASSERT_TRUE(writefile("shared/QORV/piece.ckr", {2}));
    ASSERT_TRUE(writefile("shared/CData/Logo01.frm", {3}));
    ASSERT_TRUE(writefile("shared/Amb.dat", {4}));
    ASSERT_TRUE(writefile("user/qorv/Board.CKR", {9}));  // the player's own picture
    ASSERT_TRUE(writefile("user/amb.dat", {5}));
    ASSERT_TRUE(writefile("user/AMB.dat", {6}));
    ASSERT_EQ(chdir("user"), 0);
    dos_set_shared_dir((dir_.path() + "/shared").c_str());
  }
  void TearDown() override {
    dos_set_shared_dir(nullptr);
    ASSERT_EQ(chdir(".."), 0);
  }
  std::string shared(const char* rest) const { return dir_.path() + "/shared/" + rest; }
  ScratchDir dir_;
};

TEST_F(SharedDir, ReadsFallBackWritesStayInTheWorkingDirectory) {
  struct Case {
    const char* name;
    bool create;
    dosfile_error err;
    std::string path;
  };
  const Case cases[] = {
      {"QORV\\board.ckr", false, DOSFILE_OK, "qorv/Board.CKR"},  // the player's copy wins
      {"QORV\\PIECE.CKR", false, DOSFILE_OK, shared("QORV/piece.ckr")},
      {"cdata\\logo01.frm", false, DOSFILE_OK, shared("CData/Logo01.frm")},  // no such directory here
      {"QORV\\missing.ckr", false, DOSFILE_NOTFOUND, ""},
      {"amb.DAT", false, DOSFILE_AMBIGUOUS, ""},  // refused here, not looked up there
      {"..\\shared\\QORV\\piece.ckr", false, DOSFILE_CLIMBS, ""},
      {"QORV\\piece.ckr", true, DOSFILE_OK, "qorv/piece.ckr"},  // a write creates the player's copy
      {"CData\\Logo01.frm", true, DOSFILE_NOTFOUND, ""},       // never into the shared directory
      {"Save.csg", true, DOSFILE_OK, "Save.csg"},
  };
  for (const Case& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(dos_resolve(c.name, c.create, &path), c.err) << c.name;
    EXPECT_EQ(path, c.err == DOSFILE_OK ? c.path : "untouched") << c.name;
  }

  FILE* f = dos_fopen("QORV\\piece.ckr", "r+b");  // an update needs the player's own file
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  f = dos_fopen("QORV\\piece.ckr", "wb");
  ASSERT_NE(f, nullptr);
  std::fputc(7, f);
  std::fclose(f);
  EXPECT_EQ(readfile("qorv/piece.ckr"), (Bytes{7}));
  EXPECT_EQ(readfile(shared("QORV/piece.ckr")), (Bytes{2}));
  f = dos_fopen("qorv\\Piece.ckr", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 7);
  std::fclose(f);
}

}  // namespace
