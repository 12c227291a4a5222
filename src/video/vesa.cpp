// Video mode discovery and setting through the VBE BIOS and VGA mode 13h, and the video state.
#include <cstring>

#include "platform/conio.h"
#include "platform/dosmem.h"
#include "platform/go32.h"
#include "platform/nearptr.h"
#include "video/gengcpp.h"

// Finds, sets and leaves display modes through BIOS interrupt 10h. VESAinit has to run first: it
// fills vesa_info, from which find_vesa_mode takes the mode list and map_vesa_mode the memory
// size. Each mode query overwrites mode_info, and set_vesa_mode keeps a copy in VBEmodenow. The
// __vbe_ variables tell presentation the frame size, the current bank and whether it can write
// linearly.
VESA_INFO vesa_info;
MODE_INFO mode_info;
MODE_INFO VBEmodenow;
unsigned char __vbe_VESA_ver;
unsigned short __vbe_Xres, __vbe_Yres, __vbe_BPP, __vbe_gran, __vbe_bank;
unsigned char __vbe_VESA_lin;
__dpmi_meminfo vesa_mapping;
unsigned char* __vbe_video;

_BGRA* vbuffer32;
unsigned short* vbuffer16;
unsigned char* vbuffer8;
_BGR* bbuffer2;

namespace {
// Whether vesa_mapping holds a live mapping (free_vesa_map releases only that).
bool mapped;

uint32_t tbuf() { return _go32_info_block.linear_address_of_transfer_buffer; }

// A VBE call with ES:DI at the transfer buffer; returns AH.
unsigned char vbecall(unsigned short ax, unsigned short cx) {
  __dpmi_regs r;
  std::memset(&r, 0, sizeof r);
  r.x.ax = ax;
  r.x.cx = cx;
  // Real mode needs segment:offset: linear 0x12345 becomes 0x1234:0x0005.
  r.x.es = (uint16_t)(tbuf() >> 4);
  r.x.di = (uint16_t)(tbuf() & 0xF);
  __dpmi_int(0x10, &r);
  return r.h.ah;
}

bool signature_ok() { return std::memcmp(vesa_info.VESASignature, "VESA", 4) == 0; }

// Bits 0, 3 and 4 (1 + 8 + 16 = 0x19) must all be set, so callers compare the masked value with
// the mask itself.
constexpr uint16_t ATTR_NEEDED = 0x19;  // support, color, graphic
constexpr uint16_t ATTR_LINEAR = 0x80;

uint16_t attributes(const MODE_INFO& m) {
  uint16_t a;
  std::memcpy(&a, &m.attribute, sizeof a);
  return a;
}
}  // namespace

void VESAinit() {
  const uint32_t tb = tbuf();
  const unsigned char zero = 0;
  for (uint32_t i = 0; i < 512; i++) dosmemput(&zero, 1, tb + i);
  // The request for VBE 2 data; a BIOS that answers puts "VESA" in its place, which signature_ok
  // then finds.
  dosmemput("VBE2", 4, tb);
  unsigned char ah = vbecall(0x4F00, 0);
  dosmemget(tb, sizeof vesa_info, &vesa_info);
  if (signature_ok() && ah == 0) {
    __vbe_VESA_ver = 2;
    return;
  }
  dosmemput("VESA", 4, tb);
  if (vbecall(0x4F00, 0) != 0) {
    __vbe_VESA_ver = 0;
    return;
  }
  dosmemget(tb, sizeof vesa_info, &vesa_info);
  __vbe_VESA_ver = signature_ok() ? 1 : 0;
}

// Returns 0 on success and 1 on failure; mode_info is overwritten either way.
int get_mode_info(short mode) {
  unsigned char ah = vbecall(0x4F01, (unsigned short)mode);
  dosmemget(tbuf(), sizeof mode_info, &mode_info);
  return ah != 0;
}

int find_vesa_mode(int w, int h, int b, int liner) {
  if (__vbe_VESA_ver == 0) return 0;
  // The whole list first: every mode query overwrites the transfer buffer, where BIOSes often
  // keep the list. At most 256 modes are kept.
  unsigned short modes[256];
  int n = 0;
  // A real-mode far pointer: 0xC0001234 gives 0xC000 * 16 + 0x1234 = 0xC1234.
  const uint32_t seg = vesa_info.modeptr >> 16, off = vesa_info.modeptr & 0xFFFF;
  const uint32_t lin = seg * 16 + off;
  const uint16_t sel = _go32_info_block.selector_for_linear_memory;
  while (n < 256) {
    uint16_t m = _farpeekw(sel, lin + 2 * (uint32_t)n);
    if (m == 0xFFFF) break;
    modes[n++] = m;
  }
  for (int i = 0; i < n; i++) {
    if (get_mode_info((short)modes[i])) continue;
    const uint16_t a = attributes(mode_info);
    if ((a & ATTR_NEEDED) != ATTR_NEEDED) continue;
    if (liner && !(a & ATTR_LINEAR)) continue;
    if (mode_info.width != w || mode_info.height != h || mode_info.bpp != b) continue;
    return modes[i];
  }
  return 0;
}

// Returns 1 when the query fails, 2 when a needed attribute is missing, 3 when there is no linear
// buffer. These checks precede the changes to the __vbe_ state.
int set_vesa_mode(int mode_number, int liner) {
  if (get_mode_info((short)mode_number)) return 1;
  const uint16_t a = attributes(mode_info);
  if ((a & ATTR_NEEDED) != ATTR_NEEDED) return 2;
  if (liner && !(a & ATTR_LINEAR)) return 3;
  __vbe_Xres = mode_info.width;
  __vbe_Yres = mode_info.height;
  __vbe_BPP = mode_info.bpp;
  __vbe_gran = mode_info.granu;
  __vbe_bank = 0;
  __dpmi_regs r;
  std::memset(&r, 0, sizeof r);
  r.x.ax = 0x4F02;
  // Bit 14 asks for the linear frame buffer: 0x101 becomes 0x4101.
  r.x.bx = (uint16_t)(liner ? (mode_number | 0x4000) : mode_number);
  __dpmi_int(0x10, &r);
  __vbe_VESA_lin = (unsigned char)(liner & 0xFF);
  // Must precede map_vesa_mode, which reads the physical address from this copy.
  VBEmodenow = mode_info;
  if (liner) map_vesa_mode();
  return 0;
}

int map_vesa_mode() {
  if (!__djgpp_nearptr_enable()) return -1;
  vesa_mapping.address = VBEmodenow.address;
  // Memory is counted in 64 KB blocks: 64 blocks give 4194304 bytes.
  vesa_mapping.size = (uint32_t)vesa_info.totalmemory * 65536u;
  if (__dpmi_physical_address_mapping(&vesa_mapping) != 0) return -1;
  mapped = true;
  // The mapping call has replaced the physical address with a linear one; near pointers count from
  // the data segment's base, hence the subtraction.
  __vbe_video =
      reinterpret_cast<unsigned char*>((uintptr_t)vesa_mapping.address - __djgpp_base_address);
  return 0;
}

void free_vesa_map() {
  if (mapped) __dpmi_free_physical_address_mapping(&vesa_mapping);
  mapped = false;
  // With a null pointer presentation falls back to banked transfers.
  __vbe_video = nullptr;
  __djgpp_nearptr_disable();
}

void set13h() {
  __dpmi_regs r;
  std::memset(&r, 0, sizeof r);
  r.x.ax = 0x0013;
  __dpmi_int(0x10, &r);
  // Sends BLITit down the banked path, where 320 * 200 = 64000 bytes fit in bank 0.
  __vbe_VESA_lin = 0;
  __vbe_Xres = 320;
  __vbe_Yres = 200;
  __vbe_BPP = 8;
  __vbe_bank = 0;
}

void VESAclose() {
  if (__vbe_VESA_lin) free_vesa_map();
  textmode(3);
}
