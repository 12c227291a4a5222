// The browser backend: the game on a worker thread, the scan-out on the page's canvas, the
// player's files kept in the browser's storage.
//
// The page (page/page.js) owns the canvas, the input events and the storage; it calls the
// web_* functions below on its main thread. The game thread reaches the page only through the
// virtual PC (video memory, the DAC, the mouse driver, the keyboard buffer) and through the few
// messages below (console text, a finished write, the end of the game). As on a monitor, the
// scan-out reads video memory while the game may be writing it.
#include "platform/web/web.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/vpc.h"

namespace {

// The run directory: the page puts the packaged assets and the stored player's files here
// before the game starts, and stores every file the game renames into place here.
constexpr const char* kRunDir = "/run";

void console_text(const char* text, size_t length) {
  const std::string t(text, length);
  MAIN_THREAD_EM_ASM({ Module.vpcConsole(UTF8ToString($0)); }, t.c_str());
}

const vpc::Backend web_backend = {"web", nullptr, nullptr, nullptr, nullptr, console_text};

// Main thread only: the last decoded scan-out and its RGBA form for the canvas.
vpc::Picture picture;
std::vector<uint8_t> rgba(640 * 480 * 4, 255);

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
void persist(const char* path) {
  const std::string abs = absolute(path);
  const std::string dir = std::string(kRunDir) + "/";
  if (abs.compare(0, dir.size(), dir) != 0 || abs.find('/', dir.size()) != std::string::npos) return;
  std::atomic<int> state{0};
  MAIN_THREAD_ASYNC_EM_ASM({ Module.vpcPersist(UTF8ToString($0), $1); }, abs.c_str(), &state);
  while (state.load() == 0) emscripten_futex_wait(&state, 0, 100);
}

}  // namespace

// Every file of the player is written to a temporary name and renamed into place; the rename is
// where a browser write becomes a stored one. The build links rename through this wrapper.
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to) {
  const int r = __real_rename(from, to);
  if (r == 0) {
    const int saved = errno;
    persist(to);
    errno = saved;
  }
  return r;
}

// Linux's renameat2 (declared in compat.h): RENAME_NOREPLACE as a check and a
// rename (only the game thread writes the run directory).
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

// Decodes the scan-out as the window shows it (640 x 480, mode 13h stretched) into RGBA and
// returns where it lies in memory.
EMSCRIPTEN_KEEPALIVE uint8_t* web_frame() {
  vpc::scan_out_display(picture);
  const uint8_t* s = picture.rgb.data();
  uint8_t* d = rgba.data();
  for (size_t i = 0, n = size_t(picture.width) * picture.height; i < n; ++i, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
  return rgba.data();
}

// 0 text mode, 1 a VBE mode, 2 mode 13h: the page shows the console's text in text mode.
EMSCRIPTEN_KEEPALIVE int web_video_kind() {
  switch (vpc::video_state().kind) {
    case vpc::VideoKind::text: return 0;
    case vpc::VideoKind::vbe: return 1;
    case vpc::VideoKind::vga13: return 2;
  }
  return 0;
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
  vpc::set_backend(&web_backend);
  vpc::set_game_thread();
  vpc::start_timer();
  const int result = game();
  vpc::stop_timer();
  std::fflush(stdout);
  MAIN_THREAD_EM_ASM({ Module.vpcEnded($0); }, result);
  return result;
}
