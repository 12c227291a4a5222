// checkers-assets decode / decode8: reads a picture as the game does and writes it as 24-bit BMP.
#include "decode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "media/bmp.h"

namespace {

int usage(const char* cmd) {
  std::fprintf(stderr, "usage: checkers-assets %s IN OUT\n", cmd);
  return 2;
}

// Writes the picture next to `out` and renames it into place, so that a failed write leaves
// neither a partial file nor a damaged older OUT.
int writeout(const char* out, const _BGR* pixels, int w, int h) {
  std::string tmp = std::string(out) + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!f) {
    int err = errno;
    if (fd >= 0) {
      close(fd);
      unlink(tmp.c_str());
    }
    std::fprintf(stderr, "checkers-assets: cannot create %s: %s\n", out, std::strerror(err));
    return 2;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = fwriteBMP24(f, pixels, w, h) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), out) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    std::fprintf(stderr, "checkers-assets: cannot write %s: %s\n", out, std::strerror(err));
    return 2;
  }
  return 0;
}

int decode(int argc, char** argv, bool indexed) {
  const char* cmd = argc > 0 ? argv[0] : (indexed ? "decode8" : "decode");
  if (argc != 3) return usage(cmd);
  const char* in = argv[1];
  FILE* f = std::fopen(in, "rb");
  if (!f) {
    std::fprintf(stderr, "checkers-assets: cannot open %s: %s\n", in, std::strerror(errno));
    return 2;
  }
  int w = 0, h = 0;
  _BGR* pixels = nullptr;
  if (indexed) {
    unsigned char* map = freadBMP8(f, &w, &h);
    if (map) {
      size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      pixels = static_cast<_BGR*>(std::malloc(n * sizeof(_BGR)));
      for (size_t i = 0; pixels && i < n; i++) pixels[i] = _BGR{map[i], map[i], map[i]};
      std::free(map);
    }
  } else {
    pixels = freadBMP(f, &w, &h);
  }
  std::fclose(f);
  if (!pixels) {
    std::fprintf(stderr, "checkers-assets: %s: not a picture the game can read\n", in);
    return 2;
  }
  int rc = writeout(argv[2], pixels, w, h);
  std::free(pixels);
  return rc;
}

}  // namespace

int assets_decode(int argc, char** argv) { return decode(argc, argv, false); }
int assets_decode8(int argc, char** argv) { return decode(argc, argv, true); }
