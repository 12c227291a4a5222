// Host directories of an installed program: the executable's directory and the XDG data home.
#include "platform/hostdirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vpc {

// The two lookups only build path strings, so the directory user_data_dir names may not exist
// until make_dirs has run on it. In both, *dir is written only on success.
bool exe_dir(std::string* dir) {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return false;
  // readlink adds no terminator; the byte held back from its size leaves room for this one.
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (!slash) return false;
  *dir = slash == buf ? "/" : std::string(buf, slash);
  return true;
}

bool user_data_dir(const char* app, std::string* dir, std::string* why) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    *dir = std::string(xdg) + "/" + app;
    return true;
  }
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const struct passwd* pw = getpwuid(getuid());
    home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
  }
  if (!home) {
    *why = "no home directory (set HOME or XDG_DATA_HOME)";
    return false;
  }
  *dir = std::string(home) + "/.local/share/" + app;
  return true;
}

bool make_dirs(const std::string& dir, std::string* why) {
  // Each prefix ending before a '/', then the whole; existing ones are passed over.
  for (size_t i = 1; i <= dir.size(); i++) {
    // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the root's empty prefix.
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    *why = "cannot create " + part + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // EEXIST also comes back for a plain file, so only this check proves that the last component is
  // a directory; an empty dir fails here too.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = dir + " is not a directory";
    return false;
  }
  return true;
}

}  // namespace vpc
