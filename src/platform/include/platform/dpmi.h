// Real-mode interrupt calls and physical memory mapping of the virtual PC's DPMI host.
#pragma once
#include <cstdint>

// The register block of a real-mode interrupt call. x views the 16-bit registers, h the
// 8-bit halves of AX, BX, CX and DX (h.al is the low byte of x.ax).
union __dpmi_regs {
  struct {
    uint16_t ax, bx, cx, dx, si, di, bp, flags, es, ds;
  } x;
  struct {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
  } h;
};

// Simulates real-mode interrupt `vector` (10h video BIOS, 33h mouse driver) with the registers
// of *regs; the output registers are written back into *regs. Returns 0.
int __dpmi_int(int vector, __dpmi_regs* regs);

// A physical mapping request: size and physical address in, linear address out.
struct __dpmi_meminfo {
  uint32_t handle;
  uint32_t size;
  uint32_t address;
};

// Maps info->size bytes at physical info->address; on success info->address becomes the linear
// address and the result is 0. -1 when the range is not mappable.
int __dpmi_physical_address_mapping(__dpmi_meminfo* info);
// Releases a mapping made above. 0 on success, -1 for an unknown mapping.
int __dpmi_free_physical_address_mapping(__dpmi_meminfo* info);
