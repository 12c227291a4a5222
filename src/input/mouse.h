// Input: the mouse driver calls, the polled mouse state and the drawn cursor.
#pragma once
#include "media/bgr.h"
#include "platform/dpmi.h"

// The register block every mouse call passes through.
extern __dpmi_regs __mouse_reg;

// Mouse state as of the last poll, in back-buffer pixels; bit 0 left, 1 right, 2 middle.
extern unsigned short mousex, mousey, mouseb;

// Cursor images, indexed [column][row]; masks are weights, 255 transparent. The hot spot is
// the top-left pixel.
extern _BGR mousecur[32][32];
extern unsigned char mousemas[32][32];
extern _BGR mousecurW[32][32];   // busy cursor, drawn while the computer thinks
extern unsigned char mousemasW[32][32];

// Driver reset; 65535 when a driver is present, 0 when not.
int initmouse();
void showmouseptr();
void hidemouseptr();
void getmousestat(unsigned short* x, unsigned short* y, unsigned short* b);
int getbutton();
int getmousex();
int getmousey();
void setmousepos(int x, int y);
// Horizontal range x1..x2, then vertical range y1..y2.
void mousespace(int x1, int y1, int x2, int y2);
void mousehspace(int x1, int x2);
void mousevspace(int y1, int y2);

// Polls the mouse, then blends the normal (showmouse) or busy (showmouseW) cursor into bbuffer
// at the new position. No clipping: the ranges keep the cursor inside the buffer.
void showmouse();
void showmouseW();

// Polls the mouse until the left button is up (as of the last poll it is down): the screens
// call it after a click that acts at once (save, load) and around their modal screens, so the
// press that started something does not act again on the next frame.
void releasewait();
