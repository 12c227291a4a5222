// The saved game Save.csg and the game state a load resets.
#pragma once
#include <cstdint>

// 1 while the end-of-game fade of the current game end has started; loadgame clears it.
extern char flg_ani;

// The forecast message: the number it shows and the frames it is still shown for. The computer's
// move arms it; loadgame and a new game clear it.
extern int16_t g_signal;
extern int16_t g_s_dura;

// Replaces Save.csg with the 64 bytes of board in one step; a save that fails or that the
// player may not make (a write-protected file, a link leading out of the run directory)
// changes nothing.
void savegame();
// Reads a Save.csg of at least 64 bytes into board and clears flg_ani and g_s_dura; a missing
// or shorter file changes nothing.
void loadgame();
