// The browser backend: the game on a worker thread, the scan-out on the page's canvas, the
// player's files kept in the browser's storage.
//
// The page (page/page.js) owns the input events and the storage; it calls the web_* functions
// below on its main thread. The game thread reaches the page only through the virtual PC (video
// memory, the DAC, the mouse driver, the keyboard buffer) and through the few messages below
// (console text, a finished write, the end of the game). Nobody reads video memory but the game's
// threads: a frame is asked for once per display refresh and the game hands over what changed
// (vpc::request_frame), as the window does. The asking and the decoding are done by a thread of
// the backend's own, which puts each frame that differs in the page's display form (`Shown`)
// and wakes the page's presenter (page/present.js, a worker that owns the canvas) for it. A
// still screen costs the browser nothing, and a changing one never wakes the page's main thread.
#include "platform/web/web.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wasm_simd128.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal.h"
#include "platform/vpc.h"

namespace {

// The run directory: the page puts the packaged assets and the stored player's files here
// before the game starts, and stores every file the game puts in place here.
constexpr const char* kRunDir = "/run";

void console_text(const char* text, size_t length) {
  const std::string t(text, length);
  MAIN_THREAD_EM_ASM({ Module.vpcConsole(UTF8ToString($0)); }, t.c_str());
}

std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[512];
  if (!getcwd(cwd, sizeof cwd)) return path;
  std::string p = cwd;
  if (p.back() != '/') p += '/';
  while (path[0] == '.' && path[1] == '/') path += 2;
  return p + path;
}

// Blocks the game thread until the page has stored `path` (a file directly in the run
// directory), so that a save or a screenshot is kept once the game goes on. A failed store
// leaves the stored copy as it was; the page says so.
void file_placed(const char* path) {
  const std::string abs = absolute(path);
  const std::string dir = std::string(kRunDir) + "/";
  if (abs.compare(0, dir.size(), dir) != 0 || abs.find('/', dir.size()) != std::string::npos) return;
  std::atomic<int> state{0};
  MAIN_THREAD_ASYNC_EM_ASM({ Module.vpcPersist(UTF8ToString($0), $1); }, abs.c_str(), &state);
  while (state.load() == 0) emscripten_futex_wait(&state, 0, 100);
}

// The display's refresh: a frame is asked for 60 times a second, as the window does, from a
// thread that only waits between. A suspended machine asks for nothing (its threads stand still);
// web_suspend wakes the thread again.
std::mutex refresh_mutex;
std::condition_variable refresh_cv;

// A handed-over frame differs from the one before: the refresh thread is woken to decode it
// (with any that follow before it does).
std::atomic<bool> frame_fresh{false};
void frame_ready() {
  if (frame_fresh.exchange(true)) return;
  { std::lock_guard<std::mutex> lock(refresh_mutex); }
  refresh_cv.notify_all();
}

// The refresh thread's frames in their display form (RGBA, 640 x 480), for the presenter, which
// reads them from the shared memory: `ready` is 1 while a decoded frame waits for it (it sets
// 0, and wakes any waiter, once it has drawn it); nothing is decoded over a frame not yet drawn.
// The page finds the block through web_shown().
struct Shown {
  std::atomic<int32_t> ready{0};
  int32_t y0 = 0, y1 = 0;            // the rows of `rgba` the frame changed, [y0, y1)
  std::atomic<int32_t> presented{0};  // frames the presenter has drawn
  const uint8_t* rgba = nullptr;
  const int16_t* spans = nullptr;    // per row: the columns [lo, hi) it changed (lo = hi: none)
  std::atomic<int32_t> kind{-1};     // the video kind the last frame came in (web_video_kind)
};
static_assert(sizeof(void*) == 4 && offsetof(Shown, presented) == 12 && offsetof(Shown, kind) == 24,
              "the presenter reads the block as these 32-bit words");
Shown shown;

bool decode_next();
void follow_kind();

[[noreturn]] void refresh_loop() {
  using clock = std::chrono::steady_clock;
  constexpr auto period = std::chrono::microseconds(1000000 / 60);
  const vpc::detail::NoCancel still;
  auto next = clock::now();
  std::unique_lock<std::mutex> lock(refresh_mutex);
  for (;;) {
    if (vpc::suspended()) {
      refresh_cv.wait(lock, [] { return !vpc::suspended(); });
      next = clock::now();
    }
    auto t = clock::now();
    if (t >= next) {
      if (!vpc::frame_requested()) vpc::request_frame();
      next += period;
      if (next < t) next = t + period;  // woken late: the next refresh is one period on
    }
    // The game thread may hand over (and call frame_ready) meanwhile: it never waits for this.
    lock.unlock();
    follow_kind();
    decode_next();
    lock.lock();
    // A suspension wakes the wait at once, so the thread stands still with the machine; a fresh
    // frame the presenter can take is decoded at once.
    refresh_cv.wait_until(lock, next, [] {
      return vpc::suspended() || (frame_fresh.load() && shown.ready.load(std::memory_order_acquire) == 0);
    });
  }
}

// getch found no key: the game waits here at the start-up pauses and on the console's message.
// The wait is a poll, so the page gets its frames (the picture the game waits under), and a
// hidden page holds the game here as at any other poll.
bool wait_key() {
  for (;;) {
    vpc::detail::note_poll(vpc::detail::Poll::keyboard);
    if (vpc::keys_waiting()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The game's frame loops are held to the display's rate, as in the window: the about screen,
// which presents without a retrace wait, would otherwise render as fast as the worker can.
void idle(vpc::Idle why, int64_t until) {
  if (why == vpc::Idle::mouse_poll) vpc::hold_to_refresh();
  else vpc::idle_default(why, until);
}

const vpc::Backend web_backend = {"web", idle, wait_key, nullptr, nullptr, console_text, frame_ready, file_placed};

// The refresh thread's: the frames handed over, decoded (with the blocks the last take changed),
// and their display form in RGBA.
vpc::Picture decoded;
vpc::ChangeMap changes;
vpc::Fit fit;
std::vector<uint32_t> fitted(640 * 480);
std::vector<uint8_t> rgba(640 * 480 * 4, 0);  // as the page's canvas starts: nothing drawn

// Per row of the page's picture, the columns [lo, hi) the last changed frame changed (lo = hi
// where it changed nothing).
int16_t row_spans[480][2];

// The part t of the 640 x 480 words `fitted` (0x00RRGGBB) into `out` (RGBA, 640 x 480); with
// `spans`, the columns of each row that changed go there.
void to_rgba(const vpc::Rect& t, const uint32_t* fitted, uint8_t* out, int16_t (*spans)[2]) {
  // Four pixels a step: 0x00RRGGBB (bytes B, G, R, 0) to the bytes R, G, B, 255, compared with
  // what was there.
  const v128_t order = wasm_i8x16_const(2, 1, 0, 16, 6, 5, 4, 16, 10, 9, 8, 16, 14, 13, 12, 16);
  const v128_t opaque = wasm_i32x4_splat(int32_t(0xFF000000u));
  for (int y = t.y0; y < t.y1; ++y) {
    int lo = t.x1, hi = t.x0;
    int x = t.x0;
    for (; x + 4 <= t.x1; x += 4) {
      const v128_t px = wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(&fitted[size_t(y) * 640 + x]), order), opaque);
      uint8_t* d = out + (size_t(y) * 640 + x) * 4;
      const unsigned differ = ~wasm_i32x4_bitmask(wasm_i32x4_eq(px, wasm_v128_load(d))) & 15u;
      if (differ) {
        if (lo > x) lo = x + __builtin_ctz(differ);
        hi = x + 32 - __builtin_clz(differ);
      }
      wasm_v128_store(d, px);
    }
    for (; x < t.x1; ++x) {
      // 0x00RRGGBB to the bytes R, G, B, 255 (the build's words are little-endian).
      const uint32_t v = fitted[size_t(y) * 640 + x];
      const uint32_t px = (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16 | 0xFF000000u;
      uint8_t* d = out + (size_t(y) * 640 + x) * 4;
      uint32_t was;
      std::memcpy(&was, d, 4);
      if (was != px) {
        if (lo > x) lo = x;
        hi = x + 1;
      }
      std::memcpy(d, &px, 4);
    }
    if (spans) {
      spans[y][0] = int16_t(lo < hi ? lo : 0);
      spans[y][1] = int16_t(lo < hi ? hi : 0);
    }
  }
}

// The part r of `src` as a 4:3 screen of 640 x 480 shows it (the window's fit: 640 x 480 as it
// is, mode 13h sharp-bilinear, through `fit` and the 640 x 480 words `fitted`), into `out`
// (RGBA, 640 x 480). Returns the part of `out` that was drawn.
vpc::Rect display(vpc::Fit& fit, uint32_t* fitted, const vpc::Picture& src, const vpc::Rect& r, uint8_t* out) {
  if (fit.source_width() != src.width || fit.source_height() != src.height) fit.set(src.width, src.height, 640, 480);
  const vpc::Rect t = fit.draw(src, r, fitted, 640);
  to_rgba(t, fitted, out, nullptr);
  return t;
}

// The same for the blocks `changes` marks, as the window draws them: only those are decoded and
// fitted (the rest of `fitted` still shows the picture they belong to), and the part of `out`
// around them is compared, so that `spans` says which columns really changed.
vpc::Rect display_marked(vpc::Fit& fit, uint32_t* fitted, const vpc::Picture& src, const vpc::ChangeMap& changes,
                         uint8_t* out, int16_t (*spans)[2]) {
  vpc::Rect t;
  if (fit.source_width() != src.width || fit.source_height() != src.height) {
    fit.set(src.width, src.height, 640, 480);
    t = fit.draw(src, {0, 0, src.width, src.height}, fitted, 640);
  } else {
    t = fit.draw_marked(src, changes, fitted, 640);
  }
  to_rgba(t, fitted, out, spans);
  return t;
}

// 0 text mode, 1 a VBE mode, 2 mode 13h.
int video_kind() {
  switch (vpc::video_state().kind) {
    case vpc::VideoKind::text: return 0;
    case vpc::VideoKind::vbe: return 1;
    case vpc::VideoKind::vga13: return 2;
  }
  return 0;
}

// The page shows the console's text in text mode only: it is told when the kind changes.
void follow_kind() {
  const int k = video_kind();
  if (shown.kind.exchange(k) != k) MAIN_THREAD_ASYNC_EM_ASM({ Module.vpcKind(); });
}

// Takes the frames handed over since the last call, once the presenter has drawn the last one,
// and wakes it when the picture changed. True when a frame went to the presenter.
bool decode_next() {
  if (shown.ready.load(std::memory_order_acquire) != 0 || !frame_fresh.exchange(false)) return false;
  // Only the blocks that changed are decoded, straight from the frame handed over.
  const vpc::Rect r = vpc::take_decoded(decoded, &changes);
  if (r.empty()) return false;
  const vpc::Rect t = display_marked(fit, fitted.data(), decoded, changes, rgba.data(), row_spans);
  if (t.empty()) return false;
  shown.y0 = t.y0;
  shown.y1 = t.y1;
  shown.ready.store(1, std::memory_order_release);
  __builtin_wasm_memory_atomic_notify(reinterpret_cast<int*>(&shown.ready), 1);
  return true;
}

}  // namespace

// Linux's renameat2 (declared in compat.h): RENAME_NOREPLACE as a check and a rename (only the
// game thread writes the run directory). The browser's file system has no hard links, so a
// file that must not replace another takes its name this way.
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) {
  if (olddirfd != AT_FDCWD || newdirfd != AT_FDCWD || (flags & ~1u)) {
    errno = EINVAL;
    return -1;
  }
  if ((flags & 1u) && access(newpath, F_OK) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(oldpath, newpath);
}

extern "C" {

// The page's input, on its main thread: a pointer position in back-buffer pixels with the
// buttons held (bit 0 left, 1 right, 2 middle), and keys for the BIOS keyboard buffer.
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int buttons) {
  vpc::mouse_move_to(x, y);
  vpc::mouse_set_buttons(buttons & 7);
}

EMSCRIPTEN_KEEPALIVE void web_key(int code, int extended) {
  if (extended) vpc::key_push_extended(uint8_t(code));
  else vpc::key_push(uint8_t(code));
}

// A key by the browser's name for it (KeyboardEvent.key: "Escape", "ArrowUp", "F10", ...): 1 when
// it is one of the named keys that are no character, and it went into the keyboard buffer.
EMSCRIPTEN_KEEPALIVE int web_key_named(const char* name) {
  const vpc::BiosKey* k = vpc::bios_key(name);
  if (!k || k->printable()) return 0;
  vpc::key_push(*k);
  return 1;
}

// The block through which the presenter takes the refresh thread's frames (Shown): 32-bit words
// ready, y0, y1, presented, the address of the RGBA picture, of the row spans, and the kind.
EMSCRIPTEN_KEEPALIVE void* web_shown() {
  shown.rgba = rgba.data();
  shown.spans = &row_spans[0][0];
  return &shown;
}

// The display form of any picture (w x h RGB at `rgb`) into `out` (640 x 480 RGBA): what the
// page shows for a scan-out of that size, for comparing it with another scan-out.
EMSCRIPTEN_KEEPALIVE void web_display(const uint8_t* rgb, int w, int h, uint8_t* out) {
  vpc::Picture p;
  p.width = w;
  p.height = h;
  p.px.resize(size_t(w) * h);
  for (size_t i = 0; i < p.px.size(); ++i)
    p.px[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  vpc::Fit f;
  std::vector<uint32_t> words(640 * 480);
  display(f, words.data(), p, {0, 0, w, h}, out);
}

// 0 text mode, 1 a VBE mode, 2 mode 13h: the page shows the console's text in text mode.
EMSCRIPTEN_KEEPALIVE int web_video_kind() { return video_kind(); }

// The page is hidden (1) or shown again (0): the machine stands still while nobody sees it.
EMSCRIPTEN_KEEPALIVE void web_suspend(int on) {
  vpc::suspend(on != 0);
  { std::lock_guard<std::mutex> lock(refresh_mutex); }
  refresh_cv.notify_all();
}

// The machine's state for tests and measurement: 0 suspended, 1 the game thread held there,
// 2 timer ticks run, 3 the BIOS tick count, 4 the clock, 5 the keys the game has not read yet.
EMSCRIPTEN_KEEPALIVE double web_machine(int what) {
  switch (what) {
    case 0: return vpc::suspended();
    case 1: return vpc::game_held();
    case 2: return double(vpc::timer_counts().ticks);
    case 3: {
      uint32_t n;
      std::memcpy(&n, vpc::conventional_memory() + vpc::kBiosTickCount, 4);
      return n;
    }
    case 4: return double(vpc::now());
    case 5: return double(vpc::keys_waiting());
  }
  return -1;
}

}  // extern "C"

int vpc_web_run(int (*game)()) {
  if (chdir(kRunDir) != 0) {
    std::fprintf(stderr, "checkers: no run directory %s\n", kRunDir);
    return 1;
  }
  // The browser's C library starts with a umask of 0777, which would leave every written file
  // unreadable; take a desktop's usual one.
  umask(022);
  std::thread(refresh_loop).detach();
  const int result = vpc::run_game(web_backend, game);
  MAIN_THREAD_EM_ASM({ Module.vpcEnded($0); }, result);
  return result;
}
