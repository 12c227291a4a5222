// The mouse module: driver calls through interrupt 33h, the polled state, the drawn cursor.
#include "input/mouse.h"

#include <cstring>

__dpmi_regs __mouse_reg;
unsigned short mousex, mousey, mouseb;

_BGR mousecur[32][32];
unsigned char mousemas[32][32];
_BGR mousecurW[32][32];
unsigned char mousemasW[32][32];

namespace {
void call(unsigned short ax, unsigned short cx = 0, unsigned short dx = 0) {
  std::memset(&__mouse_reg, 0, sizeof __mouse_reg);
  __mouse_reg.x.ax = ax;
  __mouse_reg.x.cx = cx;
  __mouse_reg.x.dx = dx;
  __dpmi_int(0x33, &__mouse_reg);
}

// Blends a 32 x 32 cursor into bbuffer at (mousex, mousey). The driver's ranges keep it inside;
// pixels outside the buffer are skipped all the same rather than written past its end.
void drawcursor(const _BGR (&cur)[32][32], const unsigned char (&mas)[32][32]) {
  if (!bbuffer) return;
  for (int i = 0; i < 32; i++) {
    const int y = mousey + i;
    if (y >= 480) break;
    for (int j = 0; j < 32; j++) {
      const int x = mousex + j;
      if (x >= 640) break;
      const int m = mas[j][i];
      if (m == 255) continue;
      _BGR& p = bbuffer[y * 640 + x];
      const _BGR& c = cur[j][i];
      p.b = (unsigned char)((p.b * m + c.b * (255 - m)) / 256);
      p.g = (unsigned char)((p.g * m + c.g * (255 - m)) / 256);
      p.r = (unsigned char)((p.r * m + c.r * (255 - m)) / 256);
    }
  }
}
}  // namespace

int initmouse() {
  call(0);
  return __mouse_reg.x.ax;
}
void showmouseptr() { call(1); }
void hidemouseptr() { call(2); }

void getmousestat(unsigned short* x, unsigned short* y, unsigned short* b) {
  call(3);
  *b = __mouse_reg.x.bx;
  *x = __mouse_reg.x.cx;
  *y = __mouse_reg.x.dx;
}
int getbutton() {
  call(3);
  return __mouse_reg.x.bx;
}
int getmousex() {
  call(3);
  return __mouse_reg.x.cx;
}
int getmousey() {
  call(3);
  return __mouse_reg.x.dx;
}

void setmousepos(int x, int y) { call(4, (unsigned short)x, (unsigned short)y); }
void mousehspace(int x1, int x2) { call(7, (unsigned short)x1, (unsigned short)x2); }
void mousevspace(int y1, int y2) { call(8, (unsigned short)y1, (unsigned short)y2); }
void mousespace(int x1, int y1, int x2, int y2) {
  mousehspace(x1, x2);
  mousevspace(y1, y2);
}

void showmouse() {
  getmousestat(&mousex, &mousey, &mouseb);
  drawcursor(mousecur, mousemas);
}
void showmouseW() {
  getmousestat(&mousex, &mousey, &mouseb);
  drawcursor(mousecurW, mousemasW);
}

void releasewait() {
  while (mouseb == 1) getmousestat(&mousex, &mousey, &mouseb);
}
