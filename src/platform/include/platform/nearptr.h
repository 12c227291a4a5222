// Near-pointer access: a linear address minus __djgpp_base_address is a host pointer.
#pragma once
#include <cstdint>

// Non-zero on success.
int __djgpp_nearptr_enable();
void __djgpp_nearptr_disable();
// Chosen by the platform so that (char*)(linear - __djgpp_base_address) points at the memory
// behind a mapped linear address (unsigned wrap-around arithmetic).
extern uintptr_t __djgpp_base_address;
