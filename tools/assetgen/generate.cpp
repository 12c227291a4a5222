// checkers-assets generate: writes every asset into the run directory, touching only its own files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "core/assets.h"
#include "platform/newfile.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Names in `dir`, or false when it cannot be listed.
bool list(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return true;
}

// The subdirectory of `top` that the game finds for `name`: an existing one in any letter
// case, otherwise a new one spelled as given. Empty on failure (reason printed).
std::string subdir(const std::string& top, const std::string& name) {
  std::vector<std::string> names;
  list(top, names);
  std::string found;
  for (const std::string& n : names)
    if (lower(n) == lower(name)) {
      if (!found.empty()) {
        std::fprintf(stderr, "checkers-assets: %s: both %s and %s exist\n", top.c_str(), found.c_str(), n.c_str());
        return "";
      }
      found = n;
    }
  std::string path = top + "/" + (found.empty() ? name : found);
  if (found.empty() && mkdir(path.c_str(), 0777) != 0) {
    std::fprintf(stderr, "checkers-assets: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return "";
  }
  return path;
}

bool same_content(const std::string& path, const ag::Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> have(b.size() + 1);
  size_t n = std::fread(have.data(), 1, have.size(), f);
  std::fclose(f);
  return n == b.size() && std::memcmp(have.data(), b.data(), n) == 0;
}

// Written whole and put in place in one step: a reader never sees half a file, and two builds
// writing the same run directory at once cannot mix their bytes.
bool write_atomic(const std::string& dir, const std::string& name, const ag::Bytes& b) {
  const std::string path = dir + "/" + name;
  newfile_result r = newfile_write(path, b.data(), b.size());
  if (r == NEWFILE_OK) return true;
  std::fprintf(stderr, "checkers-assets: cannot write %s: %s\n", path.c_str(), newfile_strerror(r).c_str());
  return false;
}

}  // namespace

int assets_generate(const std::string& top) {
  struct stat st;
  if (stat(top.c_str(), &st) != 0) {
    // Only the directory named is made: a mistyped parent is an error, not a new tree.
    if (mkdir(top.c_str(), 0777) != 0) {
      std::fprintf(stderr, "checkers-assets: cannot create %s: %s\n", top.c_str(), std::strerror(errno));
      return 2;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "checkers-assets: %s is not a directory\n", top.c_str());
    return 2;
  }
  ag::AssetSet set = ag::build_assets();
  std::map<std::string, std::string> dirs;
  std::map<std::string, std::vector<std::string>> entries;
  int written = 0;
  for (const ag::File& f : set.files) {
    if (!dirs.count(f.dir)) {
      std::string d = subdir(top, f.dir);
      if (d.empty()) return 2;
      dirs[f.dir] = d;
      list(d, entries[f.dir]);
    }
    const std::string& d = dirs[f.dir];
    // A file differing from ours only in letter case is the same file to the game: it is ours,
    // and is replaced so that the directory holds one entry for the name.
    for (const std::string& n : entries[f.dir])
      if (n != f.name && lower(n) == lower(f.name)) {
        std::string old = d + "/" + n;
        if (unlink(old.c_str()) != 0) {
          std::fprintf(stderr, "checkers-assets: cannot remove %s: %s\n", old.c_str(), std::strerror(errno));
          return 2;
        }
      }
    if (same_content(d + "/" + f.name, f.bytes)) continue;
    if (!write_atomic(d, f.name, f.bytes)) return 2;
    ++written;
  }
  std::printf("checkers-assets: %zu files in %s, %d rewritten\n", set.files.size(), top.c_str(), written);
  return 0;
}
