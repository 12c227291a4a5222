// checkers-assets icons DIR: the program's icon as DIR/hicolor/NxN/apps/checkers.png in the
// usual sizes of the desktop's icon theme.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "core/art.h"
#include "core/pngwrite.h"
#include "platform/newfile.h"

namespace {
bool make_dir(const std::string& d) { return mkdir(d.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

int assets_icons(const std::string& dir) {
  static const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
  for (int n : kSizes) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const std::string apps = dir + "/hicolor/" + size + "/apps";
    if (!make_dir(dir) || !make_dir(dir + "/hicolor") || !make_dir(dir + "/hicolor/" + size) || !make_dir(apps)) {
      std::fprintf(stderr, "checkers-assets: cannot create %s: %s\n", apps.c_str(), std::strerror(errno));
      return 2;
    }
    const std::string path = apps + "/checkers.png";
    const std::vector<uint8_t> png = ag::png_rgba(n, n, ag::app_icon(n));
    const newfile_result r = newfile_write(path, png.data(), png.size());
    if (r != NEWFILE_OK) {
      std::fprintf(stderr, "checkers-assets: cannot write %s: %s\n", path.c_str(), newfile_strerror(r).c_str());
      return 2;
    }
  }
  return 0;
}
