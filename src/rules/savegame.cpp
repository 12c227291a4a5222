// Save.csg (the 64 bytes of board) and the game state a load resets.
#include "rules/savegame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dosfile.h"
#include "rules/board.h"

char flg_ani = 0;
int16_t g_signal, g_s_dura;

static_assert(sizeof board == 64, "Save.csg holds board as it lies in memory");

void savegame() {
  // A save the player may not make (a write-protected file, a full disk) leaves the old one.
  dos_writefile("Save.csg", &board[0][0], sizeof board);
}

void loadgame() {
  FILE* f = dos_fopen("Save.csg", "rb");
  if (f) {
    unsigned char data[sizeof board];
    size_t got = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    if (got == sizeof data) {  // a short file is not a saved game
      std::memcpy(board, data, sizeof data);
      flg_ani = 0;
      g_s_dura = 0;
    }
  }
}
