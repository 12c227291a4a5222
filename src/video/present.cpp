// Presentation: each output mode's conversion, the retrace wait and the frame transfer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dosmem.h"
#include "platform/ports.h"
#include "video/config.h"
#include "video/diffusememo.h"
#include "video/gengcpp.h"

void waitretrace() {
  while (inportb(0x3DA) & 8) {
  }
  while (!(inportb(0x3DA) & 8)) {
  }
}

void SetBankBIOS(short bank) {
  if (__vbe_bank == (unsigned short)bank) return;
  __dpmi_regs r;
  std::memset(&r, 0, sizeof r);
  r.x.ax = 0x4F05;
  r.x.bx = 0;
  r.x.dx = (uint16_t)bank;
  __dpmi_int(0x10, &r);
  __vbe_bank = (unsigned short)bank;
}

namespace {
bool linear() { return __vbe_VESA_lin && __vbe_video; }

// Bytes of one frame of the mode in force, as far as they reach display memory.
size_t framebytes() {
  const unsigned bytes = (__vbe_BPP == 15 || __vbe_BPP == 16) ? 2
                         : __vbe_BPP == 24                   ? 3
                         : __vbe_BPP == 32                   ? 4
                                                             : 1;
  size_t screen_size = (size_t)__vbe_Xres * __vbe_Yres * bytes;
  // Never past the mapping, whatever the BIOS said about its memory.
  if (linear() && screen_size > vesa_mapping.size) screen_size = vesa_mapping.size;
  return screen_size;
}

// The banked transfer; ready(offset, length) runs before each chunk leaves, so a conversion
// can fill the chunk while it is still in the cache.
template <class Ready>
void blitbanked(const unsigned char* src, size_t screen_size, Ready ready) {
  // Also used when the linear frame buffer was asked for but could not be mapped. A
  // granularity of 0 or above 64 KB would give no usable step: 64 KB steps then.
  unsigned gran = __vbe_gran;
  if (gran == 0 || gran > 64) gran = 64;
  const unsigned short step = (unsigned short)(65536u / (gran * 1024u));
  unsigned short pos = 0;
  size_t done = 0;
  while (done < screen_size) {
    SetBankBIOS((short)pos);
    const size_t chunk = screen_size - done < 65536 ? screen_size - done : 65536;
    ready(done, chunk);
    dosmemput(src + done, chunk, 0xA0000);
    done += chunk;
    pos = (unsigned short)(pos + step);
  }
}

// outmode 1 without a retrace wait between conversion and transfer: each part of vbuffer32
// is converted and sent on in one go instead of two passes over 1.2 MB. What display memory
// and vbuffer32 receive, and the bank calls, are those of the two passes. Any frame size
// other than the full 32-bit frame takes the two passes.
void present32() {
  constexpr size_t full = 640 * 480 * 4;
  const size_t screen_size = framebytes();
  if (screen_size != full) {
    convert24to32(bbuffer, vbuffer32, 307200);
    BLITit(vbuffer32);
    return;
  }
  if (linear()) {
    convert24to32dual(bbuffer, vbuffer32, __vbe_video, 307200);
    return;
  }
  blitbanked(reinterpret_cast<const unsigned char*>(vbuffer32), full, [](size_t at, size_t n) {
    convert24to32(bbuffer + at / 4, vbuffer32 + at / 4, n / 4);
  });
}
}  // namespace

void BLITit(void* memory_buffer) {
  const size_t screen_size = framebytes();
  const unsigned char* src = static_cast<const unsigned char*>(memory_buffer);
  if (linear()) {
    std::memcpy(__vbe_video, src, screen_size);
    return;
  }
  blitbanked(src, screen_size, [](size_t, size_t) {});
}

namespace {
// bbuffer2 and vbuffer8 belong to presentation: what the last frame left in them is reused
// where this frame did not change it, until the buffers are allocated or released again.
DiffuseMemo diffused;

// The frame (and nearest-colour table) the last conversion of modes 3, 5 and 6 was made from,
// and the buffer it went to: vbuffer16 and vbuffer8 belong to presentation as well, so the
// same frame through the same table is already there.
struct ConvertMemo {
  int mode = 0;
  const void* dst = nullptr;
  std::vector<_BGR> src;
  std::vector<unsigned char> tab;
};
ConvertMemo converted;

// True when dst holds the conversion of bbuffer in the mode, through tab (null in mode 3);
// otherwise the memo takes this frame for the conversion the caller makes now.
bool alreadyconverted(int mode, const void* dst, const unsigned char* tab) {
  ConvertMemo& c = converted;
  const bool same = c.mode == mode && c.dst == dst && c.src.size() == 307200 &&
                    std::memcmp(c.src.data(), bbuffer, 921600) == 0 &&
                    (tab ? c.tab.size() == NEARESTTAB_SIZE && std::memcmp(c.tab.data(), tab, NEARESTTAB_SIZE) == 0
                         : c.tab.empty());
  if (same) return true;
  c.mode = mode;
  c.dst = dst;
  c.src.assign(bbuffer, bbuffer + 307200);
  if (tab)
    c.tab.assign(tab, tab + NEARESTTAB_SIZE);
  else
    c.tab.clear();
  return false;
}
}  // namespace

void forgetpresented() {
  diffused = DiffuseMemo{};
  converted = ConvertMemo{};
}

void showbuffer(int m) {
  if (outmode < 1 || outmode > 6 || !bbuffer) return;
  if (outmode >= 4 && !nearesttab) {
    // Presentation never runs without a table: one from the palette in memory.
    nearesttab = static_cast<unsigned char*>(std::calloc(NEARESTTAB_SIZE, 1));
    if (!nearesttab) return;
    buildnearesttab(palette8, nearesttab);
  }
  switch (outmode) {
    case 1:
      if (!vbuffer32) return;
      if (!m) {
        present32();
        break;
      }
      // With a wait the conversion comes first, so that its time is spent before the retrace
      // starts and the copy follows the retrace at once.
      convert24to32(bbuffer, vbuffer32, 307200);
      waitretrace();
      BLITit(vbuffer32);
      break;
    case 2:
      if (m) waitretrace();
      BLITit(bbuffer);
      break;
    case 3:
      if (!vbuffer16) return;
      if (!alreadyconverted(3, vbuffer16, nullptr)) convert24to16(bbuffer, vbuffer16);
      if (m) waitretrace();
      BLITit(vbuffer16);
      break;
    case 4:
      if (!vbuffer8 || !bbuffer2) return;
      convertdiffuse_since(bbuffer, bbuffer2, vbuffer8, nearesttab, palette8, diffused);
      if (m) waitretrace();
      BLITit(vbuffer8);
      break;
    case 5:
      if (!vbuffer8) return;
      if (!alreadyconverted(5, vbuffer8, nearesttab)) convertdither(bbuffer, vbuffer8, nearesttab);
      if (m) waitretrace();
      BLITit(vbuffer8);
      break;
    case 6:
      if (!vbuffer8) return;
      if (!alreadyconverted(6, vbuffer8, nearesttab)) convertreduce(bbuffer, vbuffer8, nearesttab);
      if (m) waitretrace();
      dosmemput(vbuffer8, 64000, 0xA0000);
      break;
  }
}
