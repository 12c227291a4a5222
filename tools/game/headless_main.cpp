// checkers-headless: the game on the headless virtual PC, driven by a script and, with
// --white first|random:SEED, by a player of white.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "white_agent.h"

int main(int argc, char** argv) {
  // --white is the harness's own; everything else goes to the virtual PC's argument parser.
  std::vector<char*> rest;
  rest.push_back(argv[0]);
  std::unique_ptr<WhiteAgent> agent;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    std::string value;
    if (a == "--white") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "checkers-headless: --white needs first or random:SEED\n");
        return 2;
      }
      value = argv[++i];
    } else if (a.rfind("--white=", 0) == 0) {
      value = a.substr(8);
    } else {
      rest.push_back(argv[i]);
      continue;
    }
    bool random = false;
    uint32_t seed = 0;
    if (!parse_white(value, &random, &seed)) {
      std::fprintf(stderr, "checkers-headless: --white takes first or random:SEED, not '%s'\n", value.c_str());
      return 2;
    }
    agent = std::make_unique<WhiteAgent>(random, seed);
  }
  rest.push_back(nullptr);
  return headless_main(static_cast<int>(rest.size()) - 1, rest.data(), agent.get());
}
