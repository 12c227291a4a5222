// checkers-abt OUT.cpp: writes the source unit that defines the about picture ABT_BMP.
#include <cstdio>
#include <string>

#include "core/assets.h"
#include "platform/newfile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: checkers-abt OUT.cpp\n");
    return 2;
  }
  std::string src = ag::abt_source();
  newfile_result r = newfile_write(argv[1], src.data(), src.size());
  if (r != NEWFILE_OK) {
    std::fprintf(stderr, "checkers-abt: cannot write %s: %s\n", argv[1], newfile_strerror(r).c_str());
    return 2;
  }
  return 0;
}
