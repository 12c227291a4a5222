// Test helpers: a scratch working directory, whole-file reads and writes, and BMP files built
// field by field.
#pragma once
#include <dirent.h>
#include <grp.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Makes a fresh directory the working directory for the life of the object, then removes it.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/checkers-test-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
    char cwd[PATH_MAX];
    old_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
  }
  ~ScratchDir() {
    if (chdir(old_.c_str()) != 0) return;
    if (!path_.empty())
      nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
           16, FTW_DEPTH | FTW_PHYS);
  }
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

// Runs `body` (returning an exit status) in a child process and gives its exit status, or 128
// plus the signal that ended it. An alarm turns a child that hangs into SIGALRM.
template <class Body>
int inchild(Body body, unsigned seconds = 30) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    alarm(seconds);
    int status = body();
    _exit(status);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
}

// In a child: makes the process a user for whom permission bits count. Root (who may write
// any file) becomes nobody, which needs the working directory open to all; anyone else stays.
inline bool dropprivileges() {
  if (geteuid() != 0) return true;
  const gid_t nogroup = 65534;
  return setgroups(1, &nogroup) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

inline bool writefile(const std::string& name, const Bytes& data) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

inline bool fileexists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

inline Bytes readfile(const std::string& name) {
  Bytes out;
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return out;
}

// Names in a directory, "." and ".." left out, sorted.
inline std::vector<std::string> listdir(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline void put16(Bytes& b, size_t at, unsigned v) {
  b[at] = v & 255;
  b[at + 1] = (v >> 8) & 255;
}
inline void put32(Bytes& b, size_t at, unsigned v) {
  for (int i = 0; i < 4; i++) b[at + i] = (v >> (8 * i)) & 255;
}

// A BMP file: a 54-byte header (info header 40 bytes unless headersize says more, the extra
// bytes zero), then `palette` (BGRA entries as bytes) and the pixel data. `offset` is set to
// the start of the data unless given.
struct BmpLayout {
  unsigned width = 1, height = 1, bits = 24, compress = 0, colores = 0;
  unsigned headersize = 40;
  long offset = -1;
  Bytes palette, data;
};

inline Bytes makebmp(const BmpLayout& s) {
  size_t pal = 14 + s.headersize;
  Bytes b(pal, 0);
  b[0] = 'B';
  b[1] = 'M';
  size_t start = pal + s.palette.size();
  put32(b, 2, static_cast<unsigned>(start + s.data.size()));
  put32(b, 10, static_cast<unsigned>(s.offset >= 0 ? s.offset : static_cast<long>(start)));
  put32(b, 14, s.headersize);
  put32(b, 18, s.width);
  put32(b, 22, s.height);
  put16(b, 26, 1);
  put16(b, 28, s.bits);
  put32(b, 30, s.compress);
  put32(b, 34, static_cast<unsigned>(s.data.size()));
  put32(b, 46, s.colores);
  b.insert(b.end(), s.palette.begin(), s.palette.end());
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

// A palette of n entries where entry i is (b, g, r) = (i, 255 - i, i ^ 0x5a).
inline Bytes rampalette(int n) {
  Bytes p;
  for (int i = 0; i < n; i++) {
    p.push_back(static_cast<unsigned char>(i));
    p.push_back(static_cast<unsigned char>(255 - i));
    p.push_back(static_cast<unsigned char>(i ^ 0x5a));
    p.push_back(0);
  }
  return p;
}
