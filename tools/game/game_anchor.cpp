// The windowed game: the SDL backend's main runs game_main on the game thread. This unit only
// names the program; everything else comes from the game libraries and the backend.
