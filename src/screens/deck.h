// The piece-set screen: the choice of the white king's design.
#pragma once

// Runs until its done button is clicked; then the white king's picture and mask hold the design
// chosen (design 0 unless another one was picked).
void deck();

// The design under (x, y) in the design cells, or -1 outside them.
int deck_cell(unsigned x, unsigned y);
