// checkers-setup: the bytes it writes, what it keeps, and what it refuses without touching the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

  // Runs the program with stdin from /dev/null (no terminal) and the given arguments.
  CommandResult run(const std::string& args) {
    return run_command(shellquote(std::string(CHECKERS_BINARY_DIR) + "/checkers-setup") + " " + args);
  }
  std::vector<unsigned char> cfg() {
    std::ifstream in(dir_ + "/checkers.cfg", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void writecfg(const std::vector<unsigned char>& b) {
    std::ofstream out(dir_ + "/checkers.cfg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  std::string d() { return "--dir '" + dir_ + "' "; }
  const ScratchDir scratch_{"checkers-setup-test"};
  const std::string dir_ = scratch_.path();
};

TEST_F(SetupTest, FlagsWriteTheThreeBytes) {
  enum Before { none, file, refused };  // no file, a file the game accepts, one it refuses
  struct Case {
    const char* args;
    Before before;
    Bytes existing;
    Bytes want;
  };
  const Case cases[] = {
      {"--defaults", none, {}, {1, 1, 0}},
      {"--defaults", file, {6, 0, 1}, {1, 1, 0}},
      {"--outmode 4", none, {}, {4, 1, 0}},
      {"--outmode=6 --banked --key-pauses", none, {}, {6, 0, 1}},
      {"--linear --timed", none, {}, {1, 1, 0}},
      // Settings left out keep the values the game takes from the file: its bytes over the
      // game's start values 3, 0, 1, one by one.
      {"--key-pauses", file, {5, 0, 0}, {5, 0, 1}},
      {"--outmode 2", file, {5, 0, 1}, {2, 0, 1}},
      {"--banked", file, {6}, {6, 0, 1}},
      {"--banked", file, {3}, {3, 0, 1}},
      {"--linear", file, {}, {3, 1, 1}},
      {"--timed", file, {2, 9}, {2, 1, 0}},
      {"--banked", file, {4, 0, 0, 99, 99}, {4, 0, 0}},
      // A file the game refuses is replaced from the defaults, and named as such.
      {"--banked", refused, {9, 1, 1}, {1, 0, 0}},
      {"--banked", refused, {0}, {1, 0, 0}},
      // The same flag twice with the same meaning is no contradiction.
      {"--outmode 3 --outmode 3", none, {}, {3, 1, 0}},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ + "/checkers.cfg");
    if (c.before != none) writecfg(c.existing);
    CommandResult r = run(d() + c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(cfg(), c.want) << c.args;
    EXPECT_EQ(r.err.find("is not a configuration the game accepts") != std::string::npos, c.before == refused)
        << c.args << ": " << r.err;
  }
  // No stray temporary file is left beside it.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SetupTest, RefusalsLeaveTheFileUntouched) {
  const char* bad[] = {
      "--outmode 0", "--outmode 7", "--outmode x", "--outmode 12", "--outmode",
      "--linear --banked", "--timed --key-pauses", "--outmode 2 --outmode 3",
      "--defaults --outmode 2", "--colour", "extra", "",  // no settings and no terminal
  };
  const Bytes before = {5, 0, 1};
  for (const char* args : bad) {
    writecfg(before);
    CommandResult r = run(d() + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(cfg(), before) << args;
    // One line on standard error.
    EXPECT_FALSE(r.err.empty()) << args;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
  }
}

// What the game cannot read as a file (a pipe, a directory) is neither waited on nor replaced.
TEST_F(SetupTest, SpecialFileInPlaceOfTheConfiguration) {
  const std::string cfgpath = dir_ + "/checkers.cfg";
  ASSERT_EQ(mkfifo(cfgpath.c_str(), 0666), 0);
  CommandResult r = run(d() + "--outmode 2");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_fifo(cfgpath));
  fs::remove(cfgpath);
  fs::create_directory(cfgpath);
  r = run(d() + "--outmode 2");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(fs::is_directory(cfgpath));
}

// The game finds its file in any letter case; setup reads and replaces that same file.
TEST_F(SetupTest, ConfigurationInAnotherLetterCase) {
  std::ofstream(dir_ + "/CHECKERS.CFG", std::ios::binary).write("\x05\x00\x01", 3);
  CommandResult r = run(d() + "--linear");
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(dir_ + "/CHECKERS.CFG", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), (Bytes{5, 1, 1}));
  EXPECT_FALSE(fs::exists(dir_ + "/checkers.cfg"));
}

// Without --dir, the program of a build tree writes where the source tree's game reads: the run
// directory the build named beside it, or $CHECKERS_RUN_DIR as for the launcher; a copy of the
// program with neither writes into the working directory. The working directory is never
// written otherwise.
TEST_F(SetupTest, DefaultDirectoryIsTheSourceTreesRunDirectory) {
  const std::string built = std::string(CHECKERS_BINARY_DIR) + "/checkers-setup";
  const std::string copy = dir_ + "/bin/checkers-setup";
  fs::create_directories(dir_ + "/bin");
  fs::copy_file(built, copy);
  struct Case {
    const char* what;
    std::string program, env, run_dir_file;  // run_dir_file: the copy's checkers-run-dir
    std::string written;                       // where checkers.cfg lands
  };
  const Case cases[] = {
      {"the build's run directory", copy, "", dir_ + "/run\n", dir_ + "/run"},
      {"CHECKERS_RUN_DIR first", copy, "CHECKERS_RUN_DIR=" + shellquote(dir_ + "/other"), dir_ + "/run\n",
       dir_ + "/other"},
      {"no run directory named", copy, "", "", dir_ + "/cwd"},
      {"the real build names one", built, "CHECKERS_RUN_DIR=" + shellquote(dir_ + "/run"), "", dir_ + "/run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"/run", "/other", "/cwd"}) fs::remove_all(dir_ + d);
    fs::create_directories(dir_ + "/cwd");
    fs::remove(dir_ + "/bin/checkers-run-dir");
    if (!c.run_dir_file.empty()) std::ofstream(dir_ + "/bin/checkers-run-dir") << c.run_dir_file;
    const CommandResult r = run_command("cd " + shellquote(dir_ + "/cwd") + " && env -u CHECKERS_RUN_DIR " + c.env +
                                        " " + shellquote(c.program) + " --outmode 3");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(c.written + "/checkers.cfg", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), (Bytes{3, 1, 0}));
    if (c.written != dir_ + "/cwd") {
      EXPECT_TRUE(fs::is_empty(dir_ + "/cwd"));
    }
  }
  // The build writes the name of its run directory beside its programs.
  std::ifstream named(std::string(CHECKERS_BINARY_DIR) + "/checkers-run-dir");
  std::string line;
  EXPECT_TRUE(std::getline(named, line));
  EXPECT_FALSE(line.empty());
}

TEST_F(SetupTest, UnwritableDirectoryFails) {
  CommandResult r = run("--dir '" + dir_ + "/does-not-exist' --defaults");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("does-not-exist"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ + "/does-not-exist"));
}

TEST_F(SetupTest, HelpSucceeds) {
  EXPECT_EQ(run("--help").status, 0);
}

// The interactive form on a pseudo-terminal: Enter keeps the shown value.
TEST_F(SetupTest, AsksOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
  writecfg({4, 1, 0});
  const std::string cmd = "printf '6\\n\\nx\\n2\\n' | script -qec \"'" + std::string(CHECKERS_BINARY_DIR) +
                          "/checkers-setup' " + d() + "\" /dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(cfg(), (Bytes{6, 1, 1}));
}
}  // namespace
