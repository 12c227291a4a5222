// checkers-icon OUT.cpp SIZE: writes the source unit that defines the window's icon, the art of
// the installed icon (checkers-assets icons) at SIZE x SIZE, RGBA bytes, rows from the top.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/art.h"
#include "platform/newfile.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[2]) : 0;
  if (argc != 3 || size < 16 || size > 256) {
    std::fprintf(stderr, "usage: checkers-icon OUT.cpp SIZE (16 to 256)\n");
    return 2;
  }
  const std::vector<uint8_t> rgba = ag::app_icon(size);
  std::string src =
      "// The window's icon, drawn by checkers-icon from the installed icon's art.\n"
      "#include <cstdint>\n"
      "extern const int checkers_icon_size;\n"
      "extern const uint8_t checkers_icon_rgba[];\n"
      "const int checkers_icon_size = " + std::to_string(size) + ";\n"
      "const uint8_t checkers_icon_rgba[] = {";
  for (size_t i = 0; i < rgba.size(); i++) {
    src += i % 24 == 0 ? "\n  " : " ";
    src += std::to_string(rgba[i]) + ",";
  }
  src += "\n};\n";
  newfile_result r = newfile_write(argv[1], src.data(), src.size());
  if (r != NEWFILE_OK) {
    std::fprintf(stderr, "checkers-icon: cannot write %s: %s\n", argv[1], newfile_strerror(r).c_str());
    return 2;
  }
  return 0;
}
