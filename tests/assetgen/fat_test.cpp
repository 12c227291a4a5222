// checkers-assets generate into a real FAT file system (a USB stick's): the whole set, checked
// through the game's readers, unchanged by a second run, and the file system whole afterwards.
// Skipped where no FAT file system can be mounted.
#include <gtest/gtest.h>

#include <string>

#include "child.h"
#include "fatmount.h"

namespace {

const std::string TOOL = std::string(CHECKERS_BINARY_DIR) + "/checkers-assets";

TEST(AssetGeneratorOnFat, WritesTheWholeSetAndLeavesTheFileSystemWhole) {
  FatMount fat;
  if (!fat.ok()) GTEST_SKIP() << "no FAT file system can be mounted here: " << fat.why();
  std::printf("on %s\n", fat.kind());
  const std::string run = shellquote(fat.path() + "/run");
  const CommandResult first = run_command(TOOL + " generate " + run);
  ASSERT_EQ(first.status, 0) << first.err;
  const CommandResult check = run_command(TOOL + " check " + run);
  EXPECT_EQ(check.status, 0) << check.err;
  const CommandResult again = run_command(TOOL + " generate " + run);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(", 0 rewritten"), std::string::npos) << again.out;
  EXPECT_EQ(fat.unmount_and_check(), "");
}

}  // namespace
