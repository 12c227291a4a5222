// The video BIOS of the virtual PC: VBE functions 4F00h, 4F01h, 4F02h, 4F05h and the VGA modes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/internal.h"

namespace vpc {
namespace {

// Where the BIOS keeps what does not fit the caller's buffer: its strings and a long mode list.
constexpr uint32_t kRomStrings = 0xC0040;
constexpr uint32_t kRomModeList = 0xC0400;
constexpr size_t kRomModeListMax = 8000;  // entries; room up to 0xC4000
constexpr size_t kInfoListOffset = 34;    // the info block's reserved area
// 110 entries: from offset 34 to 256 there is room for 111 words, and one goes to the 0xFFFF end
// mark. The list so ends inside the first 256 bytes, which even a caller without "VBE2" gets.
constexpr size_t kInfoListMax = (256 - kInfoListOffset) / 2 - 1;  // entries besides 0xFFFF

// Taken by the public functions and by video_bios for a whole call; the static helpers below
// expect it held. It is not recursive, so they must not call back into video_state and the like.
std::mutex video_mutex;
VbeConfig config = default_vbe_config();
VideoState state;
BiosCounts counts;
std::vector<uint16_t> windows;
// Copies of state.kind and state.window_base for readers that do not take the lock; each change of
// those two must store here as well.
std::atomic<int> kind_now{int(VideoKind::text)};
std::atomic<uint32_t> base_now{0};

// Stores byte by byte, low byte first, so the fields of a block need no alignment: 0x1234 becomes
// 34 12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, uint16_t(v));
  put16(p + 2, uint16_t(v >> 16));
}
// Segment in the high word, offset 0 to 15 in the low one: 0xC0040 gives C004:0000, 0x20022 gives
// 2002:0002.
uint32_t far_pointer(uint32_t linear) { return ((linear >> 4) << 16) | (linear & 15); }
uint32_t es_di(const __dpmi_regs* r) { return uint32_t(r->x.es) * 16 + r->x.di; }

int bytes_per_pixel(int bpp) { return bpp <= 8 ? 1 : bpp <= 16 ? 2 : bpp <= 24 ? 3 : 4; }

// The pointer leads into config.modes, so it holds only until the lock is released: set_vbe_config
// replaces the list. Of two modes with one number the first wins.
const VbeMode* find_mode(uint16_t number) {
  for (const VbeMode& m : config.modes)
    if (m.number == number) return &m;
  return nullptr;
}

void write_rom_strings() {
  // The zeros inside the literal separate four strings, at offsets 0, 19, 30 and 34.
  // controller_info has these offsets written out, so a change of any text must be followed there.
  static const char oem[] = "Virtual PC VBE 2.0\0Virtual PC\0VGA\0Rev 1\0";
  std::memcpy(conventional_memory() + kRomStrings, oem, sizeof oem);
}

// AL = 4F says the function exists, AH = 01 that it failed.
void fail(__dpmi_regs* r) { r->x.ax = 0x014F; }

void controller_info(__dpmi_regs* r) {
  ++counts.info;
  if (!config.present) return;  // no VBE: AX comes back as it went in
  const uint32_t at = es_di(r);
  uint8_t sig[4];
  // The signature is read first, since the answer is written over the same buffer.
  detail::memory_read(at, sig, 4);
  const bool asks_vbe2 = std::memcmp(sig, "VBE2", 4) == 0;
  if (asks_vbe2 && !config.answers_vbe2) return fail(r);
  // A BIOS set to an older version that still accepts "VBE2" answers with the short block.
  const bool vbe2 = asks_vbe2 && config.version >= 0x0200;
  uint8_t block[512];
  std::memset(block, 0, sizeof block);
  std::memcpy(block, "VESA", 4);
  put16(block + 4, config.version);
  write_rom_strings();
  put32(block + 6, far_pointer(kRomStrings));
  put32(block + 10, 0);  // capabilities: a fixed 6-bit DAC
  const size_t n = config.modes.size();
  const bool in_block = !config.list_in_rom && n <= kInfoListMax;
  const size_t listed = in_block ? n : std::min(n, kRomModeListMax);
  std::vector<uint8_t> list((listed + 1) * 2);
  for (size_t i = 0; i < listed; ++i) put16(&list[i * 2], config.modes[i].number);
  put16(&list[listed * 2], 0xFFFF);
  if (in_block) {
    std::memcpy(block + kInfoListOffset, list.data(), list.size());
    // The list's address is derived from the caller's own ES:DI: a block at 0x20000 has its list
    // at 0x20022.
    put32(block + 14, far_pointer(at + kInfoListOffset));
  } else {
    std::memcpy(conventional_memory() + kRomModeList, list.data(), list.size());
    put32(block + 14, far_pointer(kRomModeList));
  }
  put16(block + 18, config.total_memory_blocks);
  if (vbe2) {
    put16(block + 20, 0x0100);
    put32(block + 22, far_pointer(kRomStrings + 19));
    put32(block + 26, far_pointer(kRomStrings + 30));
    put32(block + 30, far_pointer(kRomStrings + 34));
  }
  // A caller that did not ask for VBE 2 may have reserved only 256 bytes, so no more than that is
  // written.
  detail::memory_write(at, block, vbe2 ? 512 : 256);
  r->x.ax = 0x004F;
}

void mode_information(__dpmi_regs* r) {
  ++counts.mode_info;
  // Drops the flag bits 14 and 15, so 0x4101 asks about mode 0x101.
  const VbeMode* m = find_mode(r->x.cx & 0x3FFF);
  if (!m || m->info_fails) return fail(r);
  uint8_t b[256];
  std::memset(b, 0, sizeof b);
  const int bpp = m->bpp, bytes = bytes_per_pixel(bpp);
  put16(b + 0, m->attributes);
  b[2] = 0x07;  // window A: present, readable, writable
  b[3] = 0x00;  // no window B
  put16(b + 4, m->granularity_kb);
  put16(b + 6, 64);
  put16(b + 8, 0xA000);
  put16(b + 16, uint16_t(m->width * bytes));
  put16(b + 18, m->width);
  put16(b + 20, m->height);
  b[22] = 8;
  b[23] = 16;
  b[24] = 1;
  b[25] = uint8_t(bpp);
  b[26] = 1;
  b[27] = bpp <= 8 ? 4 : 6;  // packed pixel or direct colour
  const uint32_t frame = uint32_t(m->width) * m->height * bytes;
  const uint32_t memory = uint32_t(config.total_memory_blocks) * 65536;
  // Pages beyond the first: 640 x 480 at 8 bits takes 307200 bytes, 4 MiB holds 13 of them, so 12
  // is stored. An empty frame or one larger than memory gives 0, and the byte stops at 255.
  b[29] = uint8_t(frame && memory / frame ? std::min<uint32_t>(memory / frame - 1, 255) : 0);
  b[30] = 1;
  if (bpp > 8) {
    // Mask sizes and positions: 5-5-5, 5-6-5, 8-8-8 and 8-8-8-8.
    const uint8_t size[3] = {uint8_t(bpp == 15 ? 5 : bpp == 16 ? 5 : 8),
                             uint8_t(bpp == 15 ? 5 : bpp == 16 ? 6 : 8),
                             uint8_t(bpp == 15 ? 5 : bpp == 16 ? 5 : 8)};
    b[31] = size[0];
    b[32] = uint8_t(size[1] + size[2]);
    b[33] = size[1];
    b[34] = size[2];
    b[35] = 0;
    b[36] = 0;
    // The bits no colour uses: the top one at 15 bits per pixel, the top eight at 32.
    b[37] = uint8_t(bpp == 32 ? 8 : bpp == 15 ? 1 : 0);
    b[38] = uint8_t(bpp == 32 ? 24 : bpp == 15 ? 15 : 0);
  }
  // Without the linear attribute the address stays 0, and set_mode refuses bit 14 for such a mode.
  if (m->attributes & kAttrLinear) put32(b + 40, kLfbPhysical);
  detail::memory_write(es_di(r), b, sizeof b);
  r->x.ax = 0x004F;
}

// Called with video_mutex held.
void enter_mode(VideoKind kind, uint16_t number, int w, int h, int bpp, bool linear,
                uint16_t gran, bool clear) {
  state.kind = kind;
  state.mode = number;
  state.width = w;
  state.height = h;
  state.bpp = bpp;
  state.linear = linear;
  state.window_base = 0;
  state.window_position = 0;
  state.granularity_kb = gran;
  // Counts a repeated set of the same mode too, which is how video_bios learns that it must reset
  // the DAC and tell the backend.
  ++state.generation;
  kind_now = int(kind);
  base_now = 0;
  // Wipes all 4 MiB, not just the visible part, so no page or window position shows the old
  // picture.
  if (clear) std::memset(video_memory(), 0, kVideoMemorySize);
}

void set_mode(__dpmi_regs* r) {
  ++counts.set_mode;
  // Bit 14 asks for the linear frame buffer and bit 15 keeps video memory: 0xC101 is mode 0x101
  // with both. Each refusal below comes before enter_mode, so a failed call leaves the mode in
  // force as it was.
  const uint16_t number = r->x.bx & 0x3FFF;
  const bool linear = r->x.bx & 0x4000, keep = r->x.bx & 0x8000;
  if (number < 0x100) {
    // A VGA mode number through the VBE call.
    if (number == 0x13) enter_mode(VideoKind::vga13, 0x13, 320, 200, 8, false, 64, !keep);
    else if (number <= 3 || number == 7) enter_mode(VideoKind::text, number, 0, 0, 0, false, 64, false);
    else return fail(r);
    r->x.ax = 0x004F;
    return;
  }
  const VbeMode* m = find_mode(number);
  if (!m || !(m->attributes & kAttrSupported)) return fail(r);
  if (linear && !(m->attributes & kAttrLinear)) return fail(r);
  enter_mode(VideoKind::vbe, number, m->width, m->height, m->bpp, linear, m->granularity_kb, !keep);
  r->x.ax = 0x004F;
}

void window_control(__dpmi_regs* r) {
  ++counts.window;
  // Logged before the checks below, so refused positions appear in the log as well.
  if (r->h.bh == 0) {
    // Tests read the latest positions; a long game must not grow the log without end.
    if (windows.size() >= 65536) windows.erase(windows.begin(), windows.begin() + 32768);
    windows.push_back(r->x.dx);
  }
  if (state.kind != VideoKind::vbe || r->h.bl != 0) return fail(r);
  if (r->h.bh == 1) {
    r->x.dx = state.window_position;
    r->x.ax = 0x004F;
    return;
  }
  if (r->h.bh != 0) return fail(r);
  // A granularity of 0 would make every position the same; such a BIOS is taken as 64 KB.
  const uint32_t unit = (state.granularity_kb ? state.granularity_kb : 64) * 1024u;
  // The position counts granularity units: at 4 KB, position 16 starts at byte 65536. The product
  // is 64 bits wide because a configured granularity above 64 KB could overflow 32.
  const uint64_t base = uint64_t(r->x.dx) * unit;
  if (base >= uint64_t(config.total_memory_blocks) * 65536) return fail(r);
  state.window_position = r->x.dx;
  state.window_base = uint32_t(base);
  base_now = uint32_t(base);
  r->x.ax = 0x004F;
}

void legacy_set_mode(__dpmi_regs* r) {
  ++counts.legacy;
  // Bit 7 asks to keep video memory: AL = 93h is mode 13h without the wipe.
  const uint8_t m = r->h.al & 0x7F;
  const bool keep = r->h.al & 0x80;
  if (m == 0x13) enter_mode(VideoKind::vga13, 0x13, 320, 200, 8, false, 64, !keep);
  else if (m <= 3 || m == 7) enter_mode(VideoKind::text, m, 0, 0, 0, false, 64, false);
  // Other VGA modes are not built in; the call does nothing, as on a BIOS without them.
}

}  // namespace

VbeConfig default_vbe_config() {
  VbeConfig c;
  // What is not passed keeps VbeMode's defaults: the linear attribute and 64 KB granularity.
  auto add = [&](uint16_t n, int w, int h, int bpp) {
    VbeMode m;
    m.number = n;
    m.width = uint16_t(w);
    m.height = uint16_t(h);
    m.bpp = uint8_t(bpp);
    c.modes.push_back(m);
  };
  add(0x100, 640, 400, 8);
  add(0x101, 640, 480, 8);
  add(0x103, 800, 600, 8);
  add(0x110, 640, 480, 15);
  add(0x111, 640, 480, 16);
  add(0x112, 640, 480, 24);
  add(0x114, 800, 600, 16);
  add(0x115, 800, 600, 24);
  add(0x129, 640, 480, 32);
  add(0x12E, 800, 600, 32);
  return c;
}

void set_vbe_config(const VbeConfig& c) {
  std::lock_guard<std::mutex> lock(video_mutex);
  config = c;
  // Held to 1 to 64 blocks, so a window base accepted by window_control lies within the 4 MiB of
  // video memory. The mode in force is not changed.
  config.total_memory_blocks = std::min<uint16_t>(std::max<uint16_t>(c.total_memory_blocks, 1), 64);
}

const VbeConfig& vbe_config() { return config; }

VideoState video_state() {
  std::lock_guard<std::mutex> lock(video_mutex);
  return state;
}

BiosCounts bios_counts() {
  std::lock_guard<std::mutex> lock(video_mutex);
  return counts;
}

void reset_bios_counts() {
  std::lock_guard<std::mutex> lock(video_mutex);
  counts = BiosCounts{};
  windows.clear();
}

std::vector<uint16_t> window_log() {
  std::lock_guard<std::mutex> lock(video_mutex);
  return windows;
}

namespace detail {

VideoKind video_kind() { return VideoKind(kind_now.load(std::memory_order_relaxed)); }
uint32_t window_base() { return base_now.load(std::memory_order_relaxed); }

void reset_video() {
  std::lock_guard<std::mutex> lock(video_mutex);
  config = default_vbe_config();
  state = VideoState{};
  counts = BiosCounts{};
  windows.clear();
  // enter_mode is not used here, so the two lock-free copies are put back by hand.
  kind_now = int(VideoKind::text);
  base_now = 0;
}

void video_bios(__dpmi_regs* r) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(video_mutex);
    // The helpers return nothing; a mode set shows only as a changed generation.
    const uint64_t before = state.generation;
    if (r->h.ah == 0x4F) {
      switch (r->h.al) {
        case 0x00: controller_info(r); break;
        case 0x01: mode_information(r); break;
        case 0x02: set_mode(r); break;
        case 0x05: window_control(r); break;
        default: fail(r); break;
      }
    } else if (r->h.ah == 0x00) {
      legacy_set_mode(r);
    } else if (r->h.ah == 0x0F) {
      // A VBE number does not fit AL, so 0x62 stands in for all of them.
      r->h.al = uint8_t(state.mode < 0x100 ? state.mode : 0x62);
      r->h.ah = 80;
      r->h.bh = 0;
    }
    changed = state.generation != before;
  }
  // Done after the lock is released, so that mode_changed may call video_state without waiting for
  // itself. The DAC comes first: the backend then finds the new mode with its start-up colours.
  if (changed) {
    reset_dac();
    const Backend* b = backend();
    if (b && b->mode_changed) b->mode_changed();
  }
}

}  // namespace detail
}  // namespace vpc
