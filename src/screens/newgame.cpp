// The reset half of a new game: the starting position and the cleared end-of-game state.
#include "screens/newgame.h"

#include "ai/checkAI.h"
#include "rules/board.h"
#include "rules/settings.h"

// The choice screen lives in its own unit so the reset links without the pictures.
void newgame_screen();

void newgame_reset_board() {
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++) {
      unsigned char code = 0;
      if ((x + y) % 2 == 0) {
        if (x <= 2) code = 1;
        else if (x >= 5) code = 2;
      }
      board[x][y] = code;
    }
}

void newgame(int m) {
  flg_ani = 0;
  g_s_dura = 0;
  newgame_reset_board();
  if (m == 0) return;
  newgame_screen();
}
