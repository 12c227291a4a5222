// The reset half of a new game: the starting position and the cleared end-of-game state.
#include "screens/newgame.h"

#include "ai/checkAI.h"
#include "rules/board.h"
#include "rules/savegame.h"

void newgame(int m) {
  flg_ani = 0;
  g_s_dura = 0;
  set_start_position(board);
  if (m == 0) return;
  newgame_screen();
}
