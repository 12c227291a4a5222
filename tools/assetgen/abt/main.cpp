// checkers-abt OUT.cpp: writes the source unit that defines the about picture ABT_BMP.
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <string>

#include "core/assets.h"

// The text goes to a side file first and is renamed onto the target only after a full write and
// close, so a failed write leaves an existing OUT.cpp as it was.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: checkers-abt OUT.cpp\n");
    return 2;
  }
  std::string src = ag::abt_source();
  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "checkers-abt: cannot create %s: %s\n", tmp.c_str(), std::strerror(errno));
    return 2;
  }
  bool ok = std::fwrite(src.data(), 1, src.size(), f) == src.size();
  // Closing comes first in the expression so that it happens even after a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "checkers-abt: cannot write %s\n", argv[1]);
    std::remove(tmp.c_str());
    return 2;
  }
  return 0;
}
