// The command-line convention of the five programs: --help and -h, --version, --opt=value and
// --opt value alike, usage errors as one line "PROGRAM: message" with status 2, and the manual
// page listing the options that --help lists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child.h"
#include "scratch.h"

namespace {

// Each has its manual page in dist/man.
struct Program {
  const char* name;
};
const std::vector<Program>& programs() {
  static const std::vector<Program> all = {
#ifdef CHECKERS_HAVE_WINDOW
      {"checkers"},
#endif
      {"checkers-setup"}, {"checkers-engine"}, {"checkers-assets"}, {"checkers-headless"}};
  return all;
}

CommandResult run(const std::string& program, const std::string& args) {
  // No display and no player's directory to find: nothing here may start a game.
  return run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + shellquote(std::string(CHECKERS_BINARY_DIR) + "/" + program) +
                     " " + args);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every option a text names: --long-name and -h.
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> found;
  static const std::regex option(R"((^|[^-\w])(--[a-z][a-z-]*[a-z]|-h)\b)");
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) found.insert((*i)[2]);
  return found;
}

// The options of a manual page: those its SYNOPSIS and OPTIONS sections name (the rest of the
// page may mention other programs' options).
std::set<std::string> man_options(const std::string& page) {
  std::string text = slurp(std::string(CHECKERS_SOURCE_DIR) + "/dist/man/" + page + ".6");
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  std::string sections;
  bool keep = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind(".SH", 0) == 0) keep = line == ".SH SYNOPSIS" || line == ".SH OPTIONS";
    else if (keep) sections += line + "\n";
    start = end + 1;
  }
  return options_in(sections);
}

bool one_line_from(const CommandResult& r, const std::string& program) {
  return r.err.rfind(program + ": ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
}

TEST(CommandLine, HelpVersionAndUsageErrorsAreAlike) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const CommandResult help = run(p.name, "--help"), h = run(p.name, "-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    const CommandResult version = run(p.name, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " " + CHECKERS_VERSION + "\n");
    // Every usage error: one line that starts with the program's name, status 2, nothing on
    // standard output.
    const struct {
      const char* args;
      const char* says;
    } errors[] = {
        {"--no-such-option", "unknown option '--no-such-option'"},
        {"--no-such-option=3", "unknown option '--no-such-option'"},
        {"-Z", "unknown option '-Z'"},
        {"--help=yes", "option '--help' takes no value"},
        {"--version=2", "option '--version' takes no value"},
    };
    for (const auto& e : errors) {
      const CommandResult r = run(p.name, e.args);
      EXPECT_EQ(r.status, 2) << e.args;
      EXPECT_TRUE(one_line_from(r, p.name)) << e.args << ": " << r.err;
      EXPECT_NE(r.err.find(e.says), std::string::npos) << e.args << ": " << r.err;
      EXPECT_EQ(r.out, "") << e.args;
    }
  }
}

TEST(CommandLine, ManualPageAndHelpListTheSameOptions) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const std::set<std::string> help = options_in(run(p.name, "--help").out), man = man_options(p.name);
    EXPECT_TRUE(help.count("--help") && help.count("-h") && help.count("--version"));
    EXPECT_EQ(help, man) << "--help and the manual page list different options";
  }
}

// A value after the option or after '=': the same result; an option's missing value is named.
TEST(CommandLine, ValuesAfterTheOptionOrAnEqualsSign) {
  const ScratchDir scratch("checkers-cli-test");
  ASSERT_TRUE(scratch.ok());
  const std::string dir = scratch.path();
  // The start position in the saved game's format.
  std::string start(64, '\0');
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++)
      if ((x + y) % 2 == 0) start[8 * x + y] = x <= 2 ? 1 : x >= 5 ? 2 : 0;
  std::ofstream(dir + "/start.csg", std::ios::binary) << start;
  const std::string pos = shellquote(dir + "/start.csg");

  const struct {
    const char* program;
    std::string spaced, joined;
    std::string result;  // the file whose bytes are compared, or "" for standard output
  } cases[] = {
      {"checkers-engine", "--skill 4 --type 1 " + pos, "--skill=4 --type=1 " + pos, ""},
      {"checkers-engine", "--write " + shellquote(dir + "/after.csg") + " " + pos,
       "--write=" + shellquote(dir + "/after.csg") + " " + pos, dir + "/after.csg"},
      {"checkers-setup", "--dir " + shellquote(dir) + " --outmode 5 --banked",
       "--dir=" + shellquote(dir) + " --outmode=5 --banked", dir + "/checkers.cfg"},
      {"checkers-headless", "--run-dir " + shellquote(dir) + " --clock virtual --bios banked --version",
       "--run-dir=" + shellquote(dir) + " --clock=virtual --bios=banked --version", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.joined);
    const CommandResult a = run(c.program, c.spaced);
    const std::string first = c.result.empty() ? a.out : slurp(c.result);
    if (!c.result.empty()) std::remove(c.result.c_str());
    const CommandResult b = run(c.program, c.joined);
    const std::string second = c.result.empty() ? b.out : slurp(c.result);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
  }
  const struct {
    const char* program;
    const char* args;
    const char* says;
  } missing[] = {
      {"checkers-engine", "--skill", "option '--skill' needs a value"},
      {"checkers-setup", "--outmode", "option '--outmode' needs a value"},
      {"checkers-headless", "--script", "option '--script' needs a value"},
  };
  for (const auto& m : missing) {
    const CommandResult r = run(m.program, m.args);
    EXPECT_EQ(r.status, 2) << m.args;
    EXPECT_TRUE(one_line_from(r, m.program)) << r.err;
    EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
  }
}

}  // namespace
