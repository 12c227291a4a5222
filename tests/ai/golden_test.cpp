// Checked-in answers of the search on fixed positions at every depth and personality, so that any
// change in what the computer plays shows up as a diff of tests/ai/golden_answers.txt.
//
// Each line: the position as 64 characters in file order (byte 8x + y; . b B w W, ? for another
// code), AI_SKILL, AI_TYPE, black's legal moves, the root value (- when unsearched), the index of
// the move played (-1 for none) and the forecast (- for none). To rewrite the file after an
// intended change, run this test with CHECKERS_GOLDEN_UPDATE set to the output path; the answers
// are then cross-checked against the full-width search wherever its tree is small enough.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ai/checkAI.h"
#include "ai/fastsearch.h"
#include "rules/board.h"

namespace {

const std::string kGolden = std::string(CHECKERS_SOURCE_DIR) + "/tests/ai/golden_answers.txt";
const char kCodes[] = ".bBwW";
const unsigned char kValues[] = {0, 1, 11, 2, 12};

std::string encode(const unsigned char b[8][8]) {
  std::string s;
  for (int i = 0; i < 64; ++i) {
    unsigned char c = (&b[0][0])[i];
    char ch = '?';
    for (int k = 0; k < 5; ++k)
      if (kValues[k] == c) ch = kCodes[k];
    s += ch;
  }
  return s;
}

bool decode(const std::string& s, unsigned char b[8][8]) {
  if (s.size() != 64) return false;
  for (int i = 0; i < 64; ++i) {
    const char* at = std::strchr(kCodes, s[i]);
    if (!at || !*at) return false;
    (&b[0][0])[i] = kValues[at - kCodes];
  }
  return true;
}

std::string answer(const ai_choice& r) {
  std::ostringstream o;
  o << r.moves << ' ' << (r.searched ? std::to_string(r.value) : "-") << ' ' << r.chosen << ' '
    << (r.forecast ? std::to_string(r.signal) : "-");
  return o.str();
}

// The positions: the opening after white's first move, the benchmark's middle games with kings
// and king ending, and positions of seeded random games.
std::vector<std::string> positions() {
  std::vector<std::string> out;
  unsigned char b[8][8];
  set_start_position(b);
  b[5][3] = 0;
  b[4][4] = 2;
  out.push_back(encode(b));
  for (const char* name : {"middle_kings_a", "middle_kings_b", "king_endgame"}) {
    std::ifstream f(std::string(CHECKERS_SOURCE_DIR) + "/bench/ai/positions/" + name + ".csg", std::ios::binary);
    if (f.read(reinterpret_cast<char*>(b), 64)) out.push_back(encode(b));
  }
  std::mt19937 rng(777);
  while (out.size() < 19) {
    BOARD node{};
    set_start_position(node.b);
    const int half = 1 + 2 * static_cast<int>(rng() % 35);  // white has just moved
    bool alive = true;
    for (int h = 0; h < half && alive; ++h) {
      if (h % 2 == 0) buildboardW(node); else buildboardB(node);
      if (node.n == 0) { alive = false; break; }
      BOARD* c = node.c;
      std::memcpy(node.b, c[rng() % node.n].b, sizeof node.b);
      std::free(c);
      node.n = 0;
    }
    if (alive) out.push_back(encode(node.b));
  }
  return out;
}

void restore_defaults() {
  AI_SKILL = 2;
  calcBOARD = calcBOARD1;
}

TEST(Golden, WriteOnRequest) {
  const char* path = std::getenv("CHECKERS_GOLDEN_UPDATE");
  if (!path) GTEST_SKIP() << "set CHECKERS_GOLDEN_UPDATE to a path to rewrite the answers";
  std::ofstream out(path);
  ASSERT_TRUE(out) << path;
  out << "# position skill type moves value chosen forecast\n";
  for (const std::string& pos : positions()) {
    unsigned char b[8][8];
    ASSERT_TRUE(decode(pos, b));
    for (int skill = 1; skill <= 10; ++skill)
      for (int type = 0; type < 3; ++type) {
        AI_SKILL = skill;
        calcBOARD = calcboard_of_type(type);
        ai_choice fast = choose_move(b, false);
        ASSERT_TRUE(fast.ok);
        if (fullwidth_leaf_count(b, skill) <= 20000000) {
          ai_choice full = choose_move(b, true);
          ASSERT_EQ(answer(full), answer(fast)) << pos << " " << skill << " " << type;
        }
        out << pos << ' ' << skill << ' ' << type << ' ' << answer(fast) << '\n';
      }
  }
  restore_defaults();
}

TEST(Golden, AnswersAreUnchanged) {
  std::ifstream in(kGolden);
  if (!in) GTEST_SKIP() << kGolden << " is missing";
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string pos;
    int skill = 0, type = 0;
    fields >> pos >> skill >> type;
    std::string expected;
    std::getline(fields, expected);
    if (!expected.empty() && expected[0] == ' ') expected.erase(0, 1);
    unsigned char b[8][8];
    ASSERT_TRUE(decode(pos, b)) << line;
    ASSERT_TRUE(skill >= 1 && skill <= 10 && type >= 0 && type <= 2) << line;
    AI_SKILL = skill;
    calcBOARD = calcboard_of_type(type);
    EXPECT_EQ(expected, answer(choose_move(b, false))) << pos << " skill " << skill << " type " << type;
    ++checked;
  }
  restore_defaults();
  EXPECT_GT(checked, 0);
}

}  // namespace
