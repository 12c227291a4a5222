// The console of the virtual PC: text mode on the host's terminal, and the BIOS keyboard buffer.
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

}  // namespace

void key_push(uint8_t code) { push({code, 0}); }
void key_push_extended(uint8_t scan) { push({0, scan}); }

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
    std::unique_lock<std::mutex> lock(key_mutex);
    key_cv.wait(lock, [] { return !keys.empty() || pending_scan >= 0; });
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
