// Presentation through the virtual PC: each output mode's scan-out, read back through the mode
// and the DAC, banked and linear, with 64 KB and 4 KB windows, and the bank-select calls.
#include <gtest/gtest.h>

#include "frames.h"
#include "literal.h"
#include "vpcsetup.h"

namespace {

// One set-up of the virtual PC: output mode, linear or banked, and the window granularity in KB
// that its modes report.
struct Config {
  int outmode;
  bool linear;
  uint16_t gran;
};

std::string name(const Config& s) {
  return "outmode " + std::to_string(s.outmode) + (s.linear ? " linear" : " banked") +
         " granularity " + std::to_string(s.gran);
}

// GoogleTest finds this by argument-dependent lookup and prints the set-up in words instead of as
// raw bytes.
void PrintTo(const Config& c, std::ostream* os) { *os << name(c); }

// What a monitor shows for bbuffer in the mode, from the reference conversions.
std::vector<uint8_t> expected(int mode, int* w, int* h) {
  *w = 640;
  *h = 480;
  std::vector<uint8_t> rgb(640 * 480 * 3);
  // Looks the indices up in the DAC as it stands at the call, not in palette8, so the result
  // includes the reduction to 6 bits per channel. The palette must be loaded before expected is
  // called.
  auto fromindex = [&](const std::vector<unsigned char>& idx) {
    for (size_t i = 0; i < idx.size(); i++) {
      vpc::DacEntry e = vpc::dac(idx[i]);
      rgb[3 * i] = vpc::dac_to_8(e.r);
      rgb[3 * i + 1] = vpc::dac_to_8(e.g);
      rgb[3 * i + 2] = vpc::dac_to_8(e.b);
    }
  };
  if (mode == 1 || mode == 2) {
    for (int i = 0; i < 307200; i++) {
      rgb[3 * i] = bbuffer[i].r;
      rgb[3 * i + 1] = bbuffer[i].g;
      rgb[3 * i + 2] = bbuffer[i].b;
    }
  } else if (mode == 3) {
    // 16-bit pixels hold red in bits 11 to 15, green in 5 to 10 and blue in 0 to 4. Pure red,
    // 0xF800, gives 31 and is widened back to 8 bits.
    std::vector<unsigned short> v(307200);
    convert24to16_literal(bbuffer, v.data());
    for (int i = 0; i < 307200; i++) {
      rgb[3 * i] = vtest::widen5(v[i] >> 11);
      rgb[3 * i + 1] = vtest::widen6((v[i] >> 5) & 63);
      rgb[3 * i + 2] = vtest::widen5(v[i] & 31);
    }
  } else if (mode == 4) {
    std::vector<unsigned char> idx(307200);
    // The diffusion gets its own working frame, so bbuffer remains as the caller left it for later
    // comparisons.
    std::vector<_BGR> work(307200);
    convertdiffuse_literal(bbuffer, work.data(), idx.data(), nearesttab, palette8);
    fromindex(idx);
  } else if (mode == 5) {
    std::vector<unsigned char> idx(307200);
    convertdither_literal(bbuffer, idx.data(), nearesttab);
    fromindex(idx);
  } else {
    *w = 320;
    *h = 200;
    // 320 x 200 = 64000 pixels, reduced from the full 640 x 480 bbuffer.
    rgb.resize(64000 * 3);
    std::vector<unsigned char> idx(64000);
    convertreduce_literal(bbuffer, idx.data(), nearesttab);
    fromindex(idx);
  }
  return rgb;
}

// Brings the video system up for one Config. The BIOS modes, outmode and modetype must be set
// before initall, which picks the mode and the buffers from them. closeall runs before the globals
// are cleared, while outmode still tells which buffers exist.
class Present : public ::testing::TestWithParam<Config> {
 protected:
  void SetUp() override {
    vtest::machine();
    vtest::forget();
    vpc::set_vbe_config(vtest::fourmodes(GetParam().gran));
    outmode = (unsigned char)GetParam().outmode;
    modetype = GetParam().linear ? 1 : 0;
    initall();
    ASSERT_NE(nullptr, bbuffer);
    if (outmode >= 4) vtest::usepalette(vframes::cubepalette());
  }
  void TearDown() override {
    closeall();
    vtest::forget();
  }
};

TEST_P(Present, ScanOutShowsTheConvertedFrame) {
  SCOPED_TRACE(name(GetParam()));
  const bool vbe = outmode <= 5;
  if (vbe) {
    EXPECT_EQ(vpc::VideoKind::vbe, vpc::video_state().kind);
    EXPECT_EQ(GetParam().linear, vpc::video_state().linear);
    EXPECT_EQ(GetParam().linear, __vbe_video != nullptr);
  } else {
    EXPECT_EQ(vpc::VideoKind::vga13, vpc::video_state().kind);
  }
  // The game-like frame has flat areas and edges, the random one has no runs to lean on. Showing
  // one after the other also proves that nothing of the first stays on screen.
  const std::vector<_BGR> frames[] = {vframes::gameframe(5), vframes::randomframe(6)};
  vpc::reset_bios_counts();
  for (const auto& f : frames) {
    // 921600 bytes are 307200 pixels of 3 bytes.
    std::memcpy(bbuffer, f.data(), 921600);
    showbuffer(1);
    int w, h;
    auto want = expected(outmode, &w, &h);
    vtest::expectpicture(vpc::scan_out(), w, h, want);
    EXPECT_EQ(0, std::memcmp(bbuffer, f.data(), 921600)) << "bbuffer stays as it was";
  }
  if (GetParam().linear) {
    EXPECT_EQ(0u, vpc::bios_counts().window) << "the window never moves";
  }
}

// Guards a showbuffer that reuses earlier work: whatever it skips, the picture must equal a full
// conversion of the current bbuffer. The frame, the palette and the buffers are changed in turn,
// since each can make kept results stale.
TEST_P(Present, AnUnchangedFrameAndEachKindOfChangeAfterItShowTheConversion) {
  SCOPED_TRACE(name(GetParam()));
  std::vector<_BGR> f = vframes::gameframe(8);
  auto show = [&](const char* what) {
    SCOPED_TRACE(what);
    std::memcpy(bbuffer, f.data(), 921600);
    showbuffer(0);
    int w, h;
    auto want = expected(outmode, &w, &h);
    vtest::expectpicture(vpc::scan_out(), w, h, want);
  };
  show("first");
  show("the same frame again");
  // The first and last pixels of the frame are changed, where a comparison with wrong bounds would
  // miss them.
  f[0].g ^= 0x40;
  show("the top-left pixel changed");
  f[307199].r ^= 0x81;
  show("the bottom-right pixel changed");
  if (outmode >= 4) {
    std::vector<_BGRA> pal = vframes::cubepalette();
    // The frame stays the same but indices change meaning: entry 3 is (0, 0, 153) and entry 200 is
    // (255, 153, 102) in red, green, blue. Indices kept from the old palette would show these two
    // colours exchanged.
    std::swap(pal[3], pal[200]);
    vtest::usepalette(pal);
    show("the same frame through a new palette");
  }
  // New buffers: nothing of the last conversion is in them.
  closeall();
  // The frame is equal to the last one shown, yet the new buffers are blank, so it has to be
  // converted again in full.
  initall();
  if (outmode >= 4) vtest::usepalette(vframes::cubepalette());
  show("the same frame after the buffers were made again");
}

// The banked set-ups of the VBE modes.
class Banked : public Present {};

TEST_P(Banked, BankSelectsOnlyWhenTheWindowMoves) {
  const Config s = GetParam();
  SCOPED_TRACE(name(s));
  const int bytes = s.outmode == 1 ? 4 : s.outmode == 2 ? 3 : s.outmode == 3 ? 2 : 1;
  // 64 KB pieces, rounded up. 24-bit: 921600 bytes make 15, the last only 4096 bytes long; 32-bit
  // makes 19, 16-bit 10 and 8-bit 5.
  const int chunks = (640 * 480 * bytes + 65535) / 65536;
  // Window positions count in units of the granularity, so 64 KB is 1 unit at 64 KB and 16 units
  // at 4 KB. An 8-bit frame at 4 KB thus moves to 16, 32, 48 and 64.
  const int step = 64 / s.gran;
  vpc::reset_bios_counts();
  showbuffer(0);
  EXPECT_EQ((uint64_t)chunks - 1, vpc::bios_counts().window) << "first frame: the window starts at 0";
  std::vector<uint16_t> positions;
  for (int i = 1; i < chunks; i++) positions.push_back((uint16_t)(i * step));
  EXPECT_EQ(positions, vpc::window_log());
  // The bank stays at the last piece after a frame, which is why the next frame needs one call
  // more.
  EXPECT_EQ((chunks - 1) * step, __vbe_bank);
  vpc::reset_bios_counts();
  showbuffer(0);
  EXPECT_EQ((uint64_t)chunks, vpc::bios_counts().window) << "later frames move back to 0 first";
  positions.insert(positions.begin(), 0);
  EXPECT_EQ(positions, vpc::window_log());
}

// Outmode 6 appears once: it uses neither the VBE modes nor the linear request, so the other
// set-ups would repeat the same run.
INSTANTIATE_TEST_SUITE_P(
    Modes, Present,
    ::testing::Values(Config{1, false, 64}, Config{1, true, 64}, Config{1, false, 4},
                      Config{2, false, 64}, Config{2, true, 64}, Config{2, false, 4},
                      Config{3, false, 64}, Config{3, true, 64}, Config{3, false, 4},
                      Config{4, false, 64}, Config{4, true, 64}, Config{4, false, 4},
                      Config{5, false, 64}, Config{5, true, 64}, Config{5, false, 4},
                      Config{6, false, 64}));

// Present's linear set-ups and outmode 6 are left out because they select no banks.
INSTANTIATE_TEST_SUITE_P(Modes, Banked,
                         ::testing::Values(Config{1, false, 64}, Config{1, false, 4},
                                           Config{2, false, 64}, Config{2, false, 4},
                                           Config{3, false, 64}, Config{3, false, 4},
                                           Config{4, false, 64}, Config{4, false, 4},
                                           Config{5, false, 64}, Config{5, false, 4}));

// Without a retrace wait the 32-bit frame is converted and transferred in one pass; display
// memory and vbuffer32 must end as after the conversion followed by the transfer.
class OnePass32 : public Present {};

TEST_P(OnePass32, DisplayMemoryAndBufferAreThoseOfConversionThenTransfer) {
  SCOPED_TRACE(name(GetParam()));
  for (uint32_t seed : {21u, 22u}) {
    std::memcpy(bbuffer, vframes::randomframe(seed).data(), 921600);
    // Fourth bytes set by someone else stay, and reach display memory as they are.
    for (int i = 0; i < 307200; i++) vbuffer32[i] = {1, 2, 3, (unsigned char)(i * 13 + seed)};
    // Copied after the fourth bytes are set: the conversion writes only blue, green and red, so
    // the expected frame carries the fourth bytes through.
    std::vector<_BGRA> want(vbuffer32, vbuffer32 + 307200);
    convert24to32_literal(bbuffer, want.data(), 307200);
    // The argument 0 means no retrace wait, which is what allows the single pass.
    showbuffer(0);
    EXPECT_EQ(0, std::memcmp(want.data(), vbuffer32, 1228800)) << "vbuffer32";
    EXPECT_EQ(0, std::memcmp(want.data(), vpc::video_memory(), 1228800)) << "display memory";
  }
}

TEST_P(OnePass32, ShorterFrameOfTheModeTransfersOnlyItsBytes) {
  SCOPED_TRACE(name(GetParam()));
  std::memcpy(bbuffer, vframes::gameframe(23).data(), 921600);
  // Taken before the frame is shown, to prove that memory past the shortened frame is untouched.
  const std::vector<uint8_t> before(vpc::video_memory(), vpc::video_memory() + 1228800);
  std::vector<_BGRA> want(vbuffer32, vbuffer32 + 307200);
  convert24to32_literal(bbuffer, want.data(), 307200);
  // 640 x 200 x 4 = 512000 bytes are to be transferred, while the conversion still covers all
  // 307200 pixels. A single pass that stopped both at the same point would leave the rest of
  // vbuffer32 stale.
  __vbe_Yres = 200;  // the transfer size comes from the mode in force, not from the buffer
  showbuffer(0);
  EXPECT_EQ(0, std::memcmp(want.data(), vbuffer32, 1228800)) << "vbuffer32 is converted in full";
  EXPECT_EQ(0, std::memcmp(want.data(), vpc::video_memory(), 640 * 200 * 4));
  EXPECT_EQ(0, std::memcmp(before.data() + 640 * 200 * 4, vpc::video_memory() + 640 * 200 * 4,
                           1228800 - 640 * 200 * 4))
      << "nothing beyond the mode's frame";
}

// The three ways out to display memory: straight through the mapping, and through the window in
// steps of 1 and of 16 units.
INSTANTIATE_TEST_SUITE_P(Modes, OnePass32,
                         ::testing::Values(Config{1, true, 64}, Config{1, false, 64},
                                           Config{1, false, 4}));

class PresentOnce : public vtest::FreshVideo {};

TEST_F(PresentOnce, TwentyFourBitFramesMakeFourteenThenFifteenBankCalls) {
  vpc::set_vbe_config(vtest::fourmodes(64));
  outmode = 2;
  modetype = 0;
  initall();
  vpc::reset_bios_counts();
  showbuffer(1);
  // 921600 = 14 x 65536 + 4096, so the frame needs 15 window positions, and the first is already
  // in place after the mode is set.
  EXPECT_EQ(14u, vpc::bios_counts().window);
  EXPECT_EQ(14, __vbe_bank);
  for (int i = 0; i < 3; i++) {
    vpc::reset_bios_counts();
    showbuffer(1);
    EXPECT_EQ(15u, vpc::bios_counts().window);
  }
}

TEST_F(PresentOnce, RetraceWaitOnlyWhenAsked) {
  vpc::set_vbe_config(vtest::fourmodes(64));
  outmode = 1;
  modetype = 1;
  initall();
  const uint64_t before = vpc::status_reads();
  showbuffer(0);
  EXPECT_EQ(before, vpc::status_reads()) << "m = 0 reads no port";
  showbuffer(1);
  // Two reads are the least that can show a retrace beginning: one outside it and one inside.
  EXPECT_GE(vpc::status_reads(), before + 2) << "m = 1 polls 0x3DA";
  EXPECT_TRUE(vpc::retrace_at(vpc::now())) << "presentation follows the start of a retrace";
}

TEST_F(PresentOnce, WaitRetraceReturnsAtTheStartOfARetrace) {
  for (int i = 0; i < 5; i++) {
    // The calls follow one another directly, so a later one may be entered while a retrace is
    // still running and must nevertheless return inside one.
    waitretrace();
    const int64_t t = vpc::now();
    EXPECT_TRUE(vpc::retrace_at(t));
    EXPECT_TRUE(vpc::retrace_at(t)) << "still in the retrace just begun";
  }
}

TEST_F(PresentOnce, UnmappedLinearFrameBufferIsPresentedBanked) {
  vpc::set_vbe_config(vtest::fourmodes(64));
  outmode = 2;
  modetype = 0;
  initall();
  // The state of a linear mode whose mapping failed: no pointer to write through.
  __vbe_VESA_lin = 1;
  // showbuffer has to go by the pointer and not by the flag alone, or it would write through null.
  __vbe_video = nullptr;
  std::memcpy(bbuffer, vframes::gameframe(9).data(), 921600);
  showbuffer(0);
  // The count isn't reset after initall, so 14 also shows that start-up moves no window.
  EXPECT_EQ(14u, vpc::window_log().size());
  int w, h;
  vtest::expectpicture(vpc::scan_out(), 640, 480, expected(2, &w, &h));
  // Puts back the banked state that initall left, for the teardown.
  __vbe_VESA_lin = 0;
}

TEST_F(PresentOnce, GranularityZeroOrAbove64KbSteps64Kb) {
  // Dividing 64 by these would fail for 0 and give a step of 0 for 128, which would write each
  // piece over the last. Both must step by 1 instead: a 16-bit frame has 10 pieces, hence
  // positions 1 to 9.
  for (uint16_t gran : {0, 128}) {
    SCOPED_TRACE(gran);
    vtest::machine();
    vtest::forget();
    vpc::VbeConfig c = vtest::fourmodes(64);
    for (auto& m : c.modes) m.granularity_kb = gran;
    vpc::set_vbe_config(c);
    outmode = 3;
    modetype = 0;
    initall();
    vpc::reset_bios_counts();
    showbuffer(0);
    const std::vector<uint16_t> want = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(want, vpc::window_log());
    // Frees this pass's buffers before the next pass starts over.
    closeall();
  }
}

TEST_F(PresentOnce, NoModeFoundTransfersNothingAndSaysSoOnce) {
  vpc::VbeConfig c = vpc::default_vbe_config();
  c.modes = {vtest::mode(0x101, 8)};
  vpc::set_vbe_config(c);
  outmode = 1;  // needs 32 bits per pixel
  modetype = 0;
  initall();
  EXPECT_EQ(vpc::VideoKind::text, vpc::video_state().kind);
  EXPECT_EQ(0, __vbe_Xres);
  const std::string text = vpc::console_text();
  EXPECT_NE(std::string::npos, text.find("no 640 x 480 video mode")) << text;
  EXPECT_EQ(text.find('\n'), text.rfind('\n')) << "one line: " << text;
  std::memcpy(bbuffer, vframes::gameframe(2).data(), 921600);
  vpc::reset_bios_counts();
  showbuffer(1);
  EXPECT_EQ(0u, vpc::bios_counts().window);
  const vpc::Picture p = vpc::scan_out();
  for (size_t i = 0; i < p.px.size(); i++) ASSERT_EQ(0u, p.px[i]);
}

TEST_F(PresentOnce, PalettisedModesWithoutAnyPaletteStillHaveATable) {
  vpc::set_vbe_config(vtest::fourmodes(64));
  outmode = 5;
  modetype = 1;
  initall();
  // initall builds no table. showbuffer makes it on first need from the palette in memory, even
  // though no palette file was loaded.
  ASSERT_EQ(nullptr, nearesttab);
  std::memcpy(bbuffer, vframes::gameframe(3).data(), 921600);
  showbuffer(0);
  ASSERT_NE(nullptr, nearesttab);
  int w, h;
  // expected reads nearesttab, so it can only be called once showbuffer has made the table.
  vtest::expectpicture(vpc::scan_out(), 640, 480, expected(5, &w, &h));
}

}  // namespace
