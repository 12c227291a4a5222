// The entry point of the windowed game.
#include "platform/run.h"
#include "platform/sdl/sdl.h"

int main() { return vpc_sdl_run(game_main); }
