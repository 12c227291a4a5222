// Conventional memory, the graphics window, near pointers and physical mappings of the virtual PC.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dosmem.h"
#include "platform/dpmi.h"
#include "platform/go32.h"
#include "platform/internal.h"
#include "platform/nearptr.h"

namespace {

uint8_t conventional[vpc::kConventionalSize];
// Near pointers reach this array directly through __djgpp_base_address, while dosmemput and
// dosmemget reach it through the window, so both views show the same bytes.
alignas(64) uint8_t vram[vpc::kVideoMemorySize];

// Everything from 0xC0000 up is ROM: writes there are ignored.
constexpr uint32_t kRomStart = 0xC0000;
constexpr uint32_t kWindowEnd = vpc::kWindowA + 0x10000;

bool near_enabled = false;
// Guards mappings and next_handle, but not the memory arrays.
std::mutex mapping_mutex;
struct Mapping {
  uint32_t handle, linear, size;
};
// A record for matching frees to earlier mappings; no memory access here consults it.
std::vector<Mapping> mappings;
// Keeps counting across reset_memory, so a handle from before a power-on is not soon given out
// again.
uint32_t next_handle = 1;

// Splits [address, address + length) into the plain part and the part inside the window.
template <typename F>
void walk(uint32_t address, size_t length, F&& f) {
  // 64-bit, so a range ending past 4 GB cannot wrap and end the loop early. A length of 0 never
  // calls f.
  uint64_t a = address;
  const uint64_t end = uint64_t(address) + length;
  while (a < end) {
    uint64_t stop = end;
    if (a < vpc::kWindowA) stop = std::min<uint64_t>(end, vpc::kWindowA);
    else if (a < kWindowEnd) stop = std::min<uint64_t>(end, kWindowEnd);
    else if (a < kRomStart) stop = std::min<uint64_t>(end, kRomStart);
    // The last argument is the piece's offset in the caller's buffer: 0x20 bytes at 0x9FFF0 come
    // as 0x10 bytes at offset 0, then 0x10 bytes at 0xA0000 with offset 0x10.
    f(uint32_t(a), size_t(stop - a), size_t(a - address));
    a = stop;
  }
}

}  // namespace

_go32_info_block_t _go32_info_block = {vpc::kTransferBuffer, vpc::kTransferSize, 0x00C7};
// Subtracting this from kLfbPhysical + 5 gives the address of vram[5]. The difference may wrap
// below zero here, and the caller's subtraction wraps it back.
uintptr_t __djgpp_base_address = uintptr_t(vpc::kLfbPhysical) - reinterpret_cast<uintptr_t>(vram);

namespace vpc {
uint8_t* conventional_memory() { return conventional; }
uint8_t* video_memory() { return vram; }

namespace detail {

void reset_memory() {
  std::memset(conventional, 0, sizeof conventional);
  std::memset(vram, 0, sizeof vram);
  std::lock_guard<std::mutex> lock(mapping_mutex);
  mappings.clear();
  near_enabled = false;
}

void memory_write(uint32_t address, const uint8_t* data, size_t length) {
  walk(address, length, [&](uint32_t a, size_t n, size_t off) {
    if (a >= kConventionalSize || a >= kRomStart) return;  // no memory, or ROM
    // In text mode the window's addresses fall through to the plain array below.
    if (a >= kWindowA && a < kWindowEnd && video_kind() != VideoKind::text) {
      const uint64_t v = uint64_t(window_base()) + (a - kWindowA);
      if (v >= kVideoMemorySize) return;
      // Bytes that would run past the end of video memory are dropped.
      std::memcpy(vram + v, data + off, std::min<uint64_t>(n, kVideoMemorySize - v));
      return;
    }
    std::memcpy(conventional + a, data + off, n);
  });
}

void memory_read(uint32_t address, uint8_t* data, size_t length) {
  walk(address, length, [&](uint32_t a, size_t n, size_t off) {
    if (a >= kConventionalSize) {
      std::memset(data + off, 0xFF, n);  // nothing answers: the bus floats high
      return;
    }
    if (a >= kWindowA && a < kWindowEnd && video_kind() != VideoKind::text) {
      const uint64_t v = uint64_t(window_base()) + (a - kWindowA);
      // With 0x10 bytes of video memory left and n of 0x30, 0x10 are copied and the other 0x20
      // read as 0xFF.
      const size_t have = v >= kVideoMemorySize ? 0 : size_t(std::min<uint64_t>(n, kVideoMemorySize - v));
      if (have) std::memcpy(data + off, vram + v, have);
      std::memset(data + off + have, 0xFF, n - have);
      return;
    }
    std::memcpy(data + off, conventional + a, n);
  });
}

}  // namespace detail
}  // namespace vpc

void dosmemput(const void* buffer, size_t length, uint32_t address) {
  vpc::detail::note_other();
  vpc::detail::memory_write(address, static_cast<const uint8_t*>(buffer), length);
}

void dosmemget(uint32_t address, size_t length, void* buffer) {
  vpc::detail::note_other();
  vpc::detail::memory_read(address, static_cast<uint8_t*>(buffer), length);
}

uint16_t _farpeekw(uint16_t selector, uint32_t offset) {
  // Only the conventional-memory selector is known; any other reads as an unmapped bus.
  if (selector != _go32_info_block.selector_for_linear_memory) return 0xFFFF;
  uint8_t b[2];
  vpc::detail::memory_read(offset, b, 2);
  // Low byte first whatever the host's byte order: bytes 0x34, 0x12 give 0x1234.
  return uint16_t(b[0] | (b[1] << 8));
}

int __djgpp_nearptr_enable() {
  near_enabled = true;
  return 1;
}

void __djgpp_nearptr_disable() { near_enabled = false; }

int __dpmi_physical_address_mapping(__dpmi_meminfo* info) {
  // Summed in 64 bits, since a wrapped 32-bit end could pass the range check below.
  vpc::detail::note_other();
  // Only video memory is physical memory one can map; linear addresses equal physical ones.
  const uint64_t start = info->address, end = start + info->size;
  if (info->size == 0 || start < vpc::kLfbPhysical ||
      end > uint64_t(vpc::kLfbPhysical) + vpc::kVideoMemorySize)
    return -1;
  std::lock_guard<std::mutex> lock(mapping_mutex);
  info->handle = next_handle++;
  mappings.push_back({info->handle, info->address, info->size});
  return 0;
}

int __dpmi_free_physical_address_mapping(__dpmi_meminfo* info) {
  vpc::detail::note_other();
  std::lock_guard<std::mutex> lock(mapping_mutex);
  // Matched by linear address, not by handle; if one address was mapped twice, each call removes
  // the older entry first.
  auto it = std::find_if(mappings.begin(), mappings.end(),
                         [&](const Mapping& m) { return m.linear == info->address; });
  if (it == mappings.end()) return -1;
  mappings.erase(it);
  return 0;
}

// Returns 0 even for an unknown vector. Calling note_other ahead of the mouse driver would break
// the run of polls by which it recognises a wait.
int __dpmi_int(int vector, __dpmi_regs* regs) {
  switch (vector) {
    case 0x10:
      vpc::detail::note_other();
      vpc::detail::video_bios(regs);
      break;
    case 0x33:
      vpc::detail::mouse_driver(regs);  // notes its own polls
      break;
    default:
      vpc::detail::note_other();  // no such service: the registers come back unchanged
      break;
  }
  return 0;
}
