// The human's move: dragging a white piece with the mouse, crowning, and the computer's reply
// after a legal move (the drop check is humandrop in rules/board.h).
#pragma once

// One call per frame, right after the mouse was polled: a left press over a white piece runs
// the drag until release; a legal drop is written and answered by the computer.
void checkhuman();

// The computer's reply after a legal move: compumove, unless the program chose another search
// of the same result (compumove_fullwidth, slow enough to watch the thinking redraw).
extern void (*humanreply)();
