// The host calls of the write path, replaceable so that a test can play a file system that lacks
// some of them, or end the process between any two.
#pragma once
#include <sys/types.h>

namespace vpc::detail {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);  // also the unnamed file, O_TMPFILE
  int (*linkat)(int fromdir, const char* from, int todir, const char* to, int flags);
  // The exclusive rename; fails with ENOSYS where the host has none.
  int (*renameat2)(int fromdir, const char* from, int todir, const char* to, unsigned flags);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
};

// The flag of renameat2 that refuses to replace an existing name.
constexpr unsigned kRenameNoReplace = 1;

// What newfile.cpp calls: the host's own (host_file_calls) unless a test put others in.
extern FileCalls file_calls;
const FileCalls& host_file_calls();

}  // namespace vpc::detail
