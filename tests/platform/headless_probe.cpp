// A small stand-in game for the headless harness tests: mode 13h, one colour per button state.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/conio.h"
#include "platform/dosmem.h"
#include "platform/dostime.h"
#include "platform/dpmi.h"
#include "platform/headless/headless.h"
#include "platform/ports.h"
#include "platform/uclock.h"

namespace {

__dpmi_regs call(int vector, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  __dpmi_regs r{};
  r.x.ax = ax;
  r.x.cx = cx;
  r.x.dx = dx;
  __dpmi_int(vector, &r);
  return r;
}

int probe() {
  const uclock_t start = uclock();
  call(0x10, 0x0013);
  call(0x33, 0);
  call(0x33, 7, 0, 607);
  call(0x33, 8, 0, 447);
  // Colour 1 + buttons: red (none), green (left), white (right), blue (both); 5 yellow after
  // the key i. Keys are read only while the left button is up.
  outp(0x3C8, 1);
  const int dac[5][3] = {{63, 0, 0}, {0, 63, 0}, {63, 63, 63}, {0, 0, 63}, {63, 63, 0}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) outp(0x3C9, dac[i][c]);
  std::vector<unsigned char> frame(64000);
  bool yellow = false;
  for (;;) {
    const __dpmi_regs m = call(0x33, 3);
    std::memset(frame.data(), yellow ? 5 : 1 + (m.x.bx & 3), frame.size());
    frame[(m.x.dx * 200 / 480) * 320 + m.x.cx / 2] = 0;  // the pointer as a black dot
    while (inportb(0x3DA) & 8) {
    }
    while (!(inportb(0x3DA) & 8)) {
    }
    dosmemput(frame.data(), frame.size(), 0xA0000);
    // Like a drag, a held left button reads no keys.
    if (!(m.x.bx & 1) && kbhit()) {
      int k = getch();
      if (k == 0 && getch() == 68) std::printf("F10\n");
      if (k == 27) break;
      if (k == 'w') {
        // A pause of the start-up kind: two seconds of busy waiting on the clock.
        const uclock_t t = uclock();
        while (uclock() < t + 2386360) {
        }
        std::printf("waited\n");
      }
      if (k == 'g') std::printf("key %d\n", getch());
      if (k == 'i') yellow = !yellow;
      if (k == 't') std::printf("time %lld\n", static_cast<long long>(dos_time(nullptr)));
    }
  }
  std::printf("elapsed %.1f\n", double(uclock() - start) / UCLOCKS_PER_SEC);
  call(0x10, 0x0003);
  return 3;
}

}  // namespace

int main(int argc, char** argv) { return headless_run(argc, argv, nullptr, probe); }
