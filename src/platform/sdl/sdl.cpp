// The SDL2 window backend: scan-out at the display's rate, the mouse and keyboard, the terminal
// in text mode.
//
// The main thread owns the window and its event pump; the game runs on a second thread and
// reaches the window only through the virtual PC (video memory, the DAC, the mouse driver, the
// keyboard buffer). The scan-out reads video memory while the game may be writing it, as a
// monitor does: a frame caught in the middle shows part old, part new, never anything else.
#define SDL_MAIN_HANDLED
#include "platform/sdl/sdl.h"

#include <SDL2/SDL.h>
#include <poll.h>
#include <termios.h>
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
#include "platform/vpc.h"

namespace {

using vpc::Idle;
using clock_type = std::chrono::steady_clock;

Uint32 wake_event = 0;  // a user event: the game thread asks the main thread to look again
std::atomic<bool> mode_dirty{false};
// The game polls the mouse while the screen is still in text mode (no video mode could be set):
// it runs its screens all the same, so a (black) window is there to close and to take input.
std::atomic<bool> window_wanted{false};
std::atomic<bool> warp_pending{false};
std::atomic<int> warp_x{0}, warp_y{0};
std::atomic<bool> game_done{false};
std::atomic<bool> console_shown{false};
int game_result = 0;

void wake_main() {
  if (!wake_event) return;  // no display: the main thread polls instead
  SDL_Event e{};
  e.type = wake_event;
  SDL_PushEvent(&e);
}

// ---- Terminal (text mode) ------------------------------------------------------------------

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
    vpc::detail::note_other();  // a closed window stops the game here too
    if (vpc::keys_waiting()) return true;
    if (text_mode()) {
      if (isatty(STDIN_FILENO)) {
        poll_terminal(20);
        continue;
      }
      // Started without a terminal: the console's text goes into a message box, whose button
      // stands for the key the game waits for.
      if (!isatty(STDOUT_FILENO)) {
        vpc_message_box_if_no_terminal(vpc::console_text().c_str());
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

// Mouse polls come once per frame; more than the display can show are paced.
double poll_tokens = 4;
clock_type::time_point poll_refill = clock_type::now();
constexpr double kPollsPerSecond = 120, kPollBurst = 4;

void idle(Idle why, int64_t until) {
  switch (why) {
    case Idle::mouse_poll: {
      if (!window_wanted && text_mode()) {
        window_wanted = true;
        mode_changed();
      }
      const auto t = clock_type::now();
      poll_tokens = std::min(kPollBurst, poll_tokens + std::chrono::duration<double>(t - poll_refill).count() * kPollsPerSecond);
      poll_refill = t;
      if (poll_tokens < 1) {
        std::this_thread::sleep_for(std::chrono::duration<double>((1 - poll_tokens) / kPollsPerSecond));
        poll_tokens = 1;
        poll_refill = clock_type::now();
      }
      poll_tokens -= 1;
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
      if (until >= 0) {
        // Sleep to just before the edge and take the rest in short steps: a late wake-up would
        // miss the start of the retrace.
        const int64_t margin = vpc::kTicksPerSecond / 2000;
        const int64_t left = until - vpc::now();
        if (left > margin)
          std::this_thread::sleep_for(std::chrono::microseconds((left - margin) * 1000000 / vpc::kTicksPerSecond));
        while (vpc::now() < until) std::this_thread::yield();
      }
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

const vpc::Backend sdl_backend = {"sdl", idle, wait_key, mode_changed, pointer_moved, nullptr};

// ---- Window ----------------------------------------------------------------------------------

struct Settings {
  int scale = 0;  // 0: the largest that fits
  bool fullscreen = false;
  bool vsync = true;
};

Settings read_settings() {
  Settings s;
  if (const char* v = std::getenv("VPC_SCALE")) s.scale = std::clamp(std::atoi(v), 0, 16);
  if (const char* v = std::getenv("VPC_FULLSCREEN")) s.fullscreen = std::atoi(v) != 0;
  if (const char* v = std::getenv("VPC_VSYNC")) s.vsync = std::atoi(v) != 0;
  return s;
}

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool shown = false;
  vpc::Picture picture;
};

int fitting_scale() {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
  // Leave room for the window's frame.
  return std::max(1, std::min((r.w - 16) / 640, (r.h - 64) / 480));
}

bool open_window(Window& w, const Settings& s) {
  const int n = s.scale > 0 ? s.scale : fitting_scale();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w.window = SDL_CreateWindow("Checkers", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * n,
                              480 * n, flags);
  if (!w.window) return false;
  w.renderer = SDL_CreateRenderer(w.window, -1, s.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_RenderSetLogicalSize(w.renderer, 640, 480);  // letterboxed; events come in these units
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  if (!w.texture) return false;
  SDL_ShowCursor(SDL_DISABLE);
  w.shown = true;
  return true;
}

void draw(Window& w) {
  if (!w.shown) return;
  vpc::scan_out_display(w.picture);
  SDL_UpdateTexture(w.texture, nullptr, w.picture.rgb.data(), 640 * 3);
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
}

// The BIOS codes of the keys that are not plain characters: 0 for none.
struct NamedKey {
  SDL_Keycode key;
  int code;
  bool extended;
};
const NamedKey kNamedKeys[] = {
    {SDLK_ESCAPE, 27, false}, {SDLK_RETURN, 13, false}, {SDLK_KP_ENTER, 13, false},
    {SDLK_BACKSPACE, 8, false}, {SDLK_TAB, 9, false},
    {SDLK_F1, 59, true}, {SDLK_F2, 60, true}, {SDLK_F3, 61, true}, {SDLK_F4, 62, true},
    {SDLK_F5, 63, true}, {SDLK_F6, 64, true}, {SDLK_F7, 65, true}, {SDLK_F8, 66, true},
    {SDLK_F9, 67, true}, {SDLK_F10, 68, true}, {SDLK_F11, 133, true}, {SDLK_F12, 134, true},
    {SDLK_UP, 72, true}, {SDLK_DOWN, 80, true}, {SDLK_LEFT, 75, true}, {SDLK_RIGHT, 77, true},
    {SDLK_HOME, 71, true}, {SDLK_END, 79, true}, {SDLK_PAGEUP, 73, true},
    {SDLK_PAGEDOWN, 81, true}, {SDLK_INSERT, 82, true}, {SDLK_DELETE, 83, true}};

int button_bit(Uint8 b) {
  return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 4 : 0;
}

[[noreturn]] void close_now() {
  // Closing the window ends the program: the game stops at its next platform call (so no file
  // it writes is left half-written), then the process ends with status 0.
  vpc::stop_game_thread(500);
  SDL_Quit();
  vpc::terminate_process(0);
}

void handle(Window& w, const SDL_Event& e, Settings& s) {
  switch (e.type) {
    case SDL_QUIT:
      close_now();
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_now();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) vpc::mouse_set_buttons(0);
      break;
    case SDL_MOUSEMOTION:
      vpc::mouse_move_to(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      vpc::mouse_move_to(e.button.x, e.button.y);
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
        }
        break;
      }
      for (const NamedKey& sp : kNamedKeys) {
        if (sp.key != k) continue;
        if (sp.extended) vpc::key_push_extended(uint8_t(sp.code));
        else vpc::key_push(uint8_t(sp.code));
      }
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

void follow_mode(Window& w, const Settings& s) {
  if (!mode_dirty.exchange(false)) return;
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
  } else if (!graphics && w.shown) {
    SDL_HideWindow(w.window);
    w.shown = false;
  }
}

void follow_warp(Window& w) {
  if (!warp_pending.exchange(false) || !w.shown) return;
  if (!(SDL_GetWindowFlags(w.window) & SDL_WINDOW_INPUT_FOCUS)) return;
  int wx = 0, wy = 0;
  SDL_RenderLogicalToWindow(w.renderer, float(warp_x.load()) + 0.5f, float(warp_y.load()) + 0.5f, &wx, &wy);
  SDL_WarpMouseInWindow(w.window, wx, wy);
}

}  // namespace

void vpc_message_box_if_no_terminal(const char* text) {
  if (isatty(STDOUT_FILENO)) return;
  std::string t;
  for (const char* p = text; *p; ++p)
    if (*p != '\r') t += *p;
  const size_t first = t.find_first_not_of("\n ");
  t = first == std::string::npos ? std::string() : t.substr(first);
  if (t.empty()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Checkers", t.c_str(), nullptr);
}

int vpc_sdl_run(int (*game)()) {
  SDL_SetMainReady();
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
  if (have_display) wake_event = SDL_RegisterEvents(1);
  Settings settings = read_settings();
  vpc::set_backend(&sdl_backend);
  vpc::start_timer();
  std::thread game_thread([game] {
    vpc::set_game_thread();
    game_result = game();
    game_done = true;
    wake_main();
  });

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
    vpc::stop_timer();
    return game_result;
  }
  Window w;
  const auto frame = std::chrono::microseconds(16667);
  auto next = clock_type::now();
  while (!game_done) {
    SDL_Event e;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - clock_type::now()).count();
      if (!SDL_WaitEventTimeout(&e, int(std::max<int64_t>(left, 0)))) break;
      handle(w, e, settings);
      follow_mode(w, settings);
      follow_warp(w);
      if (game_done) break;
    }
    follow_mode(w, settings);
    follow_warp(w);
    draw(w);
    next = std::max(next + frame, clock_type::now());
  }
  game_thread.join();
  vpc::stop_timer();
  // A message the game left on the console (and did not wait on) is not lost without a terminal.
  if (!console_shown && text_mode()) vpc_message_box_if_no_terminal(vpc::console_text().c_str());
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.window) SDL_DestroyWindow(w.window);
  SDL_Quit();
  return game_result;
}
