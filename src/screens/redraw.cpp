// The redraw that keeps the screen and the menu alive on the timer tick while the computer
// searches for its move.
#include "screens/redraw.h"

#include <cstring>

#include "input/mouse.h"
#include "platform/go32.h"
#include "screens/menu.h"
#include "screens/sprites.h"
#include "video/gengcpp.h"

std::atomic<unsigned char> sig_wait{0};
std::atomic<uint32_t> TICKcounter{0};

namespace {
_go32_dpmi_seginfo OldISR;
_go32_dpmi_seginfo NewISR;
}  // namespace

void TickHandler() {
  // 1. Count the tick; every second one draws, so the search keeps at least half the time.
  const uint32_t t = TICKcounter;
  TICKcounter = t + 1;
  if ((t & 1) == 0) return;
  // 2. A whole frame from the current position, with the busy cursor and no retrace wait. The
  //    menu only animates: its buttons do nothing while sig_wait is set.
  std::memset(bbuffer, 0, 640 * 480 * sizeof(_BGR));
  showboard();
  checkmenu();
  showmouseW();
  showbuffer(0);
}

void preparecompumove() {
  _go32_dpmi_lock_code(reinterpret_cast<const void*>(&TickHandler), 4096);
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &OldISR);
  NewISR.pm_offset = reinterpret_cast<uintptr_t>(&TickHandler);
  NewISR.pm_selector = _my_cs();
  // Set before the chain so that no tick can see the menu live while the search runs.
  sig_wait = 1;
  _go32_dpmi_chain_protected_mode_interrupt_vector(8, &NewISR);
}

void endcompumove() {
  // Returns only after a redraw in progress has finished; nothing draws from the tick after it.
  _go32_dpmi_set_protected_mode_interrupt_vector(8, &OldISR);
  sig_wait = 0;
}
