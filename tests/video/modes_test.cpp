// Mode discovery and setting through the video BIOS, start-up and teardown of the video system.
#include <gtest/gtest.h>

#include "input/mouse.h"
#include "vpcsetup.h"

namespace {

using vtest::mode;
constexpr uint16_t USUAL = vpc::kAttrUsual;
// The usual attributes with the linear frame buffer bit cleared: such a mode can only be had
// banked.
constexpr uint16_t NOLINEAR = vpc::kAttrUsual & ~vpc::kAttrLinear;

class Modes : public vtest::FreshVideo {
 protected:
  // Replaces the mode list and the two presence answers of the default BIOS and keeps the rest. A
  // test calls it before VESAinit or initall, which read what is set here.
  static void bios(std::vector<vpc::VbeMode> modes, bool vbe2 = true, bool present = true) {
    vpc::VbeConfig c = vpc::default_vbe_config();
    c.modes = std::move(modes);
    c.answers_vbe2 = vbe2;
    c.present = present;
    vpc::set_vbe_config(c);
  }
};

// Each mode before 0x157 fails one condition of the 640 x 480 x 8 search: a failing query, a
// missing colour, graphics or supported bit, 400 lines, 800 columns, 16 bits. 0x158 fits as well,
// so the result also shows that list order decides.
TEST_F(Modes, SearchSkipsModesThatDoNotFit) {
  vpc::VbeMode broken = mode(0x150, 8);
  broken.info_fails = true;
  bios({broken, mode(0x151, 8, 64, USUAL & ~vpc::kAttrColor),
        mode(0x152, 8, 64, USUAL & ~vpc::kAttrGraphics),
        mode(0x153, 8, 64, USUAL & ~vpc::kAttrSupported), mode(0x154, 8, 64, USUAL, 640, 400),
        mode(0x155, 8, 64, USUAL, 800, 480), mode(0x156, 16), mode(0x157, 8), mode(0x158, 8)});
  // Each search follows its own VESAinit, as at start-up: the BIOS may keep its list in the
  // transfer buffer, which the mode queries overwrite.
  VESAinit();
  EXPECT_EQ(2, __vbe_VESA_ver);
  EXPECT_EQ(0x157, find_vesa_mode(640, 480, 8, 0)) << "the first one that passes";
  VESAinit();
  // 0x156 was passed over above for its depth alone, so it must be found once 16 bits are asked
  // for.
  EXPECT_EQ(0x156, find_vesa_mode(640, 480, 16, 1));
  VESAinit();
  EXPECT_EQ(0, find_vesa_mode(640, 480, 32, 0));
}

TEST_F(Modes, LinearRequestSkipsModesWithoutALinearFrameBuffer) {
  bios({mode(0x160, 24, 64, NOLINEAR), mode(0x161, 24)});
  VESAinit();
  EXPECT_EQ(0x161, find_vesa_mode(640, 480, 24, 1));
  VESAinit();
  EXPECT_EQ(0x160, find_vesa_mode(640, 480, 24, 0)) << "banked: the linear bit does not matter";
  // With the banked mode alone in the list, a linear request must give 0 and not fall back to
  // 0x160.
  bios({mode(0x160, 24, 64, NOLINEAR)});
  VESAinit();
  EXPECT_EQ(0, find_vesa_mode(640, 480, 24, 1));
}

TEST_F(Modes, PlainVesaAnswerStillSearches) {
  bios({mode(0x170, 32)}, /*vbe2=*/false);
  VESAinit();
  EXPECT_EQ(1, __vbe_VESA_ver);
  EXPECT_EQ(0, std::memcmp(vesa_info.VESASignature, "VESA", 4));
  EXPECT_EQ(0x170, find_vesa_mode(640, 480, 32, 1));
}

TEST_F(Modes, NoVbeFindsNothing) {
  bios({mode(0x170, 32)}, true, /*present=*/false);
  VESAinit();
  EXPECT_EQ(0, __vbe_VESA_ver);
  // Reset after VESAinit, so the count covers the search alone.
  vpc::reset_bios_counts();
  EXPECT_EQ(0, find_vesa_mode(640, 480, 32, 0));
  EXPECT_EQ(0u, vpc::bios_counts().mode_info) << "no mode is queried";
}

TEST_F(Modes, AtMost256ListedModesAreSearched) {
  std::vector<vpc::VbeMode> list;
  // The fillers are 320 x 240 and can never match. Index 255 is the 256th entry and index 280 lies
  // past the limit; their numbers, 0x500 and 0x501, are outside the fillers' range of 0x300 to
  // 0x42B.
  for (int i = 0; i < 300; i++) list.push_back(mode((uint16_t)(0x300 + i), 16, 64, USUAL, 320, 240));
  list[255] = mode(0x500, 8);
  list[280] = mode(0x501, 32);
  bios(list);
  VESAinit();
  EXPECT_EQ(0x500, find_vesa_mode(640, 480, 8, 0)) << "the 256th entry is still kept";
  VESAinit();
  EXPECT_EQ(0, find_vesa_mode(640, 480, 32, 0)) << "entries beyond 256 are not";
}

TEST_F(Modes, SetModeResultsAndState) {
  vpc::VbeMode broken = mode(0x180, 8);
  broken.info_fails = true;
  bios({broken, mode(0x181, 8, 64, USUAL & ~vpc::kAttrGraphics), mode(0x182, 8, 64, NOLINEAR),
        mode(0x183, 16, 4)});
  VESAinit();
  vpc::reset_bios_counts();
  // The results tell the failures apart: 1 for a failed query or mode 0, 2 for a missing graphics
  // attribute, 3 for a linear request the mode can't meet. All are found before the BIOS is asked
  // to set a mode, so the screen stays in text and __vbe_Xres stays 0.
  EXPECT_EQ(1, set_vesa_mode(0x180, 0));
  EXPECT_EQ(2, set_vesa_mode(0x181, 0));
  EXPECT_EQ(3, set_vesa_mode(0x182, 1));
  EXPECT_EQ(1, set_vesa_mode(0, 0)) << "mode 0: nothing matched";
  EXPECT_EQ(0u, vpc::bios_counts().set_mode);
  EXPECT_EQ(0, __vbe_Xres);
  EXPECT_EQ(vpc::VideoKind::text, vpc::video_state().kind);

  // A stale bank number: setting a mode must put it back to 0, because the first frame counts on
  // the window starting there.
  __vbe_bank = 7;
  EXPECT_EQ(0, set_vesa_mode(0x183, 0));
  EXPECT_EQ(640, __vbe_Xres);
  EXPECT_EQ(480, __vbe_Yres);
  EXPECT_EQ(16, __vbe_BPP);
  EXPECT_EQ(4, __vbe_gran);
  EXPECT_EQ(0, __vbe_bank);
  EXPECT_EQ(0, __vbe_VESA_lin);
  EXPECT_EQ(nullptr, __vbe_video);
  EXPECT_EQ(0x183, vpc::video_state().mode);
  EXPECT_FALSE(vpc::video_state().linear);

  // The same mode again, now linear: the flag and the pointer must follow the new request.
  EXPECT_EQ(0, set_vesa_mode(0x183, 1));
  EXPECT_TRUE(vpc::video_state().linear);
  EXPECT_EQ(1, __vbe_VESA_lin);
  ASSERT_NE(nullptr, __vbe_video);
  EXPECT_EQ(0, std::memcmp(&VBEmodenow, &mode_info, sizeof mode_info));
  // The mapping reaches video memory.
  __vbe_video[5] = 0x5A;
  EXPECT_EQ(0x5A, vpc::video_memory()[5]);
  VESAclose();
  EXPECT_EQ(nullptr, __vbe_video);
  EXPECT_EQ(vpc::VideoKind::text, vpc::video_state().kind);
}

TEST_F(Modes, InitallByOutmode) {
  bios({mode(0x101, 8, 64, NOLINEAR), mode(0x102, 8), mode(0x111, 16), mode(0x112, 24),
        mode(0x113, 32)});
  // Outmodes 4 and 5 both want 8 bits. Banked, the first 8-bit mode wins, 0x101; linear, 0x101 is
  // passed over for lack of the linear bit and 0x102 is set.
  const struct { int outmode, linear, bpp, number; } cases[] = {
      {1, 0, 32, 0x113}, {2, 1, 24, 0x112}, {3, 0, 16, 0x111},
      {4, 0, 8, 0x101},  {5, 1, 8, 0x102},  {4, 1, 8, 0x102}};
  for (auto c : cases) {
    SCOPED_TRACE("outmode " + std::to_string(c.outmode));
    vtest::machine();
    bios({mode(0x101, 8, 64, NOLINEAR), mode(0x102, 8), mode(0x111, 16), mode(0x112, 24),
          mode(0x113, 32)});
    outmode = (unsigned char)c.outmode;
    modetype = (unsigned char)c.linear;
    initall();
    EXPECT_EQ(c.number, vpc::video_state().mode);
    EXPECT_EQ(c.bpp, __vbe_BPP);
    EXPECT_EQ(c.linear != 0, vpc::video_state().linear);
    EXPECT_EQ(c.outmode == 1, vbuffer32 != nullptr);
    EXPECT_EQ(c.outmode == 3, vbuffer16 != nullptr);
    EXPECT_EQ(c.outmode >= 4, vbuffer8 != nullptr);
    EXPECT_EQ(c.outmode == 4, bbuffer2 != nullptr);
    ASSERT_NE(nullptr, bbuffer);
    // The last of the 640 x 480 = 307200 pixels: the buffer is cleared up to its end.
    EXPECT_EQ(0, bbuffer[307199].r);
    // closeall must null the pointers as well as free the buffers, so that a later initall or
    // closeall doesn't meet a dangling one.
    closeall();
    EXPECT_EQ(nullptr, bbuffer);
    EXPECT_EQ(nullptr, vbuffer32);
    EXPECT_EQ(nullptr, vbuffer16);
    EXPECT_EQ(nullptr, vbuffer8);
    EXPECT_EQ(nullptr, bbuffer2);
    EXPECT_EQ(vpc::VideoKind::text, vpc::video_state().kind);
    vtest::forget();
  }
}

TEST_F(Modes, Outmode6IsMode13hWithoutAskingVbe) {
  outmode = 6;
  // A linear request has no effect with outmode 6: __vbe_VESA_lin is expected to be 0 below.
  modetype = 1;
  vpc::reset_bios_counts();
  initall();
  EXPECT_EQ(0u, vpc::bios_counts().info);
  EXPECT_EQ(0u, vpc::bios_counts().mode_info);
  EXPECT_EQ(vpc::VideoKind::vga13, vpc::video_state().kind);
  EXPECT_EQ(320, __vbe_Xres);
  EXPECT_EQ(200, __vbe_Yres);
  EXPECT_EQ(8, __vbe_BPP);
  EXPECT_EQ(0, __vbe_VESA_lin);
  ASSERT_NE(nullptr, vbuffer8);
}

TEST_F(Modes, InitallResetsAndRangesTheMouse) {
  outmode = 2;
  modetype = 0;
  // Away from the centre first, so that 240, 240 can only come from initall. The upper limits 607
  // and 447 lie 32 short of the last column, 639, and the last row, 479.
  vpc::mouse_move_to(10, 10);
  initall();
  vpc::MouseState m = vpc::mouse_state();
  EXPECT_EQ(240, m.x);
  EXPECT_EQ(240, m.y);
  EXPECT_EQ(0, m.xmin);
  EXPECT_EQ(607, m.xmax);
  EXPECT_EQ(0, m.ymin);
  EXPECT_EQ(447, m.ymax);
}

TEST_F(Modes, CloseallFreesOnlyTheBuffersOfTheMode) {
  outmode = 2;
  modetype = 0;
  initall();
  // The test owns this block. closeall must leave the pointer alone under outmode 2, and the test
  // then frees the block and clears the global so that no later teardown frees it again.
  unsigned char* table = static_cast<unsigned char*>(std::malloc(NEARESTTAB_SIZE));
  nearesttab = table;
  closeall();
  EXPECT_EQ(nullptr, bbuffer);
  EXPECT_EQ(table, nearesttab) << "outmode 2 has no nearest-colour table to free";
  std::free(table);
  nearesttab = nullptr;
}

}  // namespace
