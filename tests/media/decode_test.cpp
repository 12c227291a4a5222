// checkers-assets decode and decode8: the output file, the exit statuses and no OUT on failure.
#include "decode.h"

#include <gtest/gtest.h>

#include "media/bmp.h"
#include "testfiles.h"

namespace {

// The commands are called in-process as functions with an argument vector, while their error
// output is captured. The tests work on relative names in a scratch directory and check the exit
// status, the exact bytes written and the directory listing afterwards. The listing matters
// because a failed command must neither leave a new file nor touch an existing one.
int run(int (*cmd)(int, char**), std::vector<std::string> args, std::string* err = nullptr) {
  std::vector<char*> argv;
  // Iterates by reference, so the pointers lead into args, which lives until the command has
  // returned. The added element &a[0] gives the command writable text.
  for (std::string& a : args) argv.push_back(&a[0]);
  testing::internal::CaptureStderr();
  int rc = cmd(static_cast<int>(argv.size()), argv.data());
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return rc;
}

// A 3 x 2 picture at 4 bits: indices 1 2 3 on top, 4 5 6 below; entry i is (b, g, r) = (i, 2i, 3i).
Bytes fourbit() {
  BmpLayout s;
  s.width = 3;
  s.height = 2;
  s.bits = 4;
  for (int i = 0; i < 16; i++) s.palette.insert(s.palette.end(), {(unsigned char)i, (unsigned char)(2 * i), (unsigned char)(3 * i), 0});
  // The bottom row comes first: 0x45 0x60 is 4 5 6 with an unused low nibble, padded to 4 bytes.
  s.data = {0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0};
  return makebmp(s);
}

TEST(Decode, WritesTwentyFourBitsWithTheScreenshotHeader) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(writefile("in.ckr", fourbit()));
  ASSERT_EQ(run(assets_decode, {"decode", "in.ckr", "out.bmp"}), 0);
  Bytes out = readfile("out.bmp");
  BMPFULLINFO want;
  initbmpinfo(&want, 3, 2, 24);
  // A row of 3 pixels has 9 bytes stored in 12, so the size is 54 + 2 * 12 = 78.
  ASSERT_EQ(out.size(), +want.filesize);
  EXPECT_EQ(std::memcmp(out.data(), &want, 54), 0);
  // Bottom row first: pixels 4 5 6, then 3 bytes of padding.
  const Bytes bottom = {4, 8, 12, 5, 10, 15, 6, 12, 18, 0, 0, 0};
  EXPECT_TRUE(std::equal(bottom.begin(), bottom.end(), out.begin() + 54));
  // The second stored row starts 12 bytes on; its first byte is the blue of palette entry 1.
  EXPECT_EQ(out[54 + 12], 1);

  ASSERT_EQ(run(assets_decode8, {"decode8", "in.ckr", "grey.bmp"}), 0);
  Bytes grey = readfile("grey.bmp");
  ASSERT_EQ(grey.size(), +want.filesize);
  // decode8 writes the index itself into all three channels, so the palette has no influence on
  // the grey picture.
  const Bytes greybottom = {4, 4, 4, 5, 5, 5, 6, 6, 6, 0, 0, 0};
  EXPECT_TRUE(std::equal(greybottom.begin(), greybottom.end(), grey.begin() + 54));
  // The exact listing also shows that no temporary file stays behind.
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"grey.bmp", "in.ckr", "out.bmp"}));
}

TEST(Decode, UnreadableInputLeavesNoOutput) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  BmpLayout rgb;
  ASSERT_TRUE(writefile("rgb.bmp", makebmp(rgb)));
  ASSERT_TRUE(writefile("junk.bmp", {'X', 'Y', 1, 2, 3}));
  ASSERT_TRUE(writefile("keep.bmp", {9, 9}));
  struct Case {
    int (*cmd)(int, char**);
    std::vector<std::string> args;
    const char* named;  // in the one-line message
  };
  const Case cases[] = {
      {assets_decode, {"decode", "missing.bmp", "out.bmp"}, "missing.bmp"},
      {assets_decode, {"decode", "junk.bmp", "out.bmp"}, "junk.bmp"},
      {assets_decode8, {"decode8", "rgb.bmp", "out.bmp"}, "rgb.bmp"},  // no indices in 24 bits
      {assets_decode, {"decode", "junk.bmp", "keep.bmp"}, "junk.bmp"},
      {assets_decode, {"decode", "rgb.bmp", "nodir/out.bmp"}, "nodir/out.bmp"},
      {assets_decode, {"decode", "rgb.bmp"}, "checkers-assets: decode takes IN OUT"},
      {assets_decode8, {"decode8", "a", "b", "c"}, "checkers-assets: decode8 takes IN OUT"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run(c.cmd, c.args, &err), 2) << c.args[1];
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_EQ(listdir("."), (std::vector<std::string>{"junk.bmp", "keep.bmp", "rgb.bmp"}));
  EXPECT_EQ(readfile("keep.bmp"), (Bytes{9, 9}));
}

}  // namespace
