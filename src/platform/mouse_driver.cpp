// The mouse driver of the virtual PC: interrupt 33h functions 0 to 4, 7 and 8.
//
// The game reads the buttons by polling (function 3, once a frame), so a press and release that
// both fall between two polls (a touchpad tap) would never be seen. The driver therefore keeps
// the button changes that no poll has reported yet: each poll reports the next of them, with
// the pointer where it happened, until it has caught up with the buttons as they are.
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/internal.h"

namespace vpc {
namespace {

std::mutex mouse_mutex;
MouseState mouse;

// A button change not yet reported by a poll: the buttons after it and the pointer at it.
struct Change {
  int buttons, x, y;
};
std::deque<Change> unreported;
int reported_buttons = 0;  // the buttons the last poll reported
// More changes than this between two polls are a stuck device, not a hand: the oldest go.
constexpr size_t kMaxUnreported = 32;

void clamp_position() {
  mouse.x = std::clamp(mouse.x, mouse.xmin, mouse.xmax);
  mouse.y = std::clamp(mouse.y, mouse.ymin, mouse.ymax);
}

// The driver's power-on or reset state: the pointer hidden in the middle of the screen, the
// ranges the whole screen.
void reset_locked() {
  const int buttons = mouse.buttons;
  mouse = MouseState{};
  mouse.buttons = buttons;  // buttons held down stay down
  unreported.clear();
  reported_buttons = buttons;
}

// Function 3's answer: the oldest change a poll has not reported (changes back to what was
// last reported are passed over), else the state as it is.
void poll_locked(int& buttons, int& x, int& y) {
  while (!unreported.empty()) {
    const Change c = unreported.front();
    unreported.pop_front();
    if (c.buttons == reported_buttons) continue;
    reported_buttons = c.buttons;
    buttons = c.buttons;
    x = std::clamp(c.x, mouse.xmin, mouse.xmax);
    y = std::clamp(c.y, mouse.ymin, mouse.ymax);
    return;
  }
  reported_buttons = mouse.buttons;
  buttons = mouse.buttons;
  x = mouse.x;
  y = mouse.y;
}

}  // namespace

MouseState mouse_state() {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  return mouse;
}

void mouse_move_to(int x, int y) {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  mouse.x = x;
  mouse.y = y;
  clamp_position();
}

void mouse_set_buttons(int buttons) {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  buttons &= 7;
  if (buttons == mouse.buttons) return;
  mouse.buttons = buttons;
  if (unreported.size() >= kMaxUnreported) unreported.pop_front();
  unreported.push_back({buttons, mouse.x, mouse.y});
}

void mouse_reset_buttons(int buttons) {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  mouse.buttons = buttons & 7;
  unreported.clear();
  reported_buttons = mouse.buttons;
}

namespace detail {

void reset_mouse() {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  mouse = MouseState{};
  unreported.clear();
  reported_buttons = 0;
}

void mouse_driver(__dpmi_regs* r) {
  const uint16_t function = r->x.ax;
  if (function == 3) {
    // The state poll is where the game reads its input: an idle point for the backend; many
    // polls in a row are a wait for a button to change.
    const int run = note_poll(Poll::mouse);
    if (run) idle(run >= 3 ? Idle::mouse_wait : Idle::mouse_poll, -1);
  } else {
    note_other();
  }
  bool moved = false;
  int mx = 0, my = 0;
  {
    std::lock_guard<std::mutex> lock(mouse_mutex);
    // Ranges and positions are signed 16-bit values.
    const int cx = int16_t(r->x.cx), dx = int16_t(r->x.dx);
    switch (function) {
      case 0:
        reset_locked();
        r->x.ax = 0xFFFF;
        r->x.bx = 3;
        break;
      case 1:
        if (mouse.visible < 0) ++mouse.visible;
        break;
      case 2:
        --mouse.visible;
        break;
      case 3: {
        int b = 0, x = 0, y = 0;
        poll_locked(b, x, y);
        r->x.bx = uint16_t(b);
        r->x.cx = uint16_t(x);
        r->x.dx = uint16_t(y);
        break;
      }
      case 4:
        mouse.x = cx;
        mouse.y = dx;
        clamp_position();
        moved = true;
        mx = mouse.x;
        my = mouse.y;
        break;
      case 7:
        // A minimum above the maximum is taken the other way round.
        mouse.xmin = std::min(cx, dx);
        mouse.xmax = std::max(cx, dx);
        clamp_position();
        break;
      case 8:
        mouse.ymin = std::min(cx, dx);
        mouse.ymax = std::max(cx, dx);
        clamp_position();
        break;
      default:
        break;  // not provided: registers unchanged
    }
  }
  if (moved) {
    const Backend* b = backend();
    if (b && b->pointer_moved) b->pointer_moved(mx, my);
  }
}

}  // namespace detail
}  // namespace vpc
