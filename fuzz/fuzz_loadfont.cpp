// Fuzzes the font reader on arbitrary file contents.
#include "media/chkFONT.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_enter_scratch_dir();
  fuzz_writefile("chkr.rff", data, size);
  int usable = fontusable("QORV\\..\\CHKR.RFF");
  loadfont("chkr.rff");
  if (usable && size >= 6 + 4096 && __font_data[255][15] != data[6 + 4095]) __builtin_trap();
  return 0;
}
