// Fuzzes the index BMP reader on arbitrary file contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "media/bmp.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer; an empty file is a short header
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  int w = 0, h = 0;
  unsigned char* p = freadBMP8(f, &w, &h);
  std::fclose(f);
  fuzz_touch_and_free(p, w, h);
  return 0;
}
