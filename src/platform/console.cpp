// The console of the virtual PC: text mode on the host's terminal, the BIOS keyboard buffer and
// the BIOS codes of the named keys.
#include <strings.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "platform/conio.h"
#include "platform/dpmi.h"
#include "platform/internal.h"

namespace vpc {
namespace {

// The BIOS buffer holds 15 keys; an extended key is one entry (code 0 and its scan code).
constexpr size_t kKeyBufferSize = 15;
struct Key {
  uint8_t code, scan;
};
std::mutex key_mutex;
std::condition_variable key_cv;
std::deque<Key> keys;
int pending_scan = -1;  // the second half of an extended key already announced by a 0

std::mutex console_mutex;
std::string console;

void push(Key k) {
  {
    std::lock_guard<std::mutex> lock(key_mutex);
    if (keys.size() < kKeyBufferSize) keys.push_back(k);
  }
  key_cv.notify_all();
}

bool take(int& code) {
  std::lock_guard<std::mutex> lock(key_mutex);
  if (pending_scan >= 0) {
    code = pending_scan;
    pending_scan = -1;
    return true;
  }
  if (keys.empty()) return false;
  const Key k = keys.front();
  keys.pop_front();
  if (k.code == 0) pending_scan = k.scan;
  code = k.code;
  return true;
}

// Every name a key goes by: the harness's first, then the window system's and the browser's.
struct KeyNames {
  BiosKey key;
  const char* also[2];
};
const KeyNames kNamedKeys[] = {
    {{"esc", 27, false}, {"escape"}},
    {{"enter", 13, false}, {"return", "keypad enter"}},
    {{"space", 32, false}, {}},
    {{"tab", 9, false}, {}},
    {{"backspace", 8, false}, {}},
    {{"f1", 59, true}, {}},
    {{"f2", 60, true}, {}},
    {{"f3", 61, true}, {}},
    {{"f4", 62, true}, {}},
    {{"f5", 63, true}, {}},
    {{"f6", 64, true}, {}},
    {{"f7", 65, true}, {}},
    {{"f8", 66, true}, {}},
    {{"f9", 67, true}, {}},
    {{"f10", 68, true}, {}},
    {{"f11", 133, true}, {}},
    {{"f12", 134, true}, {}},
    {{"up", 72, true}, {"arrowup"}},
    {{"down", 80, true}, {"arrowdown"}},
    {{"left", 75, true}, {"arrowleft"}},
    {{"right", 77, true}, {"arrowright"}},
    {{"home", 71, true}, {}},
    {{"end", 79, true}, {}},
    {{"pageup", 73, true}, {}},
    {{"pagedown", 81, true}, {}},
    {{"insert", 82, true}, {}},
    {{"delete", 83, true}, {}},
};

}  // namespace

void key_push(uint8_t code) { push({code, 0}); }
void key_push_extended(uint8_t scan) { push({0, scan}); }
void key_push(const BiosKey& key) {
  if (key.extended) key_push_extended(key.code);
  else key_push(key.code);
}

const BiosKey* bios_key(const char* name) {
  if (!name) return nullptr;
  for (const KeyNames& k : kNamedKeys) {
    if (strcasecmp(name, k.key.name) == 0) return &k.key;
    for (const char* other : k.also)
      if (other && strcasecmp(name, other) == 0) return &k.key;
  }
  return nullptr;
}

bool wait_for_key() {
  std::unique_lock<std::mutex> lock(key_mutex);
  key_cv.wait(lock, [] { return !keys.empty() || pending_scan >= 0; });
  return true;
}

size_t keys_waiting() {
  std::lock_guard<std::mutex> lock(key_mutex);
  return keys.size() + (pending_scan >= 0 ? 1 : 0);
}

void keys_clear() {
  std::lock_guard<std::mutex> lock(key_mutex);
  keys.clear();
  pending_scan = -1;
}

void key_notify() { key_cv.notify_all(); }

std::string console_text() {
  std::lock_guard<std::mutex> lock(console_mutex);
  return console;
}

namespace detail {

void reset_keyboard() { keys_clear(); }

void reset_console() {
  std::lock_guard<std::mutex> lock(console_mutex);
  console.clear();
}

}  // namespace detail
}  // namespace vpc

int kbhit() {
  using namespace vpc;
  const int run = detail::note_poll(detail::Poll::keyboard);
  if (run) detail::idle(run >= 8 ? Idle::key_wait : Idle::key_poll, -1);
  return keys_waiting() ? 1 : 0;
}

int getch() {
  using namespace vpc;
  detail::note_other();
  // A wait for a key is time the game spends not polling the mouse.
  const int64_t from = now();
  int code = 0;
  while (!take(code)) {
    const Backend* b = backend();
    if (b && b->wait_key) {
      // No key can ever come: the answer is Enter, which no screen treats as a command.
      if (!b->wait_key() && !take(code)) {
        code = 13;
        break;
      }
      continue;
    }
    wait_for_key();
  }
  detail::count_wait(Idle::key_wait, from, -1);
  return code;
}

void textmode(int mode) {
  // The console is text mode: the BIOS mode set, and a fresh page on the terminal.
  __dpmi_regs r{};
  r.x.ax = uint16_t(mode & 0xFF);
  __dpmi_int(0x10, &r);
  vpc::detail::reset_console();
}

void clrscr() {
  vpc::detail::note_other();
  vpc::detail::reset_console();
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\033[H\033[2J", stdout);
    std::fflush(stdout);
  }
}

int cprintf(const char* format, ...) {
  vpc::detail::note_other();
  char small[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) return n;
  std::string text;
  if (size_t(n) < sizeof small) {
    text.assign(small, size_t(n));
  } else {
    text.resize(size_t(n) + 1);
    va_start(ap, format);
    std::vsnprintf(&text[0], text.size(), format, ap);
    va_end(ap);
    text.resize(size_t(n));
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  {
    std::lock_guard<std::mutex> lock(vpc::console_mutex);
    vpc::console += text;
  }
  const vpc::Backend* b = vpc::backend();
  if (b && b->console_text) b->console_text(text.data(), text.size());
  return n;
}
