// Save.csg (the 64 bytes of board) and the game state a load resets.
#include "rules/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dosfile.h"
#include "rules/board.h"

char flg_ani = 0;
int16_t g_signal, g_s_dura;

// Without a pointer device there is no button to wait for.
static void nowait() {}
void (*settings_releasewait)() = nowait;

static_assert(sizeof board == 64, "Save.csg holds board as it lies in memory");

namespace {

bool writeall(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Writes the 64 bytes next to `target` and renames them over it, so that a failure at any
// point leaves the previous save as it was.
void replaceatomically(const std::string& target, const unsigned char* data, size_t n) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string tmp = dir + "/.Save.csg-XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0) return;
  struct stat st;
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  bool ok = writeall(fd, data, n) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), target.c_str()) != 0) {
    unlink(tmp.c_str());
    return;
  }
  // Make the new directory entry itself durable.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace

void savegame() {
  std::string host;
  if (dos_resolve("Save.csg", true, &host) == DOSFILE_OK)
    replaceatomically(host, &board[0][0], sizeof board);
  settings_releasewait();
}

void loadgame() {
  FILE* f = dos_fopen("Save.csg", "rb");
  if (f) {
    unsigned char data[sizeof board];
    size_t got = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    if (got == sizeof data) {  // a short file is not a saved game
      std::memcpy(board, data, sizeof data);
      flg_ani = 0;
      g_s_dura = 0;
    }
  }
  settings_releasewait();
}
