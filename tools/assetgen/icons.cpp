// checkers-assets icons DIR: the program's icon as DIR/hicolor/NxN/apps/checkers.png in the
// usual sizes of the desktop's icon theme; checkers-assets icon N OUT.png: one size (the web
// page's installed icon).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "core/art.h"
#include "core/pngwrite.h"
#include "platform/newfile.h"

namespace {
// The program's icon is drawn at a requested size, encoded as PNG and written to disk. One entry
// point fills an icon theme tree with eight fixed sizes, the other checks a size given as text and
// writes a single file. Both end in write_icon and return 0 on success or 2 after printing the
// reason.
bool make_dir(const std::string& d) { return mkdir(d.c_str(), 0755) == 0 || errno == EEXIST; }

int write_icon(int n, const std::string& path) {
  const std::vector<uint8_t> png = ag::png_rgba(n, n, ag::app_icon(n));
  const newfile_result r = newfile_write(path, png.data(), png.size());
  if (r != NEWFILE_OK) {
    std::fprintf(stderr, "checkers-assets: cannot write %s: %s\n", path.c_str(), newfile_strerror(r).c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int assets_icons(const std::string& dir) {
  static const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
  for (int n : kSizes) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const std::string apps = dir + "/hicolor/" + size + "/apps";
    // mkdir makes one level at a time, so parents come first; the chain stops at the first
    // failure, which leaves errno describing it.
    if (!make_dir(dir) || !make_dir(dir + "/hicolor") || !make_dir(dir + "/hicolor/" + size) || !make_dir(apps)) {
      std::fprintf(stderr, "checkers-assets: cannot create %s: %s\n", apps.c_str(), std::strerror(errno));
      return 2;
    }
    if (const int status = write_icon(n, apps + "/checkers.png")) return status;
  }
  return 0;
}

int assets_icon(const std::string& size, const std::string& path) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(size.c_str(), &end, 10);
  // *end rejects trailing text such as "48px", and errno catches numbers too large for a long.
  if (size.empty() || *end || errno || n < 1 || n > 1024) {
    std::fprintf(stderr, "checkers-assets: icon size must be a number from 1 to 1024, not \"%s\"\n", size.c_str());
    return 2;
  }
  return write_icon(int(n), path);
}
