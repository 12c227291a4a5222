// Starting a new game: the reset of the position and, on request, the opponent choice screen.
#pragma once

// m == 0: put the pieces on their starting squares and clear the end-of-game and message state.
// Any other m: the same reset, then the choice of personality and depth, then the placement
// animation of the chosen personality.
void newgame(int m);

// The choice screen and what follows it: the personality and depth chosen, the game palette
// back, the placement animation played.
void newgame_screen();

// The choice screen's hit tests, on one poll's pointer and buttons (inclusive bounds; the left
// button alone acts): the highlighted personality after the poll ...
int newgame_pick(int f, unsigned x, unsigned y, unsigned b);
// ... and the depth after it.
int newgame_depth(int skill, unsigned x, unsigned y, unsigned b);
