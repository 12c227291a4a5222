// DOS file names: case-insensitive matching, ambiguity, refused names, creating and replacing,
// and the shared directory behind the working directory.
#include "platform/dosfile.h"

#include <gtest/gtest.h>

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
