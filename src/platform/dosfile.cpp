// Maps DOS file names onto the host file system below the working directory.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"

namespace {

thread_local dosfile_error lasterror = DOSFILE_OK;
// Set once before the game starts (installed use); empty: the working directory alone.
std::string shareddir;

dosfile_error fail(dosfile_error e) {
  lasterror = e;
  return e;
}

bool sameletters(const std::string& a, const char* b) {
  size_t n = a.size();
  if (std::strlen(b) != n) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One listing per directory, read once and kept while the directory is unchanged: start-up
// resolves a few hundred names in the same two or three directories. A listing is checked
// against the directory's identity and modification time at every use; the write path drops
// the listing of a directory it changes.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  // False while the directory's time is too close to the moment of reading: a change made in
  // the same tick of the file system's clock would leave the time as it was.
  bool settled = false;
  std::vector<std::string> names;
};

std::mutex listingslock;
std::unordered_map<std::string, Listing> listings;

bool sametime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when any later change to a directory whose time is `m` must give it another time, read
// at `now`. A file system that keeps only whole seconds (FAT: two) shows no fraction; one that
// keeps fractions stamps with a clock that lags by at most a scheduler tick or its own unit.
bool settledat(const struct timespec& m, const struct timespec& now) {
  const int64_t margin = m.tv_nsec != 0 ? 20000000 : 2000000000;
  const int64_t mns = int64_t(m.tv_sec) * 1000000000 + m.tv_nsec;
  const int64_t nowns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  return mns + margin <= nowns;
}

std::string listingkey(const std::string& dir) {
  std::string key = dir;
  while (key.size() > 2 && key.compare(0, 2, "./") == 0) key.erase(0, 2);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key.empty() ? "." : key;
}

// The listing of `dir` (no "." or ".."), read again when the directory changed. Called with
// listingslock held.
dosfile_error listingof(const std::string& dir, const Listing** out) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSFILE_NOTDIR;
  Listing& l = listings[listingkey(dir)];
  if (l.settled && l.dev == st.st_dev && l.ino == st.st_ino && sametime(l.mtime, st.st_mtim)) {
    *out = &l;
    return DOSFILE_OK;
  }
  // The time first: a change after this moment stamps the directory no earlier.
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    listings.erase(listingkey(dir));
    return errno == ENOENT || errno == ENOTDIR ? DOSFILE_NOTDIR : DOSFILE_IO;
  }
  if (fstat(dirfd(d), &st) != 0) {
    closedir(d);
    listings.erase(listingkey(dir));
    return DOSFILE_IO;
  }
  l.names.clear();
  while (struct dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) l.names.push_back(e->d_name);
  closedir(d);
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  l.settled = settledat(st.st_mtim, now);
  *out = &l;
  return DOSFILE_OK;
}

// Finds `want` in directory `dir`: the exact spelling wins, else the one entry that matches
// without regard to case.
dosfile_error matchentry(const std::string& dir, const std::string& want, std::string* found) {
  std::lock_guard<std::mutex> hold(listingslock);
  const Listing* l;
  dosfile_error e = listingof(dir, &l);
  if (e != DOSFILE_OK) return e;
  int loose = 0;
  const std::string* candidate = nullptr;
  for (const std::string& name : l->names) {
    if (want == name) {
      *found = want;
      return DOSFILE_OK;
    }
    if (sameletters(want, name.c_str())) {
      loose++;
      candidate = &name;
    }
  }
  if (loose > 1) return DOSFILE_AMBIGUOUS;
  if (loose == 0) return DOSFILE_NOTFOUND;
  *found = *candidate;
  return DOSFILE_OK;
}

bool writes(const char* mode) {
  return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}

// Matches the components one by one below `base` ("" is the working directory).
dosfile_error walk(const std::string& base, const std::vector<std::string>& parts, bool create,
                   std::string* hostpath) {
  std::string path = base;
  for (size_t i = 0; i < parts.size(); i++) {
    bool last = i + 1 == parts.size();
    std::string found;
    dosfile_error e = matchentry(path.empty() ? "." : path, parts[i], &found);
    if (e == DOSFILE_NOTFOUND && last && create) {
      found = parts[i];
      e = DOSFILE_OK;
    }
    if (e != DOSFILE_OK) return e;
    // A component that is no directory fails at the next one's listing.
    path += path.empty() ? found : "/" + found;
  }
  *hostpath = path;
  return DOSFILE_OK;
}

}  // namespace

dosfile_error dos_resolve(const char* dosname, bool create, std::string* hostpath) {
  if (!dosname || !*dosname) return fail(DOSFILE_BADNAME);
  if (dosname[0] == '\\' || dosname[0] == '/') return fail(DOSFILE_ABSOLUTE);
  if (((dosname[0] >= 'A' && dosname[0] <= 'Z') || (dosname[0] >= 'a' && dosname[0] <= 'z')) &&
      dosname[1] == ':')
    return fail(DOSFILE_ABSOLUTE);

  // Split into components; empty ones (doubled separators) and "." say nothing.
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = dosname;; p++) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (cur == "..") {
        if (parts.empty()) return fail(DOSFILE_CLIMBS);
        parts.pop_back();
      } else if (!cur.empty() && cur != ".") {
        parts.push_back(cur);
      }
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  if (parts.empty()) return fail(DOSFILE_BADNAME);

  // The working directory first; a name it lacks is read from the shared directory.
  std::string path;
  dosfile_error e = walk("", parts, create, &path);
  if ((e == DOSFILE_NOTFOUND || e == DOSFILE_NOTDIR) && !create && !shareddir.empty())
    e = walk(shareddir, parts, false, &path);
  if (e != DOSFILE_OK) return fail(e);
  *hostpath = path;
  return DOSFILE_OK;
}

void dos_set_shared_dir(const char* dir) { shareddir = dir ? dir : ""; }

void vpc::detail::forget_listing(const std::string& dir) {
  std::lock_guard<std::mutex> hold(listingslock);
  listings.erase(listingkey(dir));
}

FILE* dos_fopen(const char* dosname, const char* mode) {
  std::string path;
  if (!mode || dos_resolve(dosname, writes(mode), &path) != DOSFILE_OK) return nullptr;
  // Opened without blocking, so that a pipe or a device in a file's place cannot hang the
  // caller, and taken only when it is a regular file.
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (writes(mode)) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      lasterror = DOSFILE_NOTFILE;
      return nullptr;
    }
    flags |= std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
    if (std::strchr(mode, 'w')) flags |= O_CREAT | O_TRUNC;
    if (std::strchr(mode, 'a')) flags |= O_CREAT | O_APPEND;
  } else {
    flags |= O_RDONLY;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (writes(mode)) {
    std::string dir, name;
    newfile_split(path, &dir, &name);
    vpc::detail::forget_listing(dir);
  }
  if (fd < 0) {
    lasterror = errno == ENOENT ? DOSFILE_NOTFOUND : errno == ENXIO ? DOSFILE_NOTFILE : DOSFILE_IO;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    lasterror = DOSFILE_NOTFILE;
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  if (!f) {
    lasterror = DOSFILE_IO;
    close(fd);
  }
  return f;
}

dosfile_error dos_listdir(const char* dosdir, std::vector<std::string>* names) {
  std::string path = ".";
  if (dosdir && *dosdir) {
    dosfile_error e = dos_resolve(dosdir, false, &path);
    if (e != DOSFILE_OK) return fail(e);
  }
  std::lock_guard<std::mutex> hold(listingslock);
  const Listing* l;
  dosfile_error e = listingof(path, &l);
  if (e != DOSFILE_OK) return fail(e);
  *names = l->names;
  return DOSFILE_OK;
}

namespace {

dosfile_error fromnewfile(newfile_result r) {
  switch (r) {
    case NEWFILE_OK: return DOSFILE_OK;
    case NEWFILE_EXISTS: return fail(DOSFILE_EXISTS);
    case NEWFILE_PROTECTED: return fail(DOSFILE_PROTECTED);
    case NEWFILE_NOTFILE: return fail(DOSFILE_NOTFILE);
    case NEWFILE_OUTSIDE: return fail(DOSFILE_CLIMBS);
    case NEWFILE_IO: break;
  }
  return fail(DOSFILE_IO);
}

}  // namespace

bool dos_newfile_open(newfile* nf) {
  if (newfile_open(nf, ".")) return true;
  lasterror = DOSFILE_IO;
  return false;
}

dosfile_error dos_newfile_link(newfile* nf, const char* dosname) {
  std::string host;
  dosfile_error e = dos_resolve(dosname, true, &host);
  if (e == DOSFILE_AMBIGUOUS) return fail(DOSFILE_EXISTS);  // taken, in two letter cases
  if (e != DOSFILE_OK) return e;
  // dos_newfile_open makes its files in the working directory, so the name must lie there.
  if (host.find('/') != std::string::npos) return fail(DOSFILE_BADNAME);
  return fromnewfile(newfile_link(nf, host));
}

dosfile_error dos_writefile(const char* dosname, const void* data, size_t n) {
  std::string host;
  dosfile_error e = dos_resolve(dosname, true, &host);
  if (e != DOSFILE_OK) return e;
  return fromnewfile(newfile_write(host, data, n));
}

dosfile_error dos_lasterror() { return lasterror; }

const char* dos_strerror(dosfile_error e) {
  switch (e) {
    case DOSFILE_OK: return "no error";
    case DOSFILE_BADNAME: return "empty or malformed name";
    case DOSFILE_ABSOLUTE: return "absolute names are refused";
    case DOSFILE_CLIMBS: return "name leads out of the working directory";
    case DOSFILE_AMBIGUOUS: return "name matches several entries that differ only in case";
    case DOSFILE_NOTFOUND: return "no such file";
    case DOSFILE_NOTDIR: return "a directory in the name does not exist";
    case DOSFILE_IO: return "the host refused access";
    case DOSFILE_NOTFILE: return "not a regular file";
    case DOSFILE_EXISTS: return "the name is taken";
    case DOSFILE_PROTECTED: return "the file is write-protected";
  }
  return "unknown error";
}
