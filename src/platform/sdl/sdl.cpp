// The SDL2 window backend: scan-out at the display's rate, the mouse and keyboard, the terminal
// in text mode.
//
// The main thread owns the window and its event pump; the game runs on a second thread and
// reaches the window only through the virtual PC (video memory, the DAC, the mouse driver, the
// keyboard buffer). The window never reads video memory itself: once per display refresh it
// asks for a frame, the thread that draws hands over what changed at its next moment between
// two frames (vpc::request_frame), and only then, and only the part that changed, is decoded,
// scaled and sent to the window's surface. A game that waits shows a still picture for free, and
// in between the main thread sleeps on the X connection (Sleeper).
#define SDL_MAIN_HANDLED
#include "platform/sdl/sdl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/internal.h"
#include "platform/sdl/keybox.h"
#include "platform/vpc.h"

namespace {

using vpc::Idle;
using clock_type = std::chrono::steady_clock;

// The display loop sleeps until the next refresh unless another thread wakes it: by the eventfd
// while it waits on the X connection (or on nothing, before there is a window), by an SDL user
// event while it waits in SDL (a window on another video driver).
int wake_fd = -1;
Uint32 wake_event = 0;
std::atomic<bool> waits_in_sdl{false};
std::atomic<bool> mode_dirty{false};
// The game polls the mouse while the screen is still in text mode (no video mode could be set):
// it runs its screens all the same, so a (black) window is there to close and to take input.
std::atomic<bool> window_wanted{false};
std::atomic<bool> warp_pending{false};
std::atomic<int> warp_x{0}, warp_y{0};
std::atomic<bool> game_done{false};
std::atomic<bool> console_shown{false};
std::atomic<bool> frame_fresh{false};  // a changed frame was handed over
const char* key_wait_note = nullptr;
int game_result = 0;

// Called after the flag that says what to look at is set: the display loop reads the flags after
// it drains the eventfd, and before each wait in SDL, so no wake-up is lost.
void wake_main() {
  if (wake_fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
  }
  if (wake_event && waits_in_sdl) {
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
  }
}

// ---- Terminal (text mode) ------------------------------------------------------------------

// The console's text as a box shows it: no carriage returns, no leading blank lines.
std::string box_text(const char* text) {
  std::string t;
  for (const char* p = text; *p; ++p)
    if (*p != '\r') t += *p;
  const size_t first = t.find_first_not_of("\n ");
  return first == std::string::npos ? std::string() : t.substr(first);
}

// Reads what is waiting on a terminal without line buffering; pushes it into the keyboard buffer.
void poll_terminal(int timeout_ms) {
  // Only the terminal's foreground job may change its modes (others would be stopped).
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) {
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  termios old{};
  if (tcgetattr(STDIN_FILENO, &old) != 0) return;
  termios raw = old;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
    unsigned char buf[16];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) vpc::key_push(buf[i] == '\n' ? 13 : buf[i]);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &old);
}

bool text_mode() { return vpc::video_state().kind == vpc::VideoKind::text; }

bool wait_key() {
  for (;;) {
    // A key wait is a poll: a closed window stops the game here, and the display gets a frame.
    vpc::detail::note_poll(vpc::detail::Poll::keyboard);
    if (vpc::keys_waiting()) return true;
    if (text_mode()) {
      if (isatty(STDIN_FILENO)) {
        poll_terminal(20);
        continue;
      }
      // Started without a terminal: the console's text goes into a message box, which any key
      // or its button answers for the key the game waits for.
      if (!isatty(STDOUT_FILENO)) {
        std::string text = vpc::console_text();
        if (key_wait_note) text += std::string("\n\n") + key_wait_note;
        const std::string shown = box_text(text.c_str());
        if (!shown.empty() && !vpc_key_box("Checkers", shown.c_str()))
          SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Checkers", shown.c_str(), nullptr);
        console_shown = true;
        vpc::key_push(13);
        return true;
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void mode_changed();

// ---- Idle points -----------------------------------------------------------------------------

void idle(Idle why, int64_t until) {
  switch (why) {
    case Idle::mouse_poll: {
      if (!window_wanted && text_mode()) {
        window_wanted = true;
        mode_changed();
      }
      vpc::hold_to_refresh();
      return;
    }
    case Idle::mouse_wait:
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      return;
    case Idle::key_poll:
      if (text_mode()) poll_terminal(0);
      return;
    case Idle::key_wait:
      if (text_mode()) poll_terminal(2);
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return;
    case Idle::retrace_wait:
      // Sleeps past the edge: a wake-up that comes late still reads the retrace (it lasts
      // 1.4 ms, and a read later than that is taken as made at the edge).
      if (until >= 0) vpc::detail::sleep_until_clock(until);
      return;
    case Idle::clock_wait:
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      return;
  }
}

void mode_changed() {
  mode_dirty = true;
  wake_main();
}

void pointer_moved(int x, int y) {
  warp_x = x;
  warp_y = y;
  warp_pending = true;
  wake_main();
}

void frame_ready() {
  frame_fresh = true;
  wake_main();
}

const vpc::Backend sdl_backend = {"sdl", idle, wait_key, mode_changed, pointer_moved, nullptr, frame_ready, nullptr};

// ---- Window ----------------------------------------------------------------------------------

struct Settings {
  int scale = 0;  // 0: the largest that fits
  bool fullscreen = false;
};

Settings read_settings() {
  Settings s;
  if (const char* v = std::getenv("VPC_SCALE")) s.scale = std::clamp(std::atoi(v), 0, 16);
  if (const char* v = std::getenv("VPC_FULLSCREEN")) s.fullscreen = std::atoi(v) != 0;
  return s;
}

struct View {
  SDL_Window* window = nullptr;
  bool shown = false;
  bool redraw = true;    // the whole window is drawn anew at the next present
  int width = 0, height = 0;  // the window's size as the window system has it
  SDL_Rect picture{0, 0, 640, 480};  // where the picture goes, 4:3, letterboxed
  vpc::Picture decoded;  // the latest frame handed over, decoded
  vpc::ChangeMap changes;  // what the last take changed in it
  vpc::Fit fit;
  std::vector<uint32_t> stage;  // for a window surface that is not 32-bit XRGB
};

int fitting_scale() {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
  // Leave room for the window's frame.
  return std::max(1, std::min((r.w - 16) / 640, (r.h - 64) / 480));
}

void place_picture(View& w, int surface_w, int surface_h);

int icon_size = 0;
const uint8_t* icon_rgba = nullptr;

void set_icon(SDL_Window* window) {
  if (!icon_rgba) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon_rgba), icon_size, icon_size,
                                                         32, icon_size * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;  // the window system's own icon then
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

bool open_window(View& w, const Settings& s) {
  const int n = s.scale > 0 ? s.scale : fitting_scale();
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window's own surface: only changed rectangles go to the window system, and no 3D
  // driver renders a whole frame for a few changed pixels.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  w.window = SDL_CreateWindow("Checkers", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * n,
                              480 * n, flags);
  if (!w.window) return false;
  set_icon(w.window);
  place_picture(w, 1 << 16, 1 << 16);  // pointer events may come before the first frame
  SDL_ShowCursor(SDL_DISABLE);
  w.shown = true;
  w.redraw = true;
  return true;
}

// The window's size as the window system has it. SDL takes a fullscreen request for done, but
// without a window manager the window keeps its size: the picture must follow the window.
void real_size(SDL_Window* window, int& width, int& height) {
  SDL_GetWindowSize(window, &width, &height);
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes a;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) {
      width = a.width;
      height = a.height;
    }
  }
#endif
}

void place_picture(View& w, int surface_w, int surface_h) {
  int ww = 0, wh = 0;
  real_size(w.window, ww, wh);
  ww = std::max(1, std::min(ww, surface_w));
  wh = std::max(1, std::min(wh, surface_h));
  SDL_Rect r;
  if (ww * 3 >= wh * 4) {
    r.h = wh;
    r.w = std::max(1, wh * 4 / 3);
  } else {
    r.w = ww;
    r.h = std::max(1, ww * 3 / 4);
  }
  r.x = (ww - r.w) / 2;
  r.y = (wh - r.h) / 2;
  w.width = ww;
  w.height = wh;
  w.picture = r;
}

// Takes what the last hand-over brought and shows the part of it that changed.
void present(View& w) {
  vpc::take_decoded(w.decoded, &w.changes);
  if (!w.shown || w.decoded.width == 0) return;
  SDL_Surface* surface = SDL_GetWindowSurface(w.window);
  if (!surface) return;
  // Only the blocks that changed are drawn, unless the whole window is.
  bool all = false;
  vpc::Rect from = w.changes.box;
  if (w.redraw || w.fit.source_width() != w.decoded.width || w.fit.source_height() != w.decoded.height) {
    place_picture(w, surface->w, surface->h);
    w.fit.set(w.decoded.width, w.decoded.height, w.picture.w, w.picture.h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    from = {0, 0, w.decoded.width, w.decoded.height};
    all = true;
  }
  if (from.empty()) return;
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  vpc::Rect t;
  if (direct) {
    uint32_t* at = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(w.picture.y) * surface->pitch) + w.picture.x;
    const size_t pitch = size_t(surface->pitch) / 4;
    t = all ? w.fit.draw(w.decoded, from, at, pitch) : w.fit.draw_marked(w.decoded, w.changes, at, pitch);
  } else {
    w.stage.resize(size_t(w.picture.w) * w.picture.h);
    t = w.fit.draw(w.decoded, from, w.stage.data(), size_t(w.picture.w));
    if (!t.empty()) {
      const int bpp = surface->format->BytesPerPixel;
      uint8_t* at = static_cast<uint8_t*>(surface->pixels) + size_t(w.picture.y + t.y0) * surface->pitch + size_t(w.picture.x + t.x0) * bpp;
      SDL_ConvertPixels(t.x1 - t.x0, t.y1 - t.y0, SDL_PIXELFORMAT_RGB888, &w.stage[size_t(t.y0) * w.picture.w + t.x0],
                        w.picture.w * 4, surface->format->format, at, surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (w.redraw) {
    const SDL_Rect all{0, 0, w.width, w.height};
    SDL_UpdateWindowSurfaceRects(w.window, &all, 1);
    w.redraw = false;
  } else if (!t.empty()) {
    const SDL_Rect r{w.picture.x + t.x0, w.picture.y + t.y0, t.x1 - t.x0, t.y1 - t.y0};
    SDL_UpdateWindowSurfaceRects(w.window, &r, 1);
  }
}

// A window position in back-buffer pixels (the driver clamps it to its ranges).
void to_screen(const View& w, int x, int y, int& sx, int& sy) {
  const SDL_Rect& p = w.picture;
  auto floordiv = [](int64_t a, int64_t b) { return int(a >= 0 ? a / b : -((-a + b - 1) / b)); };
  sx = floordiv(int64_t(x - p.x) * 640, p.w);
  sy = floordiv(int64_t(y - p.y) * 480, p.h);
}

int button_bit(Uint8 b) {
  return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 4 : 0;
}

[[noreturn]] void close_now(View& w) {
  // Closing the window ends the program: the window goes at once; the game stops at its next
  // platform call (so that a file it is writing is complete), but a game that computes and
  // makes no platform call is not waited for long; then the process ends with status 0.
  if (w.window) SDL_DestroyWindow(w.window);
  w.window = nullptr;
  vpc::stop_game_thread(100);
  vpc::terminate_process(0);
}

void handle(View& w, const SDL_Event& e, Settings& s) {
  int x = 0, y = 0;
  switch (e.type) {
    case SDL_QUIT:
      close_now(w);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_now(w);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) vpc::mouse_set_buttons(0);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
        w.redraw = true;
      break;
    case SDL_MOUSEMOTION:
      to_screen(w, e.motion.x, e.motion.y, x, y);
      vpc::mouse_move_to(x, y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      to_screen(w, e.button.x, e.button.y, x, y);
      vpc::mouse_move_to(x, y);
      const int bit = button_bit(e.button.button);
      const int b = vpc::mouse_state().buttons;
      vpc::mouse_set_buttons(e.type == SDL_MOUSEBUTTONDOWN ? (b | bit) : (b & ~bit));
      break;
    }
    case SDL_KEYDOWN: {
      const SDL_Keycode k = e.key.keysym.sym;
      if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
        if (!e.key.repeat && w.window) {
          s.fullscreen = !(SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
          SDL_SetWindowFullscreen(w.window, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          w.redraw = true;  // at whatever size the window system gave the window
        }
        break;
      }
      // The keys that are no character, by SDL's name for them; characters (Space too) come
      // as text input.
      const vpc::BiosKey* named = vpc::bios_key(SDL_GetKeyName(k));
      if (named && !named->printable()) vpc::key_push(*named);
      // Control with a letter gives the control codes 1 to 26.
      if ((e.key.keysym.mod & KMOD_CTRL) && k >= SDLK_a && k <= SDLK_z) vpc::key_push(uint8_t(k - SDLK_a + 1));
      break;
    }
    case SDL_TEXTINPUT:
      if (!(SDL_GetModState() & KMOD_CTRL))
        for (const char* p = e.text.text; *p; ++p)
          if (static_cast<unsigned char>(*p) < 128 && *p >= 32) vpc::key_push(uint8_t(*p));
      break;
    default:
      break;
  }
}

// True when it looked (and may have talked to the window system).
bool follow_mode(View& w, const Settings& s) {
  if (!mode_dirty.exchange(false)) return false;
  const bool graphics = !text_mode() || window_wanted;
  if (graphics && !w.window) {
    if (!open_window(w, s)) {
      std::fprintf(stderr, "checkers: cannot open the window: %s\n", SDL_GetError());
      vpc::stop_game_thread(500);
      vpc::terminate_process(1);
    }
    SDL_StartTextInput();
  } else if (graphics && !w.shown) {
    SDL_ShowWindow(w.window);
    w.shown = true;
    w.redraw = true;
  } else if (!graphics && w.shown) {
    SDL_HideWindow(w.window);
    w.shown = false;
  }
  return true;
}

// True when it moved the system pointer.
bool follow_warp(View& w) {
  if (!warp_pending.exchange(false) || !w.shown) return false;
  if (!(SDL_GetWindowFlags(w.window) & SDL_WINDOW_INPUT_FOCUS)) return false;
  const SDL_Rect& p = w.picture;
  const int wx = p.x + int((int64_t(warp_x.load()) * 2 + 1) * p.w / 1280);
  const int wy = p.y + int((int64_t(warp_y.load()) * 2 + 1) * p.h / 960);
  SDL_WarpMouseInWindow(w.window, wx, wy);
  return true;
}

// ---- Waiting for the next refresh ------------------------------------------------------------

const auto refresh = std::chrono::microseconds(16667);

// Where the display loop sleeps between refreshes. Under X it waits on the X connection itself and
// on the eventfd, and has SDL take the window's events only when the connection brought some: a
// look through SDL's event pump reads the connection a dozen times over, and a look at every
// refresh and after every frame handed over was most of what a still window cost.
class Sleeper {
 public:
  // The window is open: its events come through its X connection, or (another video driver)
  // only SDL can wait for them.
  void watch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
      display_ = info.info.x11.display;
      return;
    }
#endif
    (void)window;
    waits_in_sdl = true;
  }

  // This thread called SDL, which may have talked to the window system since the last wait.
  void used_window() { window_used_ = true; }

  // Sleeps until `until` unless the X connection brings something or another thread calls
  // wake_main() first. True when SDL is to take the window's events now.
  bool sleep_until(clock_type::time_point until) {
    const auto now = clock_type::now();
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {-1, POLLIN, 0}};
    timespec left{0, 0};
    if (until > now) {
#if defined(SDL_VIDEO_DRIVER_X11)
      if (display_) {
        // Events read off the connection with a reply SDL waited for would never make it
        // readable, and requests SDL left in Xlib's buffer would not go out: XPending sends
        // them and takes in what came. Only this thread reads the connection, so after a
        // wait with nothing else done it holds nothing unseen.
        if (window_used_ && XPending(display_) > 0) return true;
        fds[1].fd = ConnectionNumber(display_);
      }
#endif
      window_used_ = false;
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
      left = {time_t(ns / 1000000000), long(ns % 1000000000)};
    }
    const int ready = ppoll(fds, 2, &left, nullptr);
    // A signal (SDL's handler for SIGINT and SIGTERM has a quit waiting in its next pump).
    if (ready < 0) return true;
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] const ssize_t n = read(wake_fd, &count, sizeof count);
    }
    return fds[1].revents != 0 || clock_type::now() >= next_pump_;
  }

  // SDL took the window's events (`some`: there were). SDL finishes some of its input work only
  // in a later pump (an input method's text, a focus change it holds back after a mode change),
  // so for a while after input it pumps at every wake-up; a still window pumps at the first
  // refresh after a quarter of a second, for what SDL does on its own time (the screen saver, a
  // signal another thread took).
  void pumped(bool some) {
    const auto now = clock_type::now();
    if (some) lively_until_ = now + std::chrono::milliseconds(500);
    next_pump_ = now < lively_until_ ? now : now + std::chrono::milliseconds(250);
  }

 private:
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display_ = nullptr;
#endif
  bool window_used_ = true;
  clock_type::time_point next_pump_ = clock_type::now();
  clock_type::time_point lively_until_ = clock_type::now();
};

// What another thread asked the display loop to look at.
bool work_waiting() { return frame_fresh || mode_dirty || warp_pending || game_done; }


// Wayland is reachable only through $XDG_RUNTIME_DIR, an absolute WAYLAND_DISPLAY or an inherited
// WAYLAND_SOCKET. Without any of them SDL's Wayland driver cannot connect, and its library
// prints a line of its own on standard error before the game's message; so, unless the player
// chose the drivers, SDL is given every driver but that one.
void skip_unreachable_wayland() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (std::getenv("SDL_VIDEODRIVER") || (runtime && *runtime) || std::getenv("WAYLAND_SOCKET") ||
      (display && display[0] == '/'))
    return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || !std::strcmp(name, "wayland")) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
}  // namespace

void vpc_sdl_set_key_wait_note(const char* note) { key_wait_note = note; }

void vpc_message_box_if_no_terminal(const char* text) {
  if (isatty(STDOUT_FILENO)) return;
  const std::string t = box_text(text);
  if (t.empty()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Checkers", t.c_str(), nullptr);
}

void vpc_sdl_set_icon(int size, const uint8_t* rgba) {
  icon_size = size;
  icon_rgba = rgba;
}

int vpc_sdl_run(int (*game)()) {
  SDL_SetMainReady();
  skip_unreachable_wayland();
  // Without a display the game still runs in text mode (its configuration message needs no
  // window); it ends with the display's error once it sets a video mode.
  bool have_display = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string display_error = have_display ? "" : SDL_GetError();
  // SDL falls back on drivers that show nothing; only take them when asked for by name.
  const char* driver = have_display ? SDL_GetCurrentVideoDriver() : nullptr;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !std::strcmp(asked, driver))) {
    SDL_Quit();
    have_display = false;
    display_error = "no window system to show the window on";
  }
  if (have_display) {
    wake_event = SDL_RegisterEvents(1);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) waits_in_sdl = true;  // nothing else could wake the loop
  }
  Settings settings = read_settings();
  // The table is in place before the window's thread takes its first event.
  vpc::set_backend(&sdl_backend);
  // SIGINT and SIGTERM go to this thread, whose wait they end: the game's threads (made from the
  // game thread, with its mask) block them.
  sigset_t quit_signals, mask;
  sigemptyset(&quit_signals);
  sigaddset(&quit_signals, SIGINT);
  sigaddset(&quit_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit_signals, &mask);
  std::thread game_thread([game] {
    game_result = vpc::run_game(sdl_backend, game);
    game_done = true;
    wake_main();
  });
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);

  // The display loop, at most once per refresh of a 60 Hz display: 1. take the window's events;
  // 2. follow mode changes and pointer moves the game made; 3. scan out and present.
  if (!have_display) {
    while (!game_done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (mode_dirty.exchange(false) && (!text_mode() || window_wanted)) {
        std::fprintf(stderr, "checkers: no display: %s\n", display_error.c_str());
        vpc::stop_game_thread(500);
        vpc::terminate_process(1);
      }
    }
    game_thread.join();
    return game_result;
  }
  // The display loop: 1. take the window's events; 2. follow mode changes and pointer moves
  // the game made; 3. show a frame once it has been handed over; 4. once per refresh of a
  // 60 Hz display, ask for the next one. It sleeps in between (Sleeper).
  View w;
  Sleeper sleeper;
  auto next = clock_type::now();
  while (!game_done) {
    SDL_Event e;
    if (waits_in_sdl) {
      // Rounded up: a wait of 0 would only look and come back, so the last fraction of a
      // millisecond before each refresh would spin through the event queue. The flags are read
      // after waits_in_sdl was set and before the wait: a wake-up either shows here or comes as
      // an event.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - clock_type::now()).count();
      if (left > 0 && !work_waiting() ? SDL_WaitEventTimeout(&e, int(left)) : SDL_PollEvent(&e)) {
        handle(w, e, settings);
        while (SDL_PollEvent(&e)) handle(w, e, settings);
      }
    } else if (sleeper.sleep_until(next)) {
      bool some = false;
      while (SDL_PollEvent(&e)) {
        some = true;
        handle(w, e, settings);
      }
      sleeper.pumped(some);
      sleeper.used_window();
    }
    const bool had_window = w.window != nullptr;
    if (follow_mode(w, settings)) sleeper.used_window();
    if (!had_window && w.window) sleeper.watch(w.window);
    if (follow_warp(w)) sleeper.used_window();
    if (game_done) break;
    if (frame_fresh.exchange(false) || w.redraw) {
      present(w);
      sleeper.used_window();
    }
    const auto now = clock_type::now();
    if (now >= next) {
      if (!vpc::frame_requested()) vpc::request_frame();
      next = std::max(next + refresh, now);
    }
  }
  game_thread.join();
  // A message the game left on the console (and did not wait on) is not lost without a terminal.
  if (!console_shown && text_mode()) vpc_message_box_if_no_terminal(vpc::console_text().c_str());
  if (w.window) SDL_DestroyWindow(w.window);
  SDL_Quit();
  return game_result;
}
