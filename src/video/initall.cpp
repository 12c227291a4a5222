// The whole-system video steps: initall at start-up, closeall at exit.
#include <cstdlib>

#include "input/mouse.h"
#include "platform/conio.h"
#include "video/config.h"
#include "video/gengcpp.h"

namespace {
template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}
template <class T>
T* zeroed(size_t count) {
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}
}  // namespace

void initall() {
  // 1. The video mode.
  if (outmode >= 1 && outmode <= 5) {
    static const int depth[6] = {0, 32, 24, 16, 8, 8};
    VESAinit();
    const int m = find_vesa_mode(640, 480, depth[outmode], modetype);
    const int failed = set_vesa_mode(m, modetype);
    if (m == 0 || failed)
      cprintf("checkers: no 640 x 480 video mode at %d bits per pixel%s; the screen stays blank\r\n",
              depth[outmode], modetype ? " with a linear frame buffer" : "");
  } else if (outmode == 6) {
    set13h();
  }
  // 2. Start in step with the display.
  waitretrace();
  // 3. The mouse, in back-buffer pixels; the 32 x 32 cursor stays inside the buffer.
  initmouse();
  mousespace(0, 0, 607, 447);
  setmousepos(240, 240);
  // 4. The buffers.
  forgetpresented();
  switch (outmode) {
    case 1: vbuffer32 = zeroed<_BGRA>(640 * 480); break;
    case 3: vbuffer16 = zeroed<unsigned short>(640 * 480); break;
    case 4:
      vbuffer8 = zeroed<unsigned char>(640 * 480);
      bbuffer2 = zeroed<_BGR>(640 * 480);
      break;
    case 5: vbuffer8 = zeroed<unsigned char>(640 * 480); break;
    case 6: vbuffer8 = zeroed<unsigned char>(320 * 200); break;
  }
  bbuffer = zeroed<_BGR>(640 * 480);
}

void closeall() {
  // 1. The conversion buffers and the nearest-colour table.
  forgetpresented();
  switch (outmode) {
    case 1: release(vbuffer32); break;
    case 3: release(vbuffer16); break;
    case 4:
      release(nearesttab);
      release(vbuffer8);
      release(bbuffer2);
      break;
    case 5:
    case 6:
      release(nearesttab);
      release(vbuffer8);
      break;
  }
  // 2. The back buffer.
  release(bbuffer);
  // 3. Text mode.
  VESAclose();
}
