// Fuzzes the saved-game reader on arbitrary file contents.
#include <cstring>

#include "rules/board.h"
#include "rules/savegame.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_enter_scratch_dir();
  fuzz_writefile("SAVE.CSG", data, size);
  std::memset(board, 0xEE, sizeof board);
  loadgame();
  // A file of 64 bytes or more is taken as it is; a shorter one changes nothing.
  unsigned char want[64];
  std::memset(want, 0xEE, sizeof want);
  if (size >= 64) std::memcpy(want, data, 64);
  if (std::memcmp(board, want, 64) != 0) __builtin_trap();
  return 0;
}
