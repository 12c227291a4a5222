// The configuration file checkers.cfg and the saved game Save.csg.
#pragma once

// Read from checkers.cfg; before that 3, 0, 1.
extern unsigned char outmode;   // 1..6
extern unsigned char modetype;  // 0 banked, else linear frame buffer
extern unsigned char keypause;  // 0 timed start-up pauses, else key pauses

// 1 while the end-of-game fade of the current game end has started; loadgame clears it.
extern char flg_ani;

// Reads checkers.cfg: 0 when usable, 1 when missing or outmode is outside 1..6. Each byte
// is read on its own; a missing byte leaves its global unchanged.
int load_settings();
// Replaces Save.csg with the 64 bytes of board, never destroying the old file on a failure;
// then waits until the left button is released.
void savegame();
// Reads a Save.csg of at least 64 bytes into board and clears flg_ani and g_s_dura; a missing
// or shorter file changes nothing. Then waits until the left button is released.
void loadgame();

// The release wait of savegame and loadgame: polls the mouse while mouseb is 1. Tests may
// point it elsewhere.
extern void (*settings_releasewait)();
