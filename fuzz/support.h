// Helpers shared by the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Moves into a fresh directory under /tmp once per process, so files by name stay there.
void fuzz_enter_scratch_dir();
// Writes the input as a file of the working directory.
void fuzz_writefile(const char* name, const uint8_t* data, size_t size);

// Checks that every element of a w x h picture a reader returned is addressable (touching the
// last one), then frees it; null is a refusal and passes.
template <class T>
void fuzz_touch_and_free(T* p, int w, int h) {
  if (!p) return;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  volatile unsigned char last = reinterpret_cast<unsigned char*>(p)[n * sizeof *p - 1];
  (void)last;
  std::free(p);
}
