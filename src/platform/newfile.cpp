// Whole-or-nothing file writes: an unnamed file linked into place, or renamed over the old one.
#include "platform/newfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/vpc.h"

namespace vpc::detail {
namespace {

int hostopen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// The web build's C library names the flag but has no renameat2.
int hostrenameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
  static_assert(RENAME_NOREPLACE == kRenameNoReplace, "the host's flag");
  return ::renameat2(fromdir, from, todir, to, flags);
#else
  (void)fromdir, (void)from, (void)todir, (void)to, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

const FileCalls kHostCalls = {hostopen, ::linkat, hostrenameat2, ::rename, ::unlink, ::fsync, ::fchmod};

}  // namespace

FileCalls file_calls = kHostCalls;
const FileCalls& host_file_calls() { return kHostCalls; }

}  // namespace vpc::detail

namespace {

using vpc::detail::file_calls;

// Over a file-size limit the kernel sends SIGXFSZ, whose default ends the process; ignored,
// the write fails with EFBIG like any other failed write. A handler someone installed stays.
// Checked at every open, so a disposition reset since is caught too.
void ignorefilesizesignal() {
  struct sigaction old;
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
    signal(SIGXFSZ, SIG_IGN);
}

mode_t newfilemode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Hidden names for temporaries: ".n", the id of the process that made one, "-", and random
// letters and digits to 13 characters in all (at least three). The process in the name lets a
// later start tell a dead writer's leftover from a live writer's file. Thirteen characters are
// what one long-name entry of a FAT directory holds: a FUSE driver of FAT damages a directory
// once names that need two entries are removed from it. The letters come from a generator of
// our own so that the game's rand() sequence is untouched.
const char kHiddenPrefix[] = ".n";
const char kHiddenLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kHiddenLength = 13;
constexpr size_t kHiddenMinRandom = 3;
// The earlier form, ".new-PID-" and ten letters: its leftovers are swept too.
const char kOldPrefix[] = ".new-";
constexpr size_t kOldRandom = 10;

// How many random letters follow a hidden name's first `head` characters.
size_t randomletters(size_t head) {
  return head + kHiddenMinRandom > kHiddenLength ? kHiddenMinRandom : kHiddenLength - head;
}

std::string hiddenname(const std::string& dir) {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  std::string name = kHiddenPrefix + std::to_string(getpid()) + "-";
  for (size_t i = 0, n = randomletters(name.size()); i < n; i++)
    name += kHiddenLetters[gen() % (sizeof kHiddenLetters - 1)];
  return dir + "/" + name;
}

// The process id in a name of hiddenname's pattern (or the earlier one), or 0 for any other name.
pid_t hiddenowner(const char* name) {
  const bool old = std::strncmp(name, kOldPrefix, sizeof kOldPrefix - 1) == 0;
  if (!old && std::strncmp(name, kHiddenPrefix, sizeof kHiddenPrefix - 1) != 0) return 0;
  const char* p = name + (old ? sizeof kOldPrefix : sizeof kHiddenPrefix) - 1;
  long long pid = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9' && p - digits < 10; p++) pid = pid * 10 + (*p - '0');
  if (p == digits || *digits == '0' || *p != '-' || pid > INT_MAX) return 0;
  p++;
  const size_t random = old ? kOldRandom : randomletters(static_cast<size_t>(p - name));
  if (std::strlen(p) != random || std::strspn(p, kHiddenLetters) != random) return 0;
  return static_cast<pid_t>(pid);
}

// The moment process `pid` started, in nanoseconds of the real-time clock; false when the host
// does not tell. /proc gives it in clock ticks since boot, which the clock of the time since boot
// (suspended time included, as the kernel counts start times) turns into real time as the clock
// stands now.
bool processstart(pid_t pid, int64_t* ns) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The second field, the command's name in parentheses, may hold spaces and parentheses: the
  // fields are counted from the last ")", after which the third field begins.
  const char* p = std::strrchr(buf, ')');
  if (!p) return false;
  p++;
  for (int field = 3; field < 22; field++) {
    while (*p == ' ') p++;
    while (*p && *p != ' ') p++;
  }
  char* end;
  errno = 0;
  const unsigned long long ticks = std::strtoull(p, &end, 10);
  const long hz = sysconf(_SC_CLK_TCK);
  if (end == p || errno != 0 || hz <= 0) return false;
  struct timespec real, boot;
  if (clock_gettime(CLOCK_REALTIME, &real) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return false;
  const int64_t booted = (int64_t(real.tv_sec) - boot.tv_sec) * 1000000000 + (real.tv_nsec - boot.tv_nsec);
  *ns = booted + int64_t(ticks / hz) * 1000000000 + int64_t(ticks % hz) * 1000000000 / hz;
  return true;
}

// A live process of the name's id that started this long after the file was last written
// cannot have written it: the id has been given again. The margin covers the file system's
// clock (FAT keeps modification times in steps of two seconds, rounded down) and the tick of the
// start time.
constexpr int64_t kYoungerMargin = 3000000000;

// True when a hidden file (its status `st`) named after process `owner` is a leftover: no process of
// that id lives, or the one that does started after the file was last written. A process of
// another user answers kill(0) with EPERM and is alive.
bool leftover(pid_t owner, const struct stat& st) {
  if (kill(owner, 0) != 0 && errno == ESRCH) return true;
  int64_t started;
  if (!processstart(owner, &started)) return false;
  const int64_t written = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return started > written + kYoungerMargin;
}

// Directories swept by this process already.
std::mutex swept_mutex;
std::set<std::string> swept;

bool unnamed(const newfile* nf) { return nf->f && nf->tmpname.empty(); }

// Gives the unnamed file the name `path`; never replaces an entry (errno EEXIST then).
bool linkunnamed(const newfile* nf, const std::string& path) {
  int fd = fileno(nf->f);
  if (file_calls.linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  // Without the privilege for AT_EMPTY_PATH the descriptor's /proc entry does the same.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return file_calls.linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The data on disk before the name appears, so a crash cannot leave a named empty file.
bool finish(newfile* nf) {
  if (!nf->f) {
    errno = EBADF;
    return false;
  }
  if (std::fflush(nf->f) != 0 || std::ferror(nf->f)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return file_calls.fsync(fileno(nf->f)) == 0;
}

void syncdir(const std::string& dir) {
  int dfd = file_calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd >= 0) {
    file_calls.fsync(dfd);
    close(dfd);
  }
}

// The host cannot do this here at all (as against: it refused this name).
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Gives the hidden temporary the name `path` without replacing an entry: a hard link, else a
// rename that refuses to replace, else (a file system with neither, as FAT through FUSE) a claim
// of the name by an exclusive create and the rename of the temporary over the claim. Killed
// between the claim and the rename, the writer leaves the name empty, taken for later writers.
newfile_result placetemporary(newfile* nf, const std::string& path) {
  const char* tmp = nf->tmpname.c_str();
  if (file_calls.linkat(AT_FDCWD, tmp, AT_FDCWD, path.c_str(), 0) == 0) return NEWFILE_OK;
  if (errno == EEXIST) return NEWFILE_EXISTS;
  if (file_calls.renameat2(AT_FDCWD, tmp, AT_FDCWD, path.c_str(), vpc::detail::kRenameNoReplace) == 0) {
    nf->tmpname.clear();
    return NEWFILE_OK;
  }
  if (errno == EEXIST) return NEWFILE_EXISTS;
  if (!unsupported(errno)) return NEWFILE_IO;
  const int claim =
      file_calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newfilemode());
  if (claim < 0) return errno == EEXIST ? NEWFILE_EXISTS : NEWFILE_IO;
  struct stat mine;
  const bool known = fstat(claim, &mine) == 0;
  close(claim);
  if (file_calls.rename(tmp, path.c_str()) == 0) {
    nf->tmpname.clear();
    return NEWFILE_OK;
  }
  // The claim goes again, if it is still the empty file made above.
  const int err = errno;
  struct stat now;
  if (known && lstat(path.c_str(), &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino &&
      now.st_size == 0)
    file_calls.unlink(path.c_str());
  errno = err;
  return NEWFILE_IO;
}

std::string dirof(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file under `path` is complete: the backend may keep it elsewhere too.
void placed(const std::string& path) {
  vpc::detail::forget_listing(dirof(path));
  const vpc::Backend* b = vpc::backend();
  if (b && b->file_placed) b->file_placed(path.c_str());
}

// Gives the temporary the mode `mode` of the file it replaces. A file system without modes of
// its own refuses (FAT through FUSE has no chmod at all) but shows every file with the same
// mode: that is no failure.
bool keepmode(newfile* nf, mode_t mode) {
  const int fd = fileno(nf->f);
  if (file_calls.fchmod(fd, mode) == 0) return true;
  const int err = errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode) return true;
  errno = err;
  return false;
}

// Follows a symbolic link at `path` to the file it finally names, which must lie in `dir` or
// below it.
newfile_result followlink(const std::string& dir, const std::string& path, std::string* real) {
  char rdir[PATH_MAX], rpath[PATH_MAX];
  if (!realpath(dir.c_str(), rdir)) return NEWFILE_IO;
  if (!realpath(path.c_str(), rpath)) return NEWFILE_IO;  // a dangling link is refused too
  std::string top = rdir;
  if (top != "/") top += "/";
  if (std::strncmp(rpath, top.c_str(), top.size()) != 0) return NEWFILE_OUTSIDE;
  *real = rpath;
  return NEWFILE_OK;
}

}  // namespace

int newfile_sweep(const std::string& dir) {
  const std::string d = dir.empty() ? "." : dir;
  {
    std::lock_guard<std::mutex> lock(swept_mutex);
    swept.insert(d);
  }
  DIR* h = opendir(d.c_str());
  if (!h) return 0;
  int removed = 0;
  while (struct dirent* e = readdir(h)) {
    const pid_t owner = hiddenowner(e->d_name);
    if (owner <= 0) continue;
    // Only a regular file whose maker has ended.
    const std::string path = d + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && leftover(owner, st) &&
        file_calls.unlink(path.c_str()) == 0)
      removed++;
  }
  closedir(h);
  if (removed) syncdir(d);
  return removed;
}

bool newfile_open(newfile* nf, const std::string& dir) {
  ignorefilesizesignal();
  nf->f = nullptr;
  nf->dir = dir.empty() ? "." : dir;
  nf->tmpname.clear();
  bool first;
  {
    std::lock_guard<std::mutex> lock(swept_mutex);
    first = swept.count(nf->dir) == 0;
  }
  if (first) newfile_sweep(nf->dir);
  int fd = -1;
#ifdef O_TMPFILE
  // An unnamed file can be linked only through /proc/self/fd without a privilege.
  if (access("/proc/self/fd", X_OK) == 0)
    fd = file_calls.open(nf->dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
  if (fd < 0) {
    // A file system without unnamed files: a hidden named one, removed on every failure.
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
      std::string name = hiddenname(nf->dir);
      fd = file_calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newfilemode());
      if (fd >= 0) nf->tmpname = name;
      else if (errno != EEXIST) return false;
    }
    if (fd < 0) return false;
  }
  nf->f = fdopen(fd, "wb");
  if (!nf->f) {
    int err = errno;
    close(fd);
    if (!nf->tmpname.empty()) file_calls.unlink(nf->tmpname.c_str());
    nf->tmpname.clear();
    errno = err;
    return false;
  }
  return true;
}

newfile_result newfile_link(newfile* nf, const std::string& name) {
  if (!finish(nf)) return NEWFILE_IO;
  const std::string path = nf->dir + "/" + name;
  if (unnamed(nf)) {
    if (!linkunnamed(nf, path)) return errno == EEXIST ? NEWFILE_EXISTS : NEWFILE_IO;
  } else {
    const newfile_result r = placetemporary(nf, path);
    if (r != NEWFILE_OK) return r;
  }
  syncdir(nf->dir);
  placed(path);
  return NEWFILE_OK;
}

newfile_result newfile_replace(newfile* nf, const std::string& name) {
  std::string dest = nf->dir + "/" + name;
  struct stat st;
  bool exists = lstat(dest.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return NEWFILE_IO;
  if (exists && S_ISLNK(st.st_mode)) {
    newfile_result r = followlink(nf->dir, dest, &dest);
    if (r != NEWFILE_OK) return r;
    if (lstat(dest.c_str(), &st) != 0) return NEWFILE_IO;
  }
  if (exists) {
    if (!S_ISREG(st.st_mode)) return NEWFILE_NOTFILE;
    // Replacing must not let through what writing the file itself would refuse (permission
    // bits for this user, an immutable file, a read-only file system).
    if (faccessat(AT_FDCWD, dest.c_str(), W_OK, AT_EACCESS) != 0)
      return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY ? NEWFILE_PROTECTED
                                                                                   : NEWFILE_IO;
    if (!keepmode(nf, st.st_mode & 07777)) return NEWFILE_IO;
  }
  if (!finish(nf)) return NEWFILE_IO;
  if (unnamed(nf)) {
    // rename() needs a name to move: a hidden one, for the moment between link and rename.
    std::string tmp;
    for (int tries = 0; tries < 100 && tmp.empty(); tries++) {
      std::string name = hiddenname(nf->dir);
      if (linkunnamed(nf, name)) tmp = name;
      else if (errno != EEXIST) return NEWFILE_IO;
    }
    if (tmp.empty()) return NEWFILE_IO;
    nf->tmpname = tmp;
  }
  if (file_calls.rename(nf->tmpname.c_str(), dest.c_str()) != 0) return NEWFILE_IO;
  nf->tmpname.clear();
  syncdir(dirof(dest));
  placed(dest);
  return NEWFILE_OK;
}

void newfile_close(newfile* nf) {
  int err = errno;
  if (nf->f) std::fclose(nf->f);
  nf->f = nullptr;
  if (!nf->tmpname.empty() && file_calls.unlink(nf->tmpname.c_str()) == 0)
    vpc::detail::forget_listing(nf->dir);
  nf->tmpname.clear();
  errno = err;
}

void newfile_split(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  *dir = dirof(path);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

newfile_result newfile_write(const std::string& path, const void* data, size_t n) {
  std::string dir, name;
  newfile_split(path, &dir, &name);
  if (name.empty()) {
    errno = EISDIR;
    return NEWFILE_IO;
  }
  newfile nf;
  if (!newfile_open(&nf, dir)) return NEWFILE_IO;
  newfile_result r = NEWFILE_IO;
  if (n == 0 || std::fwrite(data, 1, n, nf.f) == n) r = newfile_replace(&nf, name);
  newfile_close(&nf);
  return r;
}

std::string newfile_strerror(newfile_result r) {
  switch (r) {
    case NEWFILE_OK: return "no error";
    case NEWFILE_EXISTS: return "the name is taken";
    case NEWFILE_PROTECTED: return "the file is write-protected";
    case NEWFILE_NOTFILE: return "not a regular file";
    case NEWFILE_OUTSIDE: return "a symbolic link leads out of its directory";
    case NEWFILE_IO: return std::strerror(errno);
  }
  return "unknown error";
}
