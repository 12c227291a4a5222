// The game's assets as the build drew them for the tests (its test-assets target), which copy
// them into their own run directories.
#pragma once
#include <filesystem>
#include <string>

// Their directory once the set is whole (the stamp is written after the last file), else "".
inline std::string test_assets() {
  const std::string dir = CHECKERS_TEST_ASSETS_DIR;
  return std::filesystem::exists(dir + ".stamp") ? dir : std::string();
}
