// The virtual PC's video BIOS: controller and mode information, mode sets, the window, the LFB.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "freshpc.h"
#include "platform/dosmem.h"
#include "platform/dpmi.h"
#include "platform/go32.h"
#include "platform/nearptr.h"
#include "platform/vpc.h"

namespace {

// Calls interrupt 0x10 of the virtual PC as a real-mode program would and checks the returned
// registers, the blocks left in DOS memory and the state that vpc exposes. Requests and answers
// share one place, the transfer buffer: a signature goes in before the call, and the answer has to
// be copied out before the next query writes there. Tests that need another BIOS install a changed
// copy of the default configuration first, then set a mode or query it. Window and frame buffer
// tests write through one route and read through another, so both must reach the same bytes.
const uint32_t tb = _go32_info_block.linear_address_of_transfer_buffer;

// Returns the registers as the interrupt left them, so callers can pick AX for the status or DX
// for a value read back. Registers not passed are zero on entry.
__dpmi_regs call10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  __dpmi_regs r{};
  r.x.ax = ax;
  r.x.bx = bx;
  r.x.cx = cx;
  r.x.dx = dx;
  // ES:DI must name the transfer buffer as segment and offset. A linear address of 0x12345 would
  // split into 0x1234:0x0005, which adds up again as 0x12340 + 5.
  r.x.es = uint16_t(tb >> 4);
  r.x.di = uint16_t(tb & 15);
  __dpmi_int(0x10, &r);
  return r;
}

// Builds the value from single bytes, low byte first, so p needs no alignment: 0x00, 0x02 gives
// 0x0200.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | uint32_t(get16(p + 2)) << 16; }

// Asks for the controller information with `signature` in the buffer; returns AX and the block.
uint16_t controller(const char* signature, std::vector<uint8_t>& block) {
  // Clearing comes first, so that no field of an earlier answer can pass for a new one. The
  // signature then goes over the first four bytes, without its terminating zero.
  std::vector<uint8_t> clear(512, 0);
  dosmemput(clear.data(), 512, tb);
  dosmemput(signature, 4, tb);
  const uint16_t ax = call10(0x4F00).x.ax;
  block.assign(512, 0);
  dosmemget(tb, 512, block.data());
  return ax;
}

// The mode list behind a far pointer, read word by word the way a caller must.
std::vector<uint16_t> read_list(uint32_t far) {
  // The high half is the segment and the low half the offset: 0x12340005 becomes 0x12340 + 5 =
  // 0x12345.
  const uint32_t at = (far >> 16) * 16 + (far & 0xFFFF);
  std::vector<uint16_t> list;
  // Only the 0xFFFF word ends this loop; there is no other bound, and that word is not part of the
  // result.
  for (uint32_t i = 0;; i += 2) {
    const uint16_t w = _farpeekw(_go32_info_block.selector_for_linear_memory, at + i);
    if (w == 0xFFFF) break;
    list.push_back(w);
  }
  return list;
}

class Vbe : public FreshPc {};

TEST_F(Vbe, Vbe2QueryAnswersTheWholeBlockWithTheModeList) {
  std::vector<uint8_t> b;
  EXPECT_EQ(controller("VBE2", b), 0x004F);
  EXPECT_EQ(std::memcmp(b.data(), "VESA", 4), 0);
  EXPECT_EQ(get16(&b[4]), 0x0200);
  EXPECT_EQ(get16(&b[18]), 64);  // 4 MiB in 64 KB blocks
  std::vector<uint16_t> expected;
  for (const vpc::VbeMode& m : vpc::default_vbe_config().modes) expected.push_back(m.number);
  EXPECT_EQ(read_list(get32(&b[14])), expected);
  // The default list has every depth the game can ask for at 640 x 480, with a linear buffer.
  for (int bpp : {8, 16, 24, 32}) {
    bool found = false;
    // Masking with 0x99 and comparing with 0x99 demands all four bits at once: supported, colour,
    // graphics and, as 0x80, the linear buffer. A plain nonzero test would accept a banked mode.
    for (const vpc::VbeMode& m : vpc::default_vbe_config().modes)
      found |= m.width == 640 && m.height == 480 && m.bpp == bpp && (m.attributes & 0x99) == 0x99;
    EXPECT_TRUE(found) << bpp;
  }
}

TEST_F(Vbe, ShortListLivesInTheTransferBufferAndIsOverwrittenByTheNextQuery) {
  std::vector<uint8_t> b;
  controller("VBE2", b);
  const uint32_t far = get32(&b[14]);
  const uint32_t at = (far >> 16) * 16 + (far & 0xFFFF);
  // The list has to start in the first 256 bytes of the buffer, the part that the mode query below
  // overwrites.
  EXPECT_GE(at, tb);
  EXPECT_LT(at, tb + 256);
  call10(0x4F01, 0, 0x101);  // a mode query writes its 256 bytes over the list
  EXPECT_NE(read_list(far).size(), vpc::default_vbe_config().modes.size());
}

TEST_F(Vbe, LongListLivesInRomAndKeepsEveryEntry) {
  vpc::VbeConfig c = vpc::default_vbe_config();
  c.modes.clear();
  // 300 entries take 600 bytes before the end mark, more than the 512-byte block can hold, so the
  // list needs another home.
  for (int i = 0; i < 300; ++i) {
    vpc::VbeMode m;
    m.number = uint16_t(0x200 + i);
    m.width = 320;
    c.modes.push_back(m);
  }
  vpc::set_vbe_config(c);
  std::vector<uint8_t> b;
  controller("VBE2", b);
  const std::vector<uint16_t> list = read_list(get32(&b[14]));
  ASSERT_EQ(list.size(), 300u);
  EXPECT_EQ(list[0], 0x200);
  EXPECT_EQ(list[299], 0x200 + 299);
  call10(0x4F01, 0, 0x200);
  // The far pointer comes from b, a copy outside DOS memory, so it is still valid after the mode
  // query has reused the transfer buffer.
  EXPECT_EQ(read_list(get32(&b[14])).size(), 300u);  // ROM is not the transfer buffer
  // ROM ignores writes.
  const uint32_t far = get32(&b[14]);
  const uint8_t junk[2] = {0x12, 0x34};
  dosmemput(junk, 2, (far >> 16) * 16 + (far & 0xFFFF));
  EXPECT_EQ(read_list(far).size(), 300u);
}

TEST_F(Vbe, BiosWithoutVbe2OrWithoutVbeAnswersAsRealOnesDo) {
  struct Case {
    bool present, answers_vbe2;
    const char* signature;
    uint16_t ax;
    bool answered;
  } cases[] = {
      {true, false, "VBE2", 0x014F, false},  // refuses the 2.0 request
      {true, false, "VESA", 0x004F, true},   // and answers the plain one
      {false, true, "VBE2", 0x4F00, false},  // no VBE: AX comes back as it went in
      {false, true, "VESA", 0x4F00, false},
  };
  // Each case starts from the default configuration, so a switch changed for one case does not
  // reach the next.
  for (const Case& k : cases) {
    vpc::VbeConfig c = vpc::default_vbe_config();
    c.present = k.present;
    c.answers_vbe2 = k.answers_vbe2;
    vpc::set_vbe_config(c);
    std::vector<uint8_t> b;
    EXPECT_EQ(controller(k.signature, b), k.ax) << k.present << k.signature;
    // An answer fills in the version after the signature.
    EXPECT_EQ(get16(&b[4]) == 0x0200, k.answered) << k.present << k.signature;
    // The signature proves something only together with the version: after a refused or ignored
    // call the buffer can still hold the "VESA" that the caller put there.
    if (k.answered) {
      EXPECT_EQ(std::memcmp(b.data(), "VESA", 4), 0);
    }
  }
}

TEST_F(Vbe, PlainQueryWritesOnly256Bytes) {
  // Fills the buffer by hand because controller() would zero it. The 0xAB at byte 300, past the
  // first 256, shows whether the answer ran too far.
  std::vector<uint8_t> fill(512, 0xAB);
  dosmemput(fill.data(), 512, tb);
  dosmemput("VESA", 4, tb);
  EXPECT_EQ(call10(0x4F00).x.ax, 0x004F);
  std::vector<uint8_t> b(512);
  dosmemget(tb, 512, b.data());
  EXPECT_EQ(b[300], 0xAB);
  EXPECT_EQ(std::memcmp(b.data(), "VESA", 4), 0);
}

TEST_F(Vbe, ModeInformationHoldsTheFieldsOfTheMode) {
  vpc::VbeConfig c = vpc::default_vbe_config();
  vpc::VbeMode banked;
  banked.number = 0x150;
  banked.attributes = vpc::kAttrSupported | vpc::kAttrColor | vpc::kAttrGraphics;
  banked.bpp = 24;
  banked.granularity_kb = 4;
  // Copied after the fields of `banked` are set, so the two differ only in number and in
  // info_fails. The mode is in the list, yet its query must fail.
  vpc::VbeMode broken = banked;
  broken.number = 0x151;
  broken.info_fails = true;
  c.modes.push_back(banked);
  c.modes.push_back(broken);
  vpc::set_vbe_config(c);
  struct Case {
    uint16_t mode, ax, attr, gran, width, height;
    uint8_t bpp;
    uint32_t address;
  } cases[] = {
      {0x101, 0x004F, vpc::kAttrUsual, 64, 640, 480, 8, vpc::kLfbPhysical},
      {0x111, 0x004F, vpc::kAttrUsual, 64, 640, 480, 16, vpc::kLfbPhysical},
      {0x112, 0x004F, vpc::kAttrUsual, 64, 640, 480, 24, vpc::kLfbPhysical},
      {0x129, 0x004F, vpc::kAttrUsual, 64, 640, 480, 32, vpc::kLfbPhysical},
      {0x150, 0x004F, 0x19, 4, 640, 480, 24, 0},
      {0x151, 0x014F, 0, 0, 0, 0, 0, 0},
      {0x999, 0x014F, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    // Zeros before every call let the failing cases, which expect 0 in each field, show that
    // nothing was written there.
    std::vector<uint8_t> zero(256, 0), b(256);
    dosmemput(zero.data(), 256, tb);
    EXPECT_EQ(call10(0x4F01, 0, k.mode).x.ax, k.ax) << std::hex << k.mode;
    dosmemget(tb, 256, b.data());
    EXPECT_EQ(get16(&b[0]), k.attr) << std::hex << k.mode;
    EXPECT_EQ(get16(&b[4]), k.gran);
    EXPECT_EQ(get16(&b[18]), k.width);
    EXPECT_EQ(get16(&b[20]), k.height);
    EXPECT_EQ(b[25], k.bpp);
    EXPECT_EQ(get32(&b[40]), k.address);
    if (k.ax == 0x004F) {
      EXPECT_EQ(get16(&b[8]), 0xA000);  // window A segment
      // Bytes per line, with the pixel size rounded up to whole bytes: 24 bits give (24 + 7) / 8 =
      // 3, so 640 pixels take 1920.
      EXPECT_EQ(get16(&b[16]), k.width * ((k.bpp + 7) / 8));
    }
  }
}

TEST_F(Vbe, ModeSetHonoursTheLinearRequest) {
  vpc::VbeConfig c = vpc::default_vbe_config();
  vpc::VbeMode banked;
  banked.number = 0x150;
  banked.attributes = vpc::kAttrSupported | vpc::kAttrColor | vpc::kAttrGraphics;
  banked.bpp = 16;
  c.modes.push_back(banked);
  vpc::set_vbe_config(c);
  // Bit 14 of BX asks for the linear buffer: 0x4112 is mode 0x112 with it, 0x0112 the same mode
  // through the window.
  struct Case {
    uint16_t bx, ax;
    vpc::VideoKind kind;
    bool linear;
  } cases[] = {
      {0x4112, 0x004F, vpc::VideoKind::vbe, true},
      {0x0112, 0x004F, vpc::VideoKind::vbe, false},
      {0x4150, 0x014F, vpc::VideoKind::text, false},  // no linear buffer: refused
      {0x0150, 0x004F, vpc::VideoKind::vbe, false},
      {0x0999, 0x014F, vpc::VideoKind::text, false},
  };
  for (const Case& k : cases) {
    vpc::reset_bios_counts();
    // Back to text first, so a refused set is seen to leave the text mode in place. The marker
    // byte follows this call, which leaves the set under test to clear it.
    call10(0x0003);
    vpc::video_memory()[0] = 0x55;
    EXPECT_EQ(call10(0x4F02, k.bx).x.ax, k.ax) << std::hex << k.bx;
    const vpc::VideoState s = vpc::video_state();
    EXPECT_EQ(s.kind, k.kind) << std::hex << k.bx;
    EXPECT_EQ(s.linear, k.linear) << std::hex << k.bx;
    if (k.ax == 0x004F) {
      // Drops the two request bits, 14 and 15, leaving the mode number: 0x4112 becomes 0x112.
      EXPECT_EQ(s.mode, k.bx & 0x3FFF);
      EXPECT_EQ(s.window_position, 0);
      EXPECT_EQ(vpc::video_memory()[0], 0) << "a mode set clears the screen";
    }
  }
  // Bit 15 keeps video memory.
  vpc::video_memory()[0] = 0x55;
  call10(0x4F02, 0x8112);
  EXPECT_EQ(vpc::video_memory()[0], 0x55);
}

TEST_F(Vbe, WindowMovesThroughVideoMemoryInGranularityUnits) {
  struct Case {
    uint16_t gran, position;
    // The base is position times granularity in bytes: 14 * 64 KB = 917504, and 224 * 4 KB is the
    // same place in finer units.
    uint32_t base;
  } cases[] = {{64, 0, 0}, {64, 14, 14 * 65536}, {4, 16, 65536}, {4, 224, 224 * 4096}};
  for (const Case& k : cases) {
    vpc::VbeConfig c = vpc::default_vbe_config();
    for (vpc::VbeMode& m : c.modes) m.granularity_kb = k.gran;
    vpc::set_vbe_config(c);
    call10(0x4F02, 0x0112);
    // Reset after the mode set, so that only the two window calls below are counted. The log gets
    // one entry, since reading the position back is not a move.
    vpc::reset_bios_counts();
    EXPECT_EQ(call10(0x4F05, 0, 0, k.position).x.ax, 0x004F);
    EXPECT_EQ(vpc::video_state().window_base, k.base);
    EXPECT_EQ(call10(0x4F05, 0x0100).x.dx, k.position);  // BH = 1 reads it back
    const uint8_t bytes[3] = {1, 2, 3};
    dosmemput(bytes, 3, 0xA0000 + 0xFFFF - 1);  // the last two bytes of the window, one past
    EXPECT_EQ(vpc::video_memory()[k.base + 0xFFFE], 1);
    EXPECT_EQ(vpc::video_memory()[k.base + 0xFFFF], 2);
    EXPECT_EQ(vpc::conventional_memory()[0xB0000], 3);  // past the window is plain memory
    uint8_t back[2];
    dosmemget(0xA0000 + 0xFFFE, 2, back);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(vpc::bios_counts().window, 2u);
    EXPECT_EQ(vpc::window_log(), std::vector<uint16_t>{k.position});
  }
}

TEST_F(Vbe, WindowPositionBeyondVideoMemoryFails) {
  call10(0x4F02, 0x0112);
  // 64 * 64 KB is exactly the 4 MiB of video memory, so 64 is the first position that fails.
  EXPECT_EQ(call10(0x4F05, 0, 0, 64).x.ax, 0x014F);
  EXPECT_EQ(call10(0x4F05, 0x0001).x.ax, 0x014F);  // there is no window B
  EXPECT_EQ(vpc::video_state().window_base, 0u);
}

TEST_F(Vbe, Mode13hMapsTheWindowOntoItsFrame) {
  __dpmi_regs r = call10(0x0013);
  (void)r;
  const vpc::VideoState s = vpc::video_state();
  EXPECT_EQ(s.kind, vpc::VideoKind::vga13);
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 200);
  std::vector<uint8_t> frame(64000);
  // The pattern repeats only after 256 bytes, so a copy shifted by less than that would not match.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
  dosmemput(frame.data(), frame.size(), 0xA0000);
  EXPECT_EQ(std::memcmp(vpc::video_memory(), frame.data(), frame.size()), 0);
  EXPECT_EQ(vpc::bios_counts().legacy, 1u);
  // Text mode disconnects the window from video memory.
  call10(0x0003);
  const uint8_t x = 0x77;
  dosmemput(&x, 1, 0xA0000);
  EXPECT_EQ(vpc::video_memory()[0], 0);
}

TEST_F(Vbe, MappedFrameBufferIsVideoMemoryThroughNearPointers) {
  ASSERT_NE(__djgpp_nearptr_enable(), 0);
  __dpmi_meminfo m{0, 64 * 65536, vpc::kLfbPhysical};
  ASSERT_EQ(__dpmi_physical_address_mapping(&m), 0);
  // The mapping replaced the physical address in m with a linear one; a near pointer is that minus
  // the base address.
  auto* p = reinterpret_cast<uint8_t*>(uintptr_t(m.address) - __djgpp_base_address);
  p[0] = 0x11;
  p[64 * 65536 - 1] = 0x22;
  EXPECT_EQ(vpc::video_memory()[0], 0x11);
  EXPECT_EQ(vpc::video_memory()[64 * 65536 - 1], 0x22);
  EXPECT_EQ(__dpmi_free_physical_address_mapping(&m), 0);
  EXPECT_EQ(__dpmi_free_physical_address_mapping(&m), -1);
  __djgpp_nearptr_disable();
  // Only video memory can be mapped.
  struct Case {
    // In turn: outside video memory, an empty range, one byte too long, and a start one page too
    // early.
    uint32_t address, size;
  } bad[] = {{0x100000, 4096}, {vpc::kLfbPhysical, 0}, {vpc::kLfbPhysical, 64 * 65536 + 1},
             {vpc::kLfbPhysical - 4096, 8192}};
  for (const Case& k : bad) {
    __dpmi_meminfo b{0, k.size, k.address};
    EXPECT_EQ(__dpmi_physical_address_mapping(&b), -1) << std::hex << k.address;
  }
}

TEST_F(Vbe, ConventionalMemoryCopiesAreExact) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 5);
  // An odd start and a length of 3000 cover copies that are not aligned. The word read below is 5
  // | 36 << 8 = 0x2405.
  dosmemput(data.data(), data.size(), tb + 1);
  std::vector<uint8_t> back(data.size());
  dosmemget(tb + 1, back.size(), back.data());
  EXPECT_EQ(back, data);
  EXPECT_EQ(_farpeekw(_go32_info_block.selector_for_linear_memory, tb + 1), data[0] | data[1] << 8);
  EXPECT_GE(_go32_info_block.size_of_transfer_buffer, 512u);
}

}  // namespace
