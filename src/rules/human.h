// The human's move: dragging a white piece with the mouse, the drop check, crowning, and the
// computer's reply after a legal move.
#pragma once

// One call per frame, right after the mouse was polled: a left press over a white piece runs
// the drag until release; a legal drop is written and answered by the computer.
void checkhuman();

// The drop check of a piece lifted from (x, y) with code `piece` (2 or 12) onto (x2, y2), on
// `board` with the piece already lifted. Returns 1 and writes the move (step or capture)
// when it is legal, else 0 and leaves `board` as it was.
int humandrop(int x, int y, int x2, int y2, unsigned char piece);

// The computer's reply after a legal move: compumove, unless a test harness chose another search
// of the same result (the full-width one, slow enough to watch the thinking redraw).
extern void (*humanreply)();
