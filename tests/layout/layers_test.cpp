// The layer guard: every library under src/ includes only headers of its own layer and of the
// layers below it, as the table of layers in README.md orders them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// Library name (a directory of src/, or tools for the programs) to its layer, 1 at the bottom.
using Layers = std::map<std::string, int>;

// The rows "| N | `lib`, `lib` | ... |" of the table under the README's "### Layers" heading.
Layers readlayers(const std::string& readme, std::string* error) {
  std::istringstream in(readme);
  std::string line;
  bool insection = false;
  Layers layers;
  // The first cell must be digits, so the title row and the |---| row don't match. The second
  // group stops at the next bar, which keeps backquoted words of the description out.
  const std::regex row(R"(^\|\s*(\d+)\s*\|([^|]*)\|)");
  const std::regex name("`([^`]+)`");
  while (std::getline(in, line)) {
    // A heading of any depth ends the section unless the whole line is exactly "### Layers".
    // Numbered rows under a later heading are therefore ignored.
    if (line.rfind("#", 0) == 0) {
      insection = line == "### Layers";
      continue;
    }
    std::smatch m;
    if (!insection || !std::regex_search(line, m, row)) continue;
    const int layer = std::stoi(m[1]);
    const std::string cell = m[2];
    // The iterator keeps pointing into the string it searches, so the cell has to be a named copy
    // that outlives the loop.
    for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it) {
      const std::string lib = (*it)[1];
      // emplace leaves an existing entry alone and returns false in second, so a repeated name is
      // caught here instead of silently keeping its first layer.
      if (!layers.emplace(lib, layer).second) {
        *error = "`" + lib + "` stands in two rows of the table of layers";
        return {};
      }
    }
  }
  // The error is written only on failure and never cleared, so a caller passes in an empty string
  // and tests it afterwards.
  if (layers.empty()) *error = "no table of layers under a \"### Layers\" heading";
  return layers;
}

// One include of a library's file that reaches a layer above the library.
struct Upward {
  std::string file;  // relative to the root, e.g. src/rules/board.cpp
  int line;
  std::string include;
  // The including library and the one its header belongs to; tolayer is greater than fromlayer in
  // each entry upwardincludes makes.
  std::string from, to;
  int fromlayer, tolayer;
};

std::string describe(const Upward& u) {
  return u.file + ":" + std::to_string(u.line) + ": includes \"" + u.include + "\", a header of " +
         u.to + " (layer " + std::to_string(u.tolayer) + ") above " + u.from + " (layer " +
         std::to_string(u.fromlayer) + ")";
}

// Reads the include lines of every file below root/src. An include names the library of its
// first path component; one without a directory is the including file's own.
std::vector<Upward> upwardincludes(const fs::path& root, const Layers& layers,
                                   std::vector<std::string>* unlisted) {
  std::vector<Upward> found;
  // Takes quotes or angle brackets, and blanks around the #, so neither spelling hides an include.
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  for (const auto& lib : fs::directory_iterator(root / "src")) {
    if (!lib.is_directory()) continue;
    const std::string from = lib.path().filename().string();
    const auto own = layers.find(from);
    // A directory without a row has no layer to compare with, so it is handed back for the caller
    // to report and its files are not read.
    if (own == layers.end()) {
      unlisted->push_back("src/" + from);
      continue;
    }
    // Files in nested directories count for the top one: src/side/deep/c.h belongs to side.
    for (const auto& f : fs::recursive_directory_iterator(lib.path())) {
      if (!f.is_regular_file()) continue;
      std::ifstream in(f.path());
      std::string line;
      // The count advances in the loop header, so lines skipped by continue are still numbered.
      for (int n = 1; std::getline(in, line); n++) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string inc = m[1];
        const size_t slash = inc.find('/');
        if (slash == std::string::npos) continue;
        const auto to = layers.find(inc.substr(0, slash));
        // System and third-party headers such as gtest/gtest.h have a first component that is not
        // in the table and are passed over. Equal layers are allowed: mid (2) may include side
        // (2), but mid (2) including high (3) is recorded.
        if (to == layers.end() || to->second <= own->second) continue;
        found.push_back({fs::relative(f.path(), root).string(), n, inc, from, to->first,
                         own->second, to->second});
      }
    }
  }
  return found;
}

std::string readfile(const fs::path& p) {
  // A file that can't be opened yields an empty string, which readlayers then reports as a missing
  // table.
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char kTable[] =
    "# T\n\n### Layers\n\n| layer | libraries | what |\n|---|---|---|\n"
    "| 1 | `low` | the bottom |\n| 2 | `mid`, `side` | beside each other |\n| 3 | `high` | top |\n\n"
    "## After\n\n| 9 | `elsewhere` | not a row of the table |\n";

// A throw-away source tree.
struct Tree {
  // Must stay declared before root, which is initialised from its path.
  const ScratchDir scratch{"checkers-layers"};
  const fs::path root = scratch.path();
  void write(const std::string& rel, const std::string& text) {
    // ofstream creates no directories. The temporary stream closes at the end of its statement, so
    // the text is on disk before a scan reads it.
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
};

TEST(LayerTable, RowsOfTheLayersSectionOnly) {
  std::string error;
  const Layers layers = readlayers(kTable, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(layers, (Layers{{"low", 1}, {"mid", 2}, {"side", 2}, {"high", 3}}));
}

TEST(LayerTable, MissingOrTwiceIsAnError) {
  std::string error;
  EXPECT_TRUE(readlayers("# T\n\n| 1 | `low` | no heading |\n", &error).empty());
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_TRUE(readlayers("### Layers\n| 1 | `low` | |\n| 2 | `low` | |\n", &error).empty());
  EXPECT_EQ(error, "`low` stands in two rows of the table of layers");
}

TEST(LayerGuard, NamesTheFileAndTheIncludeThatReachUp) {
  Tree t;
  // With an empty root the writes below would land in the current directory.
  ASSERT_FALSE(t.root.empty());
  t.write("src/low/a.cpp", "#include \"low/a.h\"\n#include <vector>\n#include \"own.h\"\n");
  t.write("src/mid/b.cpp", "#include \"low/a.h\"\n#include \"side/c.h\"\n  #  include \"high/d.h\"\n");
  t.write("src/side/deep/c.h", "#include <high/d.h>\n");
  t.write("src/high/d.cpp", "#include \"mid/b.h\"\n#include \"low/a.h\"\n");
  t.write("src/other/e.cpp", "#include \"high/d.h\"\n");
  std::string error;
  const Layers layers = readlayers(kTable, &error);
  std::vector<std::string> unlisted;
  std::vector<std::string> messages;
  for (const Upward& u : upwardincludes(t.root, layers, &unlisted)) messages.push_back(describe(u));
  // Directory iteration has no fixed order, so the messages are sorted before they are compared.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "src/mid/b.cpp:3: includes \"high/d.h\", a header of high (layer 3) above "
                          "mid (layer 2)",
                          "src/side/deep/c.h:1: includes \"high/d.h\", a header of high (layer 3) "
                          "above side (layer 2)",
                      }));
  EXPECT_EQ(unlisted, std::vector<std::string>{"src/other"});
}

TEST(Layers, EveryLibraryIncludesOnlyItsOwnLayerAndThoseBelow) {
  const fs::path root = CHECKERS_SOURCE_DIR;
  std::string error;
  const Layers layers = readlayers(readfile(root / "README.md"), &error);
  // Stops here because without a table every directory would be reported as unlisted.
  ASSERT_EQ(error, "") << "README.md";
  std::vector<std::string> unlisted;
  // ADD_FAILURE doesn't end the test, so one run lists all upward includes. This call also fills
  // unlisted, which the next loop reads.
  for (const Upward& u : upwardincludes(root, layers, &unlisted)) ADD_FAILURE() << describe(u);
  for (const std::string& dir : unlisted)
    ADD_FAILURE() << dir << " is a library of no layer: add it to the table under \"### Layers\" in README.md";
  // The reverse check catches a row left behind after a directory is renamed or removed. The
  // second path admits tools, which lies beside src.
  for (const auto& [lib, layer] : layers)
    EXPECT_TRUE(fs::is_directory(root / "src" / lib) || fs::is_directory(root / lib))
        << "the table of layers names `" << lib << "`, which is no directory";
}

}  // namespace
