// The run-time's information block and protected-mode interrupt vectors of the virtual PC.
#pragma once
#include <cstdint>

struct _go32_info_block_t {
  uint32_t linear_address_of_transfer_buffer;  // conventional memory, segment = address >> 4
  uint32_t size_of_transfer_buffer;            // at least 512 bytes
  uint16_t selector_for_linear_memory;         // for _farpeekw on conventional memory
};
extern _go32_info_block_t _go32_info_block;

// A protected-mode interrupt vector: the handler is pm_offset (a host function address, called
// with no arguments) with pm_selector the code selector. The rm_ fields are kept, never used.
struct _go32_dpmi_seginfo {
  uint32_t size;
  uintptr_t pm_offset;
  uint16_t pm_selector;
  uint16_t rm_offset;
  uint16_t rm_segment;
};

// The code selector of the program, for pm_selector.
uint16_t _my_cs();

// Fills *info with the vector now in force for `vector` (8: the timer tick). Returns 0.
int _go32_dpmi_get_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info);
// Installs info's handler in front of the vector in force: every tick runs it, then the previous
// one. Returns 0.
int _go32_dpmi_chain_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info);
// Makes *info the vector in force (as saved by get). Returns only after a handler run in
// progress has finished. Returns 0.
int _go32_dpmi_set_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info);
// Keeps a code range resident while a handler may run. Returns 0.
int _go32_dpmi_lock_code(const void* address, unsigned long size);
int _go32_dpmi_lock_data(const void* address, unsigned long size);
