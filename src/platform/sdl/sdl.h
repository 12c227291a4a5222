// The SDL2 window backend: the process's main thread owns the window, the game runs on another.
#pragma once
#include <cstdint>

// Runs `game` on a second thread while this (the main) thread shows the virtual PC in a window
// titled "Checkers" and feeds it the mouse and keyboard. Returns the game's result; closing the
// window ends the process at once with status 0. Settings of the virtual PC (not of the game):
//   VPC_SCALE=n       client area 640n x 480n (default: the largest n that fits the desktop)
//   VPC_FULLSCREEN=1  start in fullscreen (Alt+Enter toggles)
int vpc_sdl_run(int (*game)());

// Shows `text` in a message box when standard output is not a terminal, so that a message the
// game printed before ending is not lost when it was started from a desktop.
void vpc_message_box_if_no_terminal(const char* text);

// A line the message box adds below the console's text when it stands for a key the program
// waits for in text mode (any key or the box's button gives the key). Null for none.
void vpc_sdl_set_key_wait_note(const char* note);

// The window's icon, `size` x `size` RGBA bytes with rows from the top (kept, not copied); set
// before vpc_sdl_run. Without one the window system shows its own.
void vpc_sdl_set_icon(int size, const uint8_t* rgba);
