// Fuzzes the configuration reader on arbitrary file contents.
#include "video/config.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_enter_scratch_dir();
  fuzz_writefile("checkers.cfg", data, size);
  outmode = 3;
  int r = load_settings();
  unsigned char mode = size > 0 ? data[0] : 3;
  if (outmode != mode || r != (mode >= 1 && mode <= 6 ? 0 : 1)) __builtin_trap();
  return 0;
}
