// A PNG writer for the desktop icon: 8-bit RGBA, compressed through zlib.
#pragma once
#include <cstdint>
#include <vector>

namespace ag {

// rgba: w x h pixels of red, green, blue, alpha, rows from the top. The PNG file's bytes.
std::vector<uint8_t> png_rgba(int w, int h, const std::vector<uint8_t>& rgba);

}  // namespace ag
