// The harness's player of white: the choices it parses. (The moves it offers are white_moves,
// checked against the drop check and the search's generator with the rules.)
#include <gtest/gtest.h>

#include "white_agent.h"

namespace {
TEST(WhiteAgent, ParsesItsChoices) {
  bool random = true;
  uint32_t seed = 9;
  EXPECT_TRUE(parse_white("first", &random, &seed));
  EXPECT_FALSE(random);
  EXPECT_TRUE(parse_white("random:42", &random, &seed));
  EXPECT_TRUE(random);
  EXPECT_EQ(seed, 42u);
  for (const char* bad : {"", "last", "random:", "random:x", "random:-1", "random:1234567890", "First"})
    EXPECT_FALSE(parse_white(bad, &random, &seed)) << bad;
}
}  // namespace
