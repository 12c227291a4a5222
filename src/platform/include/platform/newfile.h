// Writing a file whole or not at all: the one write path of the game and its tools.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// The bytes go to an unnamed file in the directory that will hold the file (a hidden one named
// after the writing process, ".nPID-" and random letters, 13 characters in all, where the file
// system has no unnamed files, and for the moment between link and rename of a replace); the
// file takes its final name only once it is complete and on disk. A failed write (full disk, a
// file-size limit) or a killed process leaves every existing file as it was and, with unnamed
// files, nothing behind. A file-size limit makes writes fail instead of ending the process.
struct newfile {
  FILE* f = nullptr;    // where the caller writes
  std::string dir;      // host directory the file is made in
  std::string tmpname;  // dir/name of the hidden temporary, when there is one
};

enum newfile_result {
  NEWFILE_OK = 0,
  NEWFILE_EXISTS,     // the name is taken (newfile_link)
  NEWFILE_PROTECTED,  // the existing file may not be written by this user
  NEWFILE_NOTFILE,    // the name holds something other than a regular file
  NEWFILE_OUTSIDE,    // a symbolic link leads out of the file's directory
  NEWFILE_IO          // the host refused or a write failed; errno tells more
};

// Removes from host directory `dir` the hidden temporaries of this write path whose process has
// ended (a writer killed between naming its temporary and renaming it), or whose process id now
// belongs to a process that started after the file was last written; a live writer's are left,
// as is every other name. newfile_open does it once per directory in each process; a
// program calls it at start for the directory it will write. Returns how many it removed.
int newfile_sweep(const std::string& dir);

// Starts a file in host directory `dir`. False (errno set, nothing created) on failure.
bool newfile_open(newfile* nf, const std::string& dir);

// Puts the finished file under `name` (a single name in nf->dir) only if no entry of that
// name exists; never replaces anything. NEWFILE_EXISTS when taken, so that the caller may try
// another name with the same file. The file keeps the mode a new file gets (0666 less umask).
// On a file system without hard links or an exclusive rename (FAT through FUSE, some network
// file systems) the name is first claimed by creating it empty, exclusively, and the file is
// renamed over the claim: a kill between the two leaves the name empty and taken.
newfile_result newfile_link(newfile* nf, const std::string& name);

// Puts the finished file under `name` in nf->dir in one step, replacing what was there:
// only a regular file that this user could open for writing is replaced (it keeps its mode);
// a symbolic link is kept and the file it leads to is replaced, if that lies in nf->dir or
// below it. Anything refused changes nothing.
newfile_result newfile_replace(newfile* nf, const std::string& name);

// Closes the stream and removes the file unless it was put in place. Always call it.
void newfile_close(newfile* nf);

// Splits a host path into the directory to give newfile_open and the name it takes there
// ("a/b" is "a" and "b", "b" is "." and "b").
void newfile_split(const std::string& path, std::string* dir, std::string* name);

// newfile_open in the directory of host path `path`, the n bytes, newfile_replace and
// newfile_close in one call.
newfile_result newfile_write(const std::string& path, const void* data, size_t n);

// One short line for a result; for NEWFILE_IO the host's reason (errno) is added.
std::string newfile_strerror(newfile_result r);
