// checkers-engine: its answers agree with the game's search, its output keeps its line formats,
// and bad input gets exit status 2 with a one-line message.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ai/checkAI.h"
#include "ai/fastsearch.h"
#include "child.h"
#include "fixed_positions.h"
#include "positions.h"
#include "rules/board.h"
#include "scratch.h"

namespace {

// Runs the built checkers-engine as a child process and checks its exit status, output and error
// text. Each test writes its positions as 64-byte files into a scratch directory, passes their
// quoted paths on a command line and splits the captured output into lines. Expected answers come
// from calling the game's own search and move list inside the test process, or from fixed lines
// for special positions. The in-process search is steered by the globals AI_SKILL and calcBOARD,
// which the fixture resets after each test.
const std::string kEngine = std::string(CHECKERS_BINARY_DIR) + "/checkers-engine";

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  void TearDown() override {
    // Back to the values other tests start from; AgreesWithTheGameSearch changes both.
    AI_SKILL = 2;
    calcBOARD = calcBOARD1;
  }
  std::string write_file(const std::string& name, const void* data, size_t size) {
    std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_NE(nullptr, f);
    if (f) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    return path;
  }
  // The arguments reach the shell as they stand, so callers must quote the paths in them.
  CommandResult run(const std::string& args) { return run_command(shellquote(kEngine) + " " + args); }
  const ScratchDir scratch_{"checkers-engine-test"};
  // Initialised from scratch_, so it has to be declared after it.
  const std::string dir_ = scratch_.path();
};

// A final newline adds no empty line: "a\nb\n" gives two lines, and an empty string gives none,
// which lets the tests count messages.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The four answer lines the game's tests parse, as the engine must print them for r.
std::vector<std::string> expected_lines(const ai_choice& r) {
  std::vector<std::string> out;
  char buf[64];
  if (r.chosen >= 0) {
    std::snprintf(buf, sizeof buf, "move (%d,%d)->(%d,%d)", r.from_x, r.from_y, r.to_x, r.to_y);
    out.push_back(buf);
  } else {
    out.push_back("move none");
  }
  // A move chosen without a search has no value, and the engine must print a dash for it, not a
  // number.
  out.push_back(r.searched ? "value " + std::to_string(r.value) : "value -");
  out.push_back(r.forecast ? "forecast " + std::to_string(r.signal) : "forecast -");
  std::string b = "board";
  // The byte is promoted to int, so a king prints as its code, such as 12, and not as a character.
  for (int i = 0; i < 64; ++i) b += " " + std::to_string((&r.after[0][0])[i]);
  out.push_back(b);
  return out;
}

TEST_F(Engine, AgreesWithTheGameSearch) {
  ASSERT_EQ(0, access(kEngine.c_str(), X_OK)) << kEngine << " is not built";
  std::mt19937 rng(99);
  for (int i = 0; i < 24; ++i) {
    const test_position node = random_game(rng, static_cast<int>(rng() % 50));
    const int skill = 1 + i % 6, type = i % 3;
    const bool full = i % 4 == 0;
    std::string in = write_file("pos" + std::to_string(i) + ".csg", node.b, 64);
    std::string out = dir_ + "/after" + std::to_string(i) + ".csg";
    std::string args = "--skill " + std::to_string(skill) + " --type " + std::to_string(type) +
                       (full ? " --full-width" : "") + " --write '" + out + "' '" + in + "'";
    CommandResult r = run(args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);

    AI_SKILL = skill;
    calcBOARD = calcboard_of_type(type);
    ai_choice want = choose_move(node.b, false);
    std::vector<std::string> got = lines(r.out);
    std::vector<std::string> exp = expected_lines(want);
    ASSERT_GE(got.size(), exp.size() + 9) << r.out;  // the answer, then a header and 8 rows
    for (size_t k = 0; k < exp.size(); ++k) EXPECT_EQ(exp[k], got[k]) << args;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(want.after), 64), readtext(out));
  }
}

TEST_F(Engine, SpecialAnswers) {
  struct answer_case {
    const char* what;
    test_position pos;
    std::string args;
    std::vector<std::string> first_lines;
  };
  // With no black move there is still a value but no forecast. In the second case the man on (3,3)
  // must jump (4,4), and a single choice needs no search, so the value is a dash even at skill 9.
  // In the third, (3,3)->(5,5) and (3,5)->(5,3) both take the last white piece; having two choices
  // brings a search and a value, and the first is expected.
  const answer_case cases[] = {
      {"no black move", pieces({{3, 3, 2}}), "",
       {"move none", "value -10002", "forecast -"}},
      {"single forced capture", pieces({{3, 3, 1}, {4, 4, 2}, {0, 0, 1}}), "--skill 9",
       {"move (3,3)->(5,5)", "value -", "forecast -"}},
      {"two captures of the last piece", pieces({{3, 3, 1}, {3, 5, 1}, {4, 4, 2}}), "--skill 1",
       {"move (3,3)->(5,5)", "value 10000", "forecast -1"}},
  };
  for (const answer_case& c : cases) {
    std::string in = write_file("special.csg", c.pos.b, 64);
    CommandResult r = run(c.args + " '" + in + "'");
    ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
    std::vector<std::string> got = lines(r.out);
    ASSERT_GE(got.size(), c.first_lines.size());
    // Only the leading lines are compared; the board line and the drawing after it are left out.
    for (size_t k = 0; k < c.first_lines.size(); ++k) EXPECT_EQ(c.first_lines[k], got[k]) << c.what;
  }
}

TEST_F(Engine, BadInputIsExitStatusTwoWithOneLine) {
  unsigned char start[64];
  set_start_position(reinterpret_cast<unsigned char(*)[8]>(start));
  std::string good = write_file("start.csg", start, 64);
  std::string shorter = write_file("short.csg", start, 63);
  const std::string cases[] = {
      "",                                   // no file
      "'" + dir_ + "/missing.csg'",         // missing file
      "'" + shorter + "'",                  // shorter than 64 bytes
      "--frobnicate '" + good + "'",        // unknown flag
      "--skill 0 '" + good + "'",           // skill out of range
      "--skill 11 '" + good + "'",
      "--skill two '" + good + "'",
      "--type 3 '" + good + "'",
      "--type '" + good + "'",              // a flag that lacks its value eats the file name
      "--write",                            // likewise
      "'" + good + "' '" + good + "'",      // two files
      "--write '" + dir_ + "/no/such/dir/out.csg' '" + good + "'",  // unwritable output
      "--white-moves --write '" + dir_ + "/out.csg' '" + good + "'",  // a list writes no position
      "--perft 0 '" + good + "'",           // perft depth out of range
      "--perft 31 '" + good + "'",
      "--perft '" + good + "'",
      "--perft 3 --write '" + dir_ + "/out.csg' '" + good + "'",  // a count writes no position
      "--perft 3 --white-moves '" + good + "'",
      "--perft 3 '" + shorter + "'",
  };
  for (const std::string& args : cases) {
    CommandResult r = run(args);
    EXPECT_EQ(2, r.status) << args;
    EXPECT_EQ(1u, lines(r.err).size()) << args << ": " << r.err;
    EXPECT_EQ("checkers-engine: ", r.err.substr(0, 17)) << args;
  }
  // A directory is named as what it is, not as a short position.
  CommandResult dir = run("'" + dir_ + "'");
  EXPECT_EQ(2, dir.status);
  EXPECT_NE(dir.err.find("is a directory, not a file"), std::string::npos) << dir.err;
  EXPECT_EQ(0, run("'" + good + "'").status);
  CommandResult help = run("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("usage: checkers-engine", help.out.substr(0, 22));
  for (const char* option : {"--skill", "--type", "--full-width", "--write", "--white-moves", "--perft"})
    EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option << " is not explained";
}

// --perft prints the library's count, then the time it took and the rate, one a line.
TEST_F(Engine, PerftCountsTheMoveSequences) {
  unsigned char start[8][8];
  set_start_position(start);
  const std::string in = write_file("start.csg", start, 64);
  for (int depth : {1, 6}) {
    const CommandResult r = run("--perft " + std::to_string(depth) + " '" + in + "'");
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(3u, got.size()) << r.out;
    EXPECT_EQ("nodes " + std::to_string(perft(start, depth)), got[0]);
    EXPECT_EQ("seconds ", got[1].substr(0, 8));
    EXPECT_EQ("nodes/s ", got[2].substr(0, 8));
  }
}

// The list of white's moves is white_moves' list, in its order, one line a move.
TEST_F(Engine, WhiteMovesListsTheRulesMoves) {
  struct Case {
    const char* what;
    test_position pos;
  };
  unsigned char start[8][8];
  set_start_position(start);
  test_position opening{};
  std::memcpy(opening.b, start, 64);
  // In the second case the white man on (4,4) can take (3,3) and land on (2,2), so the man on
  // (6,6) may not move. In the last, the expected text is empty: the engine must print nothing and
  // still exit with 0.
  const Case cases[] = {
      {"the opening", opening},
      {"a capture is compulsory", pieces({{4, 4, 2}, {3, 3, 1}, {6, 6, 2}})},
      {"a king in every direction", pieces({{4, 4, 12}})},
      {"no white piece", pieces({{3, 3, 1}})},
  };
  for (const Case& c : cases) {
    const std::string in = write_file("moves.csg", c.pos.b, 64);
    const CommandResult r = run("--white-moves '" + in + "'");
    ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
    std::string want;
    for (const WhiteMove& m : white_moves(c.pos.b))
      want += "move (" + std::to_string(m.fx) + "," + std::to_string(m.fy) + ")->(" + std::to_string(m.tx) + "," +
              std::to_string(m.ty) + ")\n";
    // Comparing the whole output also catches a header, an extra line or a changed order.
    EXPECT_EQ(want, r.out) << c.what;
  }
}

}  // namespace
