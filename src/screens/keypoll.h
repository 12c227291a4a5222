// The key poll of every frame, on the game screen and on the modal screens alike.
#pragma once

// With a key waiting, returns it (for an extended key, its scan code; F10 also takes a
// screenshot); with none, returns `key` unchanged.
int pollkey(int key);
