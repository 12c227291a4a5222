// Start-up checks and the messages that end the program before or instead of the game.
#pragma once

// The configuration message on the text console; waits for one key. Returns the exit status 1.
int startup_noconfig();
// Checks, before any graphics, the font, the closing picture and (in output modes 4 to 6) the
// palettes of the game screens. Returns null when all are usable, else the first missing name.
const char* startup_checkfiles(const char* font, const char* closing);
// One line naming a missing or damaged file (or a name that matches several entries differing
// only in letter case), in text mode. Returns the exit status 1.
int startup_missing(const char* name);
