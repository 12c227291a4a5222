// Host directories of an installed program: where its executable lies and where its user's
// files belong (the XDG base directories).
#pragma once
#include <string>

namespace vpc {

// The directory that holds the running executable, symbolic links resolved. False when the host
// cannot tell.
bool exe_dir(std::string* dir);

// The user's data directory of `app`: $XDG_DATA_HOME/app when XDG_DATA_HOME is an absolute path
// (a relative one is ignored, as the XDG rules say), else $HOME/.local/share/app, with the home
// from the password database when HOME is unset or not absolute. False, with the reason in *why,
// when no home can be found. Creates nothing.
bool user_data_dir(const char* app, std::string* dir, std::string* why);

// Creates `dir` and any missing parents; the new ones are private to the user (0700). An
// existing directory is left as it is. False, with the reason in *why.
bool make_dirs(const std::string& dir, std::string* why);

}  // namespace vpc
