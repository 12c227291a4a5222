// How a backend runs the game: the backend's main() sets up the virtual PC and calls game_main()
// on the game thread; the process ends with its result.
#pragma once

// Defined by the game.
int game_main();
