// I/O ports of the virtual PC (VGA DAC 0x3C8/0x3C9, input status 0x3DA) and the interrupt mask.
#pragma once
#include <cstdint>

int outp(uint16_t port, int value);
uint8_t inportb(uint16_t port);

// Masks interrupts: returns once no timer handler is running and holds every new run off until
// enable(). Returns non-zero when interrupts were enabled before. Nests like a single flag.
int disable();
int enable();
