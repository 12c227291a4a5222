// F10: the back buffer written to the first free name of check0.bmp, check1.bmp, ...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "media/bmp.h"
#include "platform/dosfile.h"

int screenshotcounter = 0;

namespace {

// Writes the picture to a fresh temporary file in the working directory; its name goes to
// tmpname. Returns false (and leaves nothing behind) on any failure.
bool writetemporary(char* tmpname) {
  int fd = mkstemp(tmpname);
  if (fd < 0) return false;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(tmpname);
    return false;
  }
  bool ok = fwriteBMP24(f, bbuffer, 640, 480) == 0 && std::fflush(f) == 0 && fsync(fd) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) unlink(tmpname);
  return ok;
}

// Gives the finished file its name unless that name exists (errno EEXIST then). link() is
// tried first; file systems without hard links get a rename that refuses to replace.
bool publish(const char* tmpname, const char* fname) {
  if (link(tmpname, fname) == 0) return true;
  if (errno == EEXIST) return false;
  if (renameat2(AT_FDCWD, tmpname, AT_FDCWD, fname, RENAME_NOREPLACE) != 0) return false;
  // The temporary file now carries the final name; the caller's unlink finds nothing.
  return true;
}

}  // namespace

void screenshot() {
  if (!bbuffer) return;
  char tmpname[] = ".check-XXXXXX";
  if (!writetemporary(tmpname)) return;
  // Link the finished file under the first free name: link() never replaces an entry, so a
  // name taken meanwhile only moves us to the next number.
  while (screenshotcounter < INT_MAX) {
    char fname[50];
    std::snprintf(fname, sizeof fname, "check%d.bmp", screenshotcounter);
    std::string host;
    dosfile_error e = dos_resolve(fname, false, &host);
    if (e == DOSFILE_OK || e == DOSFILE_AMBIGUOUS) {  // taken, in some letter case
      screenshotcounter++;
      continue;
    }
    if (e != DOSFILE_NOTFOUND) break;
    if (publish(tmpname, fname)) {
      screenshotcounter++;
      break;
    }
    if (errno != EEXIST) break;
    screenshotcounter++;
  }
  unlink(tmpname);
}
