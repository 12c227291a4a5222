// checkers: the game in a window; the SDL backend owns the window and runs the game on a thread.
#include "platform/run.h"
#include "platform/sdl/sdl.h"

int main() { return vpc_sdl_run(game_main); }
