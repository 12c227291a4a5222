// Starting a new game: the reset of the position and, on request, the opponent choice screen.
#pragma once

// m == 0: put the pieces on their starting squares and clear the end-of-game and message state.
// Any other m: the same reset, then the choice of personality and depth, then the placement
// animation of the chosen personality.
void newgame(int m);

// The starting position alone: black men on the three left columns, white men on the three
// right columns, on the squares with x + y even.
void newgame_reset_board();
