// The virtual PC's clock, uclock, the backend table and the idle points of the game thread.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/internal.h"
#include "platform/uclock.h"

namespace vpc {
namespace {

using steady = std::chrono::steady_clock;
const steady::time_point origin = steady::now();
std::atomic<int64_t> skew{0};      // ticks skipped ahead by jump_clock_to
std::atomic<int64_t> highest{0};   // the largest value handed out, so now() never decreases

int64_t host_ticks() {
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now() - origin).count();
  // Split so that the product cannot overflow in a long run.
  const int64_t s = ns / 1000000000, rem = ns % 1000000000;
  return s * kTicksPerSecond + rem * kTicksPerSecond / 1000000000;
}

const Backend* current_backend = nullptr;

std::atomic<bool> have_game_thread{false};
std::thread::id game_thread;
std::atomic<bool> stop_requested{false};
std::atomic<bool> game_parked{false};
std::mutex park_mutex;
std::condition_variable park_cv;

thread_local bool interrupt_context = false;

struct PollRun {
  detail::Poll kind = detail::Poll::other;
  int count = 0;
  steady::time_point last{};
};
thread_local PollRun run;

bool on_game_thread() {
  return have_game_thread.load(std::memory_order_acquire) &&
         std::this_thread::get_id() == game_thread;
}

[[noreturn]] void park() {
  {
    std::lock_guard<std::mutex> lock(park_mutex);
    game_parked = true;
  }
  park_cv.notify_all();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int64_t now() {
  int64_t t = host_ticks() + skew.load(std::memory_order_acquire);
  int64_t h = highest.load(std::memory_order_relaxed);
  while (t > h && !highest.compare_exchange_weak(h, t, std::memory_order_relaxed)) {
  }
  return t > h ? t : h;
}

void jump_clock_to(int64_t t) {
  const int64_t d = t - now();
  if (d > 0) skew.fetch_add(d, std::memory_order_acq_rel);
  detail::timer_wake();
}

void set_backend(const Backend* b) { current_backend = b; }
const Backend* backend() { return current_backend; }

void set_game_thread() {
  game_thread = std::this_thread::get_id();
  have_game_thread.store(true, std::memory_order_release);
}

bool stop_game_thread(int ms) {
  stop_requested = true;
  std::unique_lock<std::mutex> lock(park_mutex);
  return park_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return game_parked.load(); });
}

[[noreturn]] void terminate_process(int status) {
  if (!detail::in_interrupt()) stop_timer();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

void reset() {
  detail::reset_timer();
  detail::reset_memory();
  detail::reset_video();
  detail::reset_dac();
  detail::reset_mouse();
  detail::reset_keyboard();
  detail::reset_console();
  run = PollRun{};
}

namespace detail {

bool in_interrupt() { return interrupt_context; }
void set_in_interrupt(bool on) { interrupt_context = on; }

int note_poll(Poll kind) {
  if (interrupt_context) return 0;
  if (stop_requested.load(std::memory_order_relaxed) && on_game_thread()) park();
  const auto t = steady::now();
  // Calls of one kind a moment apart with nothing else between are a loop that only waits.
  if (kind == run.kind && kind != Poll::other && t - run.last < std::chrono::microseconds(200)) {
    ++run.count;
  } else {
    run.kind = kind;
    run.count = 1;
  }
  run.last = t;
  return run.count;
}

void sleep_until_clock(int64_t until) {
  for (;;) {
    const int64_t left = until - now();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::microseconds(left * 1000000 / kTicksPerSecond + 1));
  }
}

void idle(Idle why, int64_t until) {
  if (interrupt_context) return;
  if (current_backend && current_backend->idle) {
    current_backend->idle(why, until);
  } else if (until >= 0) {
    sleep_until_clock(until);
  } else if (why != Idle::mouse_poll && why != Idle::key_poll) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The poll after an idle point starts a new run only when the backend returned quickly.
  run.last = steady::now();
}

}  // namespace detail
}  // namespace vpc

uclock_t uclock() {
  using namespace vpc;
  // A loop that reads the clock again and again is waiting for a moment to pass.
  if (detail::note_poll(detail::Poll::clock) >= 8) detail::idle(Idle::clock_wait, -1);
  return now();
}
