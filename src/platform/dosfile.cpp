// Maps DOS file names onto the host file system below the working directory.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

// Finds `want` in directory `dir`: the exact spelling wins, else the one entry that matches
// without regard to case.
dosfile_error matchentry(const std::string& dir, const std::string& want, std::string* found) {
  DIR* d = opendir(dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR ? DOSFILE_NOTDIR : DOSFILE_IO;
  int loose = 0;
  std::string candidate;
  bool exact = false;
  while (struct dirent* e = readdir(d)) {
    if (want == e->d_name) {
      exact = true;
      break;
    }
    if (sameletters(want, e->d_name)) {
      loose++;
      candidate = e->d_name;
    }
  }
  closedir(d);
  if (exact) {
    *found = want;
    return DOSFILE_OK;
  }
  if (loose > 1) return DOSFILE_AMBIGUOUS;
  if (loose == 0) return DOSFILE_NOTFOUND;
  *found = candidate;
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
    path += path.empty() ? found : "/" + found;
    if (!last) {
      struct stat st;
      if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSFILE_NOTDIR;
    }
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
  DIR* d = opendir(path.c_str());
  if (!d) return fail(errno == ENOENT || errno == ENOTDIR ? DOSFILE_NOTDIR : DOSFILE_IO);
  names->clear();
  while (struct dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  closedir(d);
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
