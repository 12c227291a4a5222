// The animated menu column to the right of the board and its buttons.
#pragma once
#include <cstdint>

// Step of the uclock counter (about 18.2 a second) at which the pointer was last outside each
// button: new game, load, save, piece set, about, exit. The done buttons of the piece-set and
// new-game screens share global_var_s.
extern int64_t global_var_n, global_var_l, global_var_s, global_var_d, global_var_a, global_var_e;

// Frame of a hover animation of 20 frames: forwards then backwards, one frame per step,
// counted from step T at which the pointer was last outside the button.
int menuhoverframe(int64_t t, int64_t T);

// Draws the menu column into bbuffer and runs the button under a left click (none while the
// computer thinks). Returns 0 when the exit button was clicked, else 1.
int checkmenu();
