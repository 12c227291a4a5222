// A stand-in game for the window test: shows four coloured quadrants in the mode it is told,
// reports the mouse, or computes without end, as lines on standard input ask.
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/conio.h"
#include "platform/dosmem.h"
#include "platform/dpmi.h"
#include "platform/nearptr.h"
#include "platform/ports.h"
#include "platform/sdl/sdl.h"

namespace {

__dpmi_regs call(int vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  __dpmi_regs r{};
  r.x.ax = ax;
  r.x.bx = bx;
  r.x.cx = cx;
  r.x.dx = dx;
  __dpmi_int(vector, &r);
  return r;
}

const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// The pixel bytes of quadrant colour q in a mode of `bpp` bits (8: palette index q + 1).
std::vector<uint8_t> pixel(int bpp, int q) {
  const uint8_t* c = kColours[q];
  if (bpp == 32) return {c[2], c[1], c[0], 0};
  if (bpp == 24) return {c[2], c[1], c[0]};
  if (bpp == 16) {
    const unsigned v = (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3);
    return {uint8_t(v), uint8_t(v >> 8)};
  }
  return {uint8_t(q + 1)};
}

void show(int mode, bool linear) {
  int w = 640, h = 480, bpp;
  if (mode == 0x13) {
    call(0x10, 0x0013);
    w = 320;
    h = 200;
    bpp = 8;
  } else {
    call(0x10, 0x4F02, uint16_t(mode | (linear ? 0x4000 : 0)));
    bpp = mode == 0x129 ? 32 : mode == 0x112 ? 24 : mode == 0x111 ? 16 : 8;
  }
  if (bpp == 8) {
    outp(0x3C8, 1);
    for (const auto& c : kColours)
      for (int i = 0; i < 3; ++i) outp(0x3C9, c[i] >> 2);
  }
  const int bytes = (bpp + 7) / 8;
  std::vector<uint8_t> frame(size_t(w) * h * bytes);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::vector<uint8_t> p = pixel(bpp, (y >= h / 2) * 2 + (x >= w / 2));
      std::memcpy(&frame[(size_t(y) * w + x) * bytes], p.data(), p.size());
    }
  if (linear) {
    __djgpp_nearptr_enable();
    __dpmi_meminfo m{0, 64 * 65536, 0xE0000000u};
    __dpmi_physical_address_mapping(&m);
    std::memcpy(reinterpret_cast<void*>(uintptr_t(m.address) - __djgpp_base_address), frame.data(), frame.size());
    __dpmi_free_physical_address_mapping(&m);
  } else if (mode == 0x13) {
    dosmemput(frame.data(), frame.size(), 0xA0000);
  } else {
    for (size_t at = 0, bank = 0; at < frame.size(); at += 65536, ++bank) {
      call(0x10, 0x4F05, 0, 0, uint16_t(bank));
      dosmemput(&frame[at], std::min<size_t>(65536, frame.size() - at), 0xA0000);
    }
  }
}

// The next line of standard input. While none is there the demo polls like a game waiting for
// its player, which is when the window is handed its frames.
bool next_line(char* line, int n) {
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) return std::fgets(line, n, stdin) != nullptr;
    kbhit();
  }
}

int demo() {
  setvbuf(stdin, nullptr, _IONBF, 0);  // lines one at a time, so that poll() sees each
  call(0x33, 0);
  call(0x33, 7, 0, 0, 607);
  call(0x33, 8, 0, 0, 447);
  char line[128];
  while (next_line(line, sizeof line)) {
    int mode = 0, lin = 0;
    if (std::sscanf(line, "show %x %d", &mode, &lin) == 2) {
      show(mode, lin != 0);
      std::printf("shown\n");
    } else if (std::strncmp(line, "mouse", 5) == 0) {
      const __dpmi_regs r = call(0x33, 3);
      std::printf("mouse %d %d %d\n", r.x.cx, r.x.dx, r.x.bx);
    } else if (std::sscanf(line, "warp %d %d", &mode, &lin) == 2) {
      call(0x33, 4, 0, uint16_t(mode), uint16_t(lin));
      std::printf("warped\n");
    } else if (std::strncmp(line, "keys", 4) == 0) {
      std::string codes = "keys";
      while (kbhit()) codes += " " + std::to_string(getch());
      std::printf("%s\n", codes.c_str());
    } else if (std::strncmp(line, "busy", 4) == 0) {
      std::printf("busy\n");
      std::fflush(stdout);
      volatile unsigned long x = 0;
      for (;;) x = x + 1;  // a search that makes no platform call
    } else if (std::strncmp(line, "end", 3) == 0) {
      call(0x10, 0x0003);
      return 7;
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main() { return vpc_sdl_run(demo); }
