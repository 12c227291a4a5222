// Where the programs find their files. From the build tree the game runs in its working
// directory (the run directory the launcher enters). Installed (share/checkers beside the bin
// directory of the executable), it reads the pictures from share/checkers and keeps the
// player's files in the player's own data directory, the installed tree never written.
#pragma once
#include <string>

// What checkers-setup --defaults writes and an installed game's first start too: output mode 1,
// linear frame buffer, timed pauses.
constexpr unsigned char kDefaultSettings[3] = {1, 1, 0};

// The installed data directory, when this program runs from an installed tree.
bool installed_data_dir(std::string* dir);

// The run directory of the source tree (run/ beside the sources, where ./play.sh and
// checkers-launch start the game), when this program runs from a build tree: $CHECKERS_RUN_DIR
// when set, as for the launcher, or else the one the build wrote into checkers-run-dir beside
// the program. False when neither names one (a program copied elsewhere).
bool source_run_dir(std::string* dir);

// The player's directory ($XDG_DATA_HOME/checkers, by default ~/.local/share/checkers), created
// when missing. False with the reason in *why.
bool player_dir(std::string* dir, std::string* why);

// Readies an installed game before it starts; from the build tree it only clears *run_dir. The
// player's directory is made and named in *run_dir (the caller makes it the working directory),
// the default checkers.cfg is written there on the first start, and the installed pictures are
// read where the player has none of their own. False, with the reason in *why, when the
// player's directory cannot be made or written.
bool installed_start(std::string* run_dir, std::string* why);
