// DOS-style file names ("QORV\check0.pal", any letter case) opened relative to the working directory.
#pragma once
#include <cstdio>
#include <string>

// Why a name could not be turned into a host path.
enum dosfile_error {
  DOSFILE_OK = 0,
  DOSFILE_BADNAME,    // empty, or a component the host cannot hold
  DOSFILE_ABSOLUTE,   // starts at a root or a drive letter
  DOSFILE_CLIMBS,     // ".." leads out of the working directory
  DOSFILE_AMBIGUOUS,  // several entries match only without regard to case
  DOSFILE_NOTFOUND,   // a component matches nothing
  DOSFILE_NOTDIR,     // a directory component names something else
  DOSFILE_IO          // the host refused (permissions, open failure); errno tells more
};

// Maps a DOS name to a host path relative to the working directory: '\' and '/' separate
// components, each matched without regard to case (an exact-case match wins; several matches
// that differ only in case are refused). With `create`, a last component that matches nothing
// is kept with the case given, so the caller may create it; directories are never created.
// Returns DOSFILE_OK and sets *hostpath, or the reason (hostpath untouched).
dosfile_error dos_resolve(const char* dosname, bool create, std::string* hostpath);

// fopen for a DOS name. A mode that writes ("w", "a", or '+') may create a name that matches
// nothing (with the case given) and replaces the matched entry otherwise; a reading mode needs
// a match. Null on failure, with the reason in dos_lasterror().
FILE* dos_fopen(const char* dosname, const char* mode);

// The reason of the last failed dos_resolve or dos_fopen on this thread.
dosfile_error dos_lasterror();
// One short line for an error, e.g. "ambiguous name".
const char* dos_strerror(dosfile_error e);
