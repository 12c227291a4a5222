// A file system without unnamed files, hard links, an exclusive rename or modes of its own (FAT
// through FUSE, some network file systems), played through the write path's host calls; and a
// kill of the process, or a failure, at any one of those calls.
#pragma once
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/filecalls.h"

class NoLinkFs {
 public:
  // With refuse false the host's calls are made as they are, only counted (and killed at).
  explicit NoLinkFs(bool refuse = true) : saved_(vpc::detail::file_calls) {
    state() = State{};
    state().refuse = refuse;
    vpc::detail::file_calls = {open, linkat, renameat2, rename, unlink, fsync, fchmod};
  }
  ~NoLinkFs() { vpc::detail::file_calls = saved_; }
  NoLinkFs(const NoLinkFs&) = delete;
  NoLinkFs& operator=(const NoLinkFs&) = delete;

  // Ends the process with SIGKILL at call number `n` (from 0), before it is made or after it.
  void kill_at(int n, bool after) {
    state().kill_at = n;
    state().kill_after = after;
  }
  // Fails call number `n` with `err` instead of making it.
  void fail_at(int n, int err) {
    state().fail_at = n;
    state().fail_errno = err;
  }
  // Runs `hook` with the path before each exclusive create (another writer taking a name).
  void before_exclusive_create(std::function<void(const char*)> hook) { state().hook = std::move(hook); }
  // How many calls were made so far.
  int calls() const { return state().calls; }

 private:
  struct State {
    bool refuse = true;
    int calls = 0;
    int kill_at = -1;
    bool kill_after = false;
    int fail_at = -1;
    int fail_errno = 0;
    std::function<void(const char*)> hook;
  };
  static State& state() {
    static State s;
    return s;
  }
  // Around every call: the kill before or after it, the failure instead of it, and the count.
  template <class F>
  static int step(F call) {
    State& s = state();
    if (s.calls == s.kill_at && !s.kill_after) raise(SIGKILL);
    const int r = s.calls == s.fail_at ? refused(s.fail_errno) : call();
    const int err = errno;
    if (s.calls == s.kill_at && s.kill_after) raise(SIGKILL);
    s.calls++;
    errno = err;
    return r;
  }
  static int refused(int err) {
    errno = err;
    return -1;
  }
  static const vpc::detail::FileCalls& host() { return vpc::detail::host_file_calls(); }

  static int open(const char* path, int flags, mode_t mode) {
    return step([&] {
      if (state().refuse && (flags & O_TMPFILE) == O_TMPFILE) return refused(EOPNOTSUPP);
      if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && state().hook) state().hook(path);
      return host().open(path, flags, mode);
    });
  }
  static int linkat(int fromdir, const char* from, int todir, const char* to, int flags) {
    return step([&] {
      return state().refuse ? refused(EPERM) : host().linkat(fromdir, from, todir, to, flags);
    });
  }
  static int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
    return step([&] {
      if (state().refuse && flags != 0) return refused(EINVAL);
      return host().renameat2(fromdir, from, todir, to, flags);
    });
  }
  static int rename(const char* from, const char* to) {
    return step([&] { return host().rename(from, to); });
  }
  static int unlink(const char* path) { return step([&] { return host().unlink(path); }); }
  static int fsync(int fd) { return step([&] { return host().fsync(fd); }); }
  // FAT through FUSE has no chmod at all.
  static int fchmod(int fd, mode_t mode) {
    return step([&] { return state().refuse ? refused(ENOSYS) : host().fchmod(fd, mode); });
  }

  vpc::detail::FileCalls saved_;
};
