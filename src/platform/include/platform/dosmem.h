// Copies to and from the virtual PC's conventional memory (1 MiB; 0xA0000 is the VGA window).
#pragma once
#include <cstddef>
#include <cstdint>

void dosmemput(const void* buffer, size_t length, uint32_t address);
void dosmemget(uint32_t address, size_t length, void* buffer);
// One 16-bit little-endian read at linear `offset` through a selector (selector_for_linear_memory).
uint16_t _farpeekw(uint16_t selector, uint32_t offset);
