// checkers-setup: the bytes it writes, what it keeps, and what it refuses without touching the file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Outcome {
  int status = -1;
  std::string err;
};

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/checkers-setup-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with stdin from /dev/null (no terminal) and the given arguments.
  Outcome run(const std::string& args) {
    const std::string errfile = dir_ + "/.stderr";
    const std::string cmd = std::string("'") + CHECKERS_BINARY_DIR + "/checkers-setup' " + args +
                            " </dev/null >/dev/null 2>'" + errfile + "'";
    Outcome r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errfile);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(errfile);
    return r;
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
  std::string dir_;
};

using Bytes = std::vector<unsigned char>;

TEST_F(SetupTest, FlagsWriteTheThreeBytes) {
  struct Case {
    const char* args;
    Bytes existing;  // empty: no file before
    Bytes want;
  };
  const Case cases[] = {
      {"--defaults", {}, {1, 1, 0}},
      {"--defaults", {6, 0, 1}, {1, 1, 0}},
      {"--outmode 4", {}, {4, 1, 0}},
      {"--outmode=6 --banked --key-pauses", {}, {6, 0, 1}},
      {"--linear --timed", {}, {1, 1, 0}},
      // Settings left out keep an existing valid file's values.
      {"--key-pauses", {5, 0, 0}, {5, 0, 1}},
      {"--outmode 2", {5, 0, 1}, {2, 0, 1}},
      // An invalid existing file is replaced from the defaults.
      {"--banked", {9, 1, 1}, {1, 0, 0}},
      {"--banked", {3}, {1, 0, 0}},
      // The same flag twice with the same meaning is no contradiction.
      {"--outmode 3 --outmode 3", {}, {3, 1, 0}},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ + "/checkers.cfg");
    if (!c.existing.empty()) writecfg(c.existing);
    Outcome r = run(d() + c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(cfg(), c.want) << c.args;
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
    Outcome r = run(d() + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(cfg(), before) << args;
    // One line on standard error.
    EXPECT_FALSE(r.err.empty()) << args;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
  }
}

TEST_F(SetupTest, DefaultDirectoryIsTheWorkingDirectory) {
  const std::string cmd = "cd '" + dir_ + "' && '" + CHECKERS_BINARY_DIR + "/checkers-setup' --outmode 3 </dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(cfg(), (Bytes{3, 1, 0}));
}

TEST_F(SetupTest, UnwritableDirectoryFails) {
  Outcome r = run("--dir '" + dir_ + "/does-not-exist' --defaults");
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
