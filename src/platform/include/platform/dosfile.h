// DOS-style file names ("QORV\check0.pal", any letter case) opened relative to the working
// directory, and read from a shared directory where the working directory lacks them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/newfile.h"

// Why a name could not be turned into a host path.
enum dosfile_error {
  DOSFILE_OK = 0,
  DOSFILE_BADNAME,    // empty, or a component the host cannot hold
  DOSFILE_ABSOLUTE,   // starts at a root or a drive letter
  DOSFILE_CLIMBS,     // ".." leads out of the working directory
  DOSFILE_AMBIGUOUS,  // several entries match only without regard to case
  DOSFILE_NOTFOUND,   // a component matches nothing
  DOSFILE_NOTDIR,     // a directory component names something else
  DOSFILE_IO,         // the host refused (permissions, open failure); errno tells more
  DOSFILE_NOTFILE,    // names something other than a regular file (a directory, a pipe)
  DOSFILE_EXISTS,     // a new file's name is taken, in some letter case
  DOSFILE_PROTECTED   // the file exists and this user may not write it
};

// Maps a DOS name to a host path relative to the working directory: '\' and '/' separate
// components, each matched without regard to case (an exact-case match wins; several matches
// that differ only in case are refused). With `create`, a last component that matches nothing
// is kept with the case given, so the caller may create it; directories are never created.
// Returns DOSFILE_OK and sets *hostpath, or the reason (hostpath untouched). Without `create`,
// a name that the working directory lacks (no such file or directory) is looked up the same way
// in the shared directory, if one is set; an ambiguous or refused name is not.
dosfile_error dos_resolve(const char* dosname, bool create, std::string* hostpath);

// The read-only directory that supplies what the working directory lacks (an installed game's
// pictures beside the player's own files); null or "" for none, the default. Names are never
// created or written there. Set by the program before the game starts.
void dos_set_shared_dir(const char* dir);

// fopen for a DOS name. A mode that writes ("w", "a", or '+') may create a name that matches
// nothing (with the case given) and replaces the matched entry otherwise; a reading mode needs
// a match. Only regular files open, without blocking: a directory, a pipe or a device is
// DOSFILE_NOTFILE. Null on failure, with the reason in dos_lasterror().
FILE* dos_fopen(const char* dosname, const char* mode);

// The entry names of a DOS directory ("" is the working directory), "." and ".." left out, in
// the host's order. Replaces *names.
dosfile_error dos_listdir(const char* dosdir, std::vector<std::string>* names);

// Whole-or-nothing writes of DOS names (see newfile.h). dos_newfile_open starts a file in the
// working directory; dos_newfile_link gives it a DOS name there that matches no entry
// (DOSFILE_EXISTS when taken in any letter case), never replacing one. Finish with
// newfile_close.
bool dos_newfile_open(newfile* nf);
dosfile_error dos_newfile_link(newfile* nf, const char* dosname);
// Replaces the file the DOS name matches (or creates it) with n bytes in one step, as
// newfile_replace does: a failure, a write-protected file or a link leading out of the
// directory (DOSFILE_CLIMBS) changes nothing.
dosfile_error dos_writefile(const char* dosname, const void* data, size_t n);

// The reason of the last failed dos_resolve or dos_fopen on this thread.
dosfile_error dos_lasterror();
// One short line for an error, e.g. "ambiguous name".
const char* dos_strerror(dosfile_error e);
