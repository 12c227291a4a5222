// The mouse driver of the virtual PC: interrupt 33h functions 0 to 4, 7 and 8.
//
// The game reads the buttons by polling (function 3, once a frame), so a press and release that
// both fall between two polls (a touchpad tap) would never be seen. The driver therefore keeps
// the button changes that no poll has reported yet: each poll reports the next of them, with
// the pointer where it happened, until it has caught up with the buttons as they are.
//
// Only changes the game could have seen are kept. While the game waits without polling (a
// timed pause, an animation that presents frame after frame, a wait for a key) a real driver's
// next poll gives the buttons as they are then; so a change after which the game has waited
// for more than two frames of the mode in force is dropped. Two frames, because a frame loop
// waits for at most one retrace between two polls and the release of a tap is reported one poll
// after its press. Waiting time, not clock time: a frame that a busy host stretches is still
// one frame, and a tap in it is still between two polls. Setting the position (function 4)
// and a reset (function 0) drop what is pending too.
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/internal.h"

namespace vpc {
namespace {

std::mutex mouse_mutex;
MouseState mouse;

// A button change not yet reported by a poll: the buttons before and after it, the pointer at
// it, and how long the game had waited (detail::waited_ticks) when it was made.
struct Change {
  int before, buttons, x, y;
  int64_t waited;
};
std::deque<Change> unreported;
int reported_buttons = 0;  // the buttons the last poll reported
// More changes than this between two polls are a stuck device, not a hand: the oldest go.
constexpr size_t kMaxUnreported = 32;

// The buttons as they are, as if so all along: nothing pending.
void drop_pending_locked() {
  unreported.clear();
  reported_buttons = mouse.buttons;
}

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
  drop_pending_locked();
}

// Function 3's answer: the oldest change a poll has not reported (changes back to what was
// last reported are passed over), else the state as it is. Changes the game has waited too
// long since go first.
void poll_locked(int& buttons, int& x, int& y) {
  const int64_t stale = 2 * kTicksPerSecond / refresh_rate();
  const int64_t waited = detail::waited_ticks();
  while (!unreported.empty() && waited - unreported.front().waited > stale) unreported.pop_front();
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
  const int before = mouse.buttons;
  mouse.buttons = buttons;
  // A second button pressed before a poll has reported the first press is one press of both:
  // a hand never presses two buttons in the same instant, and the game must read 3, not a
  // click of the first button.
  if (!unreported.empty()) {
    Change& last = unreported.back();
    const bool press = (last.buttons & last.before) == last.before;
    if (press && (buttons & before) == before) {
      last.buttons = buttons;
      return;
    }
  }
  if (unreported.size() >= kMaxUnreported) unreported.pop_front();
  unreported.push_back({before, buttons, mouse.x, mouse.y, detail::waited_ticks()});
}

void mouse_reset_buttons(int buttons) {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  mouse.buttons = buttons & 7;
  drop_pending_locked();
}

namespace detail {

void reset_mouse() {
  std::lock_guard<std::mutex> lock(mouse_mutex);
  mouse = MouseState{};
  drop_pending_locked();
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
        // The pointer is put somewhere else: a change made where it was no longer applies.
        mouse.x = cx;
        mouse.y = dx;
        clamp_position();
        drop_pending_locked();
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
