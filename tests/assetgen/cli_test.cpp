// checkers-assets generate and check as a player's build runs them: complete, deterministic,
// confined to its own files, and precise about what is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>

#include "child.h"
#include "media/bmp.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

const std::string TOOL = std::string(CHECKERS_BINARY_DIR) + "/checkers-assets";

// Runs the tool with the arguments.
CommandResult run(const std::string& args) { return run_command(TOOL + " " + args); }

// A file that cannot be opened yields an empty string, just like an empty file, so comparing the
// result with known content also catches a missing file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// directory and an empty run directory. The members are initialised in the order they are
// declared: top needs scratch, and dir needs top, so keep that order.
class AssetGenerator : public ::testing::Test {
 protected:
  const ScratchDir scratch{"checkers-assets-cli"};
  const fs::path top = scratch.path();
  // Inside the scratch directory, so that a copy beside it goes when the scratch does.
  const fs::path dir = top / "run";
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a directory
    // that was never made.
    ASSERT_TRUE(scratch.ok());
    fs::create_directories(dir);
  }
  // The tests paste this into command lines without quotes, so the scratch path must hold no
  // spaces or shell characters.
  std::string d() const { return dir.string(); }
};

TEST_F(AssetGenerator, GeneratesAFullSetThatChecks) {
  CommandResult g = run("generate " + d());
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_TRUE(fs::is_directory(dir / "QORV"));
  EXPECT_TRUE(fs::is_directory(dir / "CData"));
  CommandResult c = run("check " + d());
  EXPECT_EQ(c.status, 0) << c.err;
  // The white king of design 0 is one file for both spellings the game uses.
  int kings0 = 0;
  // The directory is listed and each name lowercased, because a lookup by name on a case-sensitive
  // file system sees one spelling only. Two files such as whiteK0.ckr and WHITEK0.CKR would both
  // be counted and give 2.
  for (auto& e : fs::directory_iterator(dir / "QORV")) {
    std::string n = e.path().filename().string();
    // tolower is undefined for negative values other than EOF, and plain char may be signed, hence
    // the cast to unsigned char first.
    for (char& ch : n) ch = (char)std::tolower((unsigned char)ch);
    if (n == "whitek0.ckr") ++kings0;
  }
  EXPECT_EQ(kings0, 1);
}

TEST_F(AssetGenerator, SameBytesOnEveryRunAndLeavesPlayerFilesAlone) {
  // Files of the player that live in the run directory.
  const std::pair<const char*, const char*> player[] = {
      {"Save.csg", "0123456789012345678901234567890123456789012345678901234567890123"},
      {"checkers.cfg", "\x04\x01\x00"},
      {"check0.bmp", "not really a bitmap"}};
  // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the tool starts.
  for (auto& [name, text] : player) std::ofstream(dir / name, std::ios::binary) << text;
  ASSERT_EQ(run("generate " + d()).status, 0);
  // This has to follow the first run, which makes QORV. It comes before the first snapshot, so the
  // note counts among the files the second run must leave as they are.
  std::ofstream(dir / "QORV" / "notes.txt") << "mine";
  std::map<std::string, std::string> first;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) first[e.path().string()] = slurp(e.path());
  ASSERT_EQ(run("generate " + d()).status, 0);
  std::map<std::string, std::string> second;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) second[e.path().string()] = slurp(e.path());
  // The maps are keyed by path, so the order in which the directory is listed does not matter. The
  // sizes are compared separately so that an added or lost file shows up as a count.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second) << "a second run changed or added files";
  for (auto& [name, text] : player) EXPECT_EQ(slurp(dir / name), std::string(text)) << name;
  EXPECT_EQ(slurp(dir / "QORV" / "notes.txt"), "mine");
}

TEST_F(AssetGenerator, RepairsOnlyWhatIsDamaged) {
  ASSERT_EQ(run("generate " + d()).status, 0);
  fs::path f = dir / "QORV" / "black.ckr";
  std::string good = slurp(f);
  // Opening the stream truncates the file, which leaves two bytes: a bitmap's signature with no
  // header behind it.
  std::ofstream(f, std::ios::binary) << "BM";
  struct stat before;
  // The inode number tells whether white.ckr is still the same file. A new file renamed over it
  // would have equal bytes but another inode, which comparing content cannot show.
  stat((dir / "QORV" / "white.ckr").c_str(), &before);
  ASSERT_EQ(run("generate " + d()).status, 0);
  EXPECT_EQ(slurp(f), good);
  struct stat after;
  stat((dir / "QORV" / "white.ckr").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "an intact file was rewritten";
}

TEST_F(AssetGenerator, CheckNamesEachProblem) {
  ASSERT_EQ(run("generate " + d()).status, 0);
  // One way to spoil a good set: what labels the failure trace, damage alters the tree when
  // called, and named is text that must appear somewhere in the error output of check.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* named;
  };
  // Each entry does one kind of damage to an otherwise complete set. The wrong-size case copies in
  // another valid picture, so the size is what is at fault, not the format. The case-twins entry
  // needs a file system that tells demo.ckr from DEMO.ckr.
  const Case cases[] = {
      {"missing", [&] { fs::remove(dir / "CData" / "exit07.frm"); }, "CData\\exit07.frm: missing"},
      {"wrong size",
       [&] { fs::copy_file(dir / "CData" / "logo01.frm", dir / "QORV" / "Gmarb.ckr", fs::copy_options::overwrite_existing); },
       "QORV\\Gmarb.ckr: is 160 x 32, must be 60 x 60"},
      {"not a bitmap", [&] { std::ofstream(dir / "QORV" / "N_Agg.icn") << "hello"; }, "QORV\\N_Agg.icn: not a readable picture"},
      {"24-bit mask", [&] { fs::copy_file(dir / "QORV" / "black.ckr", dir / "QORV" / "white2.ckr", fs::copy_options::overwrite_existing); },
       "QORV\\white2.ckr: not a readable index map"},
      {"short palette", [&] { fs::resize_file(dir / "QORV" / "check3.pal", 1000); }, "QORV\\check3.pal: is not 1024 bytes"},
      {"bad font", [&] { fs::resize_file(dir / "QORV" / "chkr.rff", 4000); }, "QORV\\chkr.rff"},
      {"case twins", [&] { fs::copy_file(dir / "QORV" / "demo.ckr", dir / "QORV" / "DEMO.ckr"); }, "differ only in case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy becomes run.bak beside the run directory, still inside the scratch directory, so
    // check does not see it and it is removed with the scratch.
    fs::path backup = dir.string() + ".bak";
    fs::remove_all(backup);
    fs::copy(dir, backup, fs::copy_options::recursive);
    c.damage();
    CommandResult r = run("check " + d());
    // These are EXPECT rather than ASSERT so that a failing case still reaches the restore below
    // and the next case starts from a good tree.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // The damaged tree must go first, because a directory cannot be renamed onto one that is not
    // empty.
    fs::remove_all(dir);
    fs::rename(backup, dir);
  }
  // The restored tree passes, so each status of 1 above came from its own damage and not from a
  // leftover of an earlier case.
  EXPECT_EQ(run("check " + d()).status, 0);
}

TEST_F(AssetGenerator, GenerateMergesCaseVariantsOfItsOwnFiles) {
  fs::create_directories(dir / "qorv");
  std::ofstream(dir / "qorv" / "WHITEK0.CKR") << "old";
  ASSERT_EQ(run("generate " + d()).status, 0);
  EXPECT_TRUE(fs::is_directory(dir / "qorv"));
  // This needs a case-sensitive file system; on any other, QORV would find the existing qorv.
  EXPECT_FALSE(fs::exists(dir / "QORV"));
  EXPECT_FALSE(fs::exists(dir / "qorv" / "WHITEK0.CKR"));
  EXPECT_TRUE(fs::exists(dir / "qorv" / "whiteK0.ckr"));
  EXPECT_EQ(run("check " + d()).status, 0);
}

TEST_F(AssetGenerator, SheetShowsEverythingOrSaysWhatIsMissing) {
  // The assets go one level deeper, into run/run, so the sheets written to the fixture's directory
  // stay out of the set being drawn.
  ASSERT_EQ(run("generate " + d() + "/run").status, 0);
  ASSERT_EQ(run("sheet " + d() + "/run " + d() + "/sheet.bmp").status, 0);
  FILE* f = std::fopen((dir / "sheet.bmp").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0;
  _BGR* p = freadBMP(f, &w, &h);
  std::fclose(f);
  ASSERT_NE(p, nullptr);
  // The caller owns the buffer freadBMP returns. Only the dimensions matter here, so the pixels
  // are dropped unread.
  std::free(p);
  EXPECT_EQ(w, 1400);
  EXPECT_GT(h, 2000);  // every frame, picture, palette and the font
  fs::remove(dir / "run" / "CData" / "csl20.frm");
  CommandResult r = run("sheet " + d() + "/run " + d() + "/sheet2.bmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("CData\\csl20.frm: missing"), std::string::npos) << r.err;
}

// The directory named is made; missing directories above it are a mistake to report, as is
// a sheet whose directory does not exist.
TEST_F(AssetGenerator, MakesOnlyTheDirectoryNamed) {
  ASSERT_EQ(run("generate " + d() + "/run").status, 0);
  EXPECT_EQ(run("check " + d() + "/run").status, 0);
  CommandResult deep = run("generate " + d() + "/a/b/run");
  EXPECT_EQ(deep.status, 2);
  EXPECT_NE(deep.err.find("cannot create"), std::string::npos) << deep.err;
  // The refused command must leave nothing half done: not even the first missing level, a, may
  // have been made.
  EXPECT_FALSE(fs::exists(dir / "a"));
  CommandResult sheet = run("sheet " + d() + "/run " + d() + "/absent/x.bmp");
  EXPECT_EQ(sheet.status, 2);
  EXPECT_NE(sheet.err.find("cannot write"), std::string::npos) << sheet.err;
  EXPECT_FALSE(fs::exists(dir / "absent"));
}

// One icon at a size the desktop's theme does not use (the web page's), and sizes refused.
TEST_F(AssetGenerator, OneIconAtAnySize) {
  ASSERT_EQ(run("icon 192 " + d() + "/i.png").status, 0);
  const std::string png = slurp(dir / "i.png");
  // The height below ends at byte 23, so this guards every index into the string.
  ASSERT_GT(png.size(), 24u);
  // Byte 0 of a PNG signature is the unprintable 0x89, so the comparison starts at byte 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG stores integers with the high byte first. The width is at offset 16, after the 8-byte
  // signature and the length and type of the first chunk, and the height follows at 20. A width of
  // 192 reads as 00 00 00 C0.
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 192u);
  EXPECT_EQ(be32(20), 192u);
  for (const char* bad : {"0", "1025", "12x", "-3", ""}) {
    SCOPED_TRACE(bad);
    // The quotes keep the empty size as an argument of its own; without them the output path would
    // move into its place.
    CommandResult o = run(std::string("icon '") + bad + "' " + d() + "/bad.png");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("icon size"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
  }
}

TEST_F(AssetGenerator, BadUsageAndUnusableDirectories) {
  EXPECT_EQ(run("").status, 2);
  CommandResult help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty()) << help.err;
  EXPECT_EQ(run("frobnicate " + d()).status, 2);
  EXPECT_EQ(run("check").status, 2);
  EXPECT_EQ(run("check " + d() + "/nothing-here").status, 2);
  std::ofstream(dir / "plain") << "x";
  EXPECT_EQ(run("generate " + d() + "/plain").status, 2);
  // The directory exists but holds only the file plain, so check can look and reports missing
  // assets with status 1. A directory that is not there gave status 2 above.
  CommandResult empty = run("check " + d());
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("QORV\\intro.ckr: missing"), std::string::npos) << empty.err;
}

// Every depth and encoding the generator uses, as ImageMagick and the game's reader see it.
TEST_F(AssetGenerator, ImageMagickAgreesWithTheGameOnEveryEncoding) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert is not installed";
  ASSERT_EQ(run("generate " + d()).status, 0);
  // 24-bit, RLE8 and plain 8-bit masks, RLE4 and plain 4-bit cursors, 1-bit masks, 8-bit
  // pictures with their own colour table, RLE8 and plain 8-bit bolts.
  for (const char* name : {"intro.ckr", "black2.ckr", "white2.ckr", "mousecur.ckr", "mousecur2.ckr",
                           "mousemas.ckr", "N_AIC.icn", "N_Dea.icn", "light1.ckr", "light2.ckr"}) {
    SCOPED_TRACE(name);
    fs::path in = dir / "QORV" / name, out = dir / "out.rgb";
    // The rgb: output is headerless, three bytes a pixel in the order red, green, blue, so its
    // size must be exactly w * h * 3.
    std::string cmd = "convert " + in.string() + " -depth 8 rgb:" + out.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string rgb = slurp(out);
    FILE* f = std::fopen(in.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    _BGR* p = freadBMP(f, &w, &h);
    std::fclose(f);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(rgb.size(), (size_t)w * h * 3);
    // Differences are counted instead of asserted one by one, so a bad picture gives one failure
    // line with its extent, and the buffer is freed before the check.
    int differ = 0;
    for (int i = 0; i < w * h; ++i)
      if ((uint8_t)rgb[3 * i] != p[i].r || (uint8_t)rgb[3 * i + 1] != p[i].g || (uint8_t)rgb[3 * i + 2] != p[i].b) ++differ;
    std::free(p);
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
