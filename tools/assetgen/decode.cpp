// checkers-assets decode / decode8: reads a picture as the game does and writes it as 24-bit BMP.
#include "decode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/bmp.h"
#include "platform/newfile.h"

namespace {

int usage(const char* cmd) {
  std::fprintf(stderr, "checkers-assets: %s takes IN OUT\n", cmd);
  return 2;
}

// Written whole and put in place in one step, so that a failed write leaves neither a
// partial file nor a damaged older OUT.
int writeout(const char* out, const _BGR* pixels, int w, int h) {
  std::string dir, name;
  newfile_split(out, &dir, &name);
  newfile nf;
  if (!newfile_open(&nf, dir)) {
    std::fprintf(stderr, "checkers-assets: cannot create %s: %s\n", out, std::strerror(errno));
    return 2;
  }
  newfile_result r = fwriteBMP24(nf.f, pixels, w, h) == 0 ? newfile_replace(&nf, name) : NEWFILE_IO;
  std::string why = newfile_strerror(r);
  newfile_close(&nf);
  if (r != NEWFILE_OK) {
    std::fprintf(stderr, "checkers-assets: cannot write %s: %s\n", out, why.c_str());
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
