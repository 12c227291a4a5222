// A scratch directory for a test and the whole-file reads and writes tests make in it.
#pragma once
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Where scratch directories go: $TMPDIR when set, else /tmp.
inline std::string scratch_root() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// Removes a tree, making its directories writable first (a test may have protected them).
inline void remove_tree(const std::string& top) {
  if (top.empty()) return;
  nftw(top.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
         if (type == FTW_D) chmod(p, (st->st_mode & 07777) | S_IRWXU);
         return 0;
       }, 16, FTW_PHYS);
  nftw(top.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// A fresh directory under scratch_root(), removed with all it holds when the object goes. With
// Enter::yes (the default) it is also the working directory for the object's life.
class ScratchDir {
 public:
  enum class Enter { yes, no };
  explicit ScratchDir(Enter enter = Enter::yes, const char* prefix = "checkers-test") {
    std::string tmpl = scratch_root() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(&tmpl[0])) path_ = tmpl;
    if (enter == Enter::yes) {
      char cwd[PATH_MAX];
      old_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
      if (!path_.empty() && chdir(path_.c_str()) != 0) {
        rmdir(path_.c_str());
        path_.clear();
      }
    }
  }
  explicit ScratchDir(const char* prefix) : ScratchDir(Enter::no, prefix) {}
  ~ScratchDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) return;
    remove_tree(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // A name inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_, old_;
};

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
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

inline std::string readtext(const std::string& name) {
  const Bytes b = readfile(name);
  return std::string(b.begin(), b.end());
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
