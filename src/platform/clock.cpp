// The virtual PC's clock: uclock, the time of day, the real and the virtual clock and how far an
// idle point moves them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/internal.h"
#include "platform/dostime.h"
#include "platform/uclock.h"

namespace vpc {
namespace {

using steady = std::chrono::steady_clock;
const steady::time_point origin = steady::now();
std::atomic<int64_t> skew{0};      // ticks skipped ahead by jump_clock_to
std::atomic<int64_t> highest{0};   // the largest value handed out, so now() never decreases
std::atomic<bool> virtual_kind{false};
std::atomic<int64_t> virtual_ticks{0};  // the clock on the virtual clock
std::atomic<int64_t> virtual_day_start{kDefaultTimeOfDay};
// While suspended the real clock gives the largest value handed out; resumption takes the time
// that passed out of `skew`, so the clock goes on from there.
std::atomic<bool> is_suspended{false};
std::mutex suspend_mutex;  // one change of suspension at a time

int64_t host_ticks() {
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now() - origin).count();
  // Split so that the product cannot overflow in a long run.
  const int64_t s = ns / 1000000000, rem = ns % 1000000000;
  return s * kTicksPerSecond + rem * kTicksPerSecond / 1000000000;
}

}  // namespace

int64_t now() {
  if (virtual_kind.load(std::memory_order_acquire)) return virtual_ticks.load(std::memory_order_acquire);
  // Every value handed out before the suspension took effect is in `highest` by now or is
  // about to be; none after it is larger, so the clock never goes back.
  if (is_suspended.load(std::memory_order_acquire)) return highest.load(std::memory_order_acquire);
  int64_t t = host_ticks() + skew.load(std::memory_order_acquire);
  int64_t h = highest.load(std::memory_order_relaxed);
  while (t > h && !highest.compare_exchange_weak(h, t, std::memory_order_relaxed)) {
  }
  return t > h ? t : h;
}

void jump_clock_to(int64_t t) {
  if (virtual_kind.load(std::memory_order_acquire)) {
    int64_t v = virtual_ticks.load(std::memory_order_relaxed);
    while (t > v && !virtual_ticks.compare_exchange_weak(v, t, std::memory_order_acq_rel)) {
    }
  } else {
    const int64_t d = t - now();
    if (d > 0) skew.fetch_add(d, std::memory_order_acq_rel);
  }
  detail::timer_wake();
}

void advance_clock_to(int64_t target) {
  // On the virtual clock a step that reaches no tick concerns nobody but the caller: the timer
  // thread sleeps until a tick is due. (The search takes such steps by the million.)
  if (virtual_kind.load(std::memory_order_acquire) && target < detail::next_tick_unlocked()) {
    int64_t v = virtual_ticks.load(std::memory_order_relaxed);
    while (target > v && !virtual_ticks.compare_exchange_weak(v, target, std::memory_order_acq_rel)) {
    }
    return;
  }
  while (now() < target) {
    int64_t step = target;
    // A tick already due has not run yet (the mask holds it, or the timer thread is behind):
    // it cannot be a stop on the way.
    const int64_t tick = timer_running() ? next_tick_time() : target;
    if (tick > now()) step = std::min(step, tick);
    jump_clock_to(step);
    wait_ticks_until(step);
  }
}

void suspend(bool on) {
  {
    std::lock_guard<std::mutex> lock(suspend_mutex);
    if (on == is_suspended.load(std::memory_order_acquire)) return;
    if (on) {
      is_suspended.store(true, std::memory_order_release);
    } else {
      // The host time that passed while suspended leaves the clock; the flag falls only then,
      // so a reader sees either the stopped value or the new skew.
      const int64_t stood = highest.load(std::memory_order_acquire);
      skew.fetch_add(stood - (host_ticks() + skew.load(std::memory_order_acquire)), std::memory_order_acq_rel);
      is_suspended.store(false, std::memory_order_release);
    }
  }
  detail::release_held();
  detail::timer_wake();
}

bool suspended() { return is_suspended.load(std::memory_order_acquire); }

void set_clock(ClockKind kind) {
  if (kind == clock_kind()) return;
  // The timer counts its ticks on the clock it was started on: it starts again on the new one
  // with the next installation of a handler (or start_timer).
  stop_timer();
  virtual_kind.store(kind == ClockKind::virtual_time, std::memory_order_release);
}

ClockKind clock_kind() {
  return virtual_kind.load(std::memory_order_acquire) ? ClockKind::virtual_time : ClockKind::real;
}

int64_t idle_target(Idle why, int64_t until) {
  const int64_t t = now();
  switch (why) {
    case Idle::retrace_wait:
      return std::max(t, until);
    case Idle::mouse_wait:
      return t + kTicksPerSecond / 60;
    case Idle::clock_wait:
    case Idle::key_wait:
      return t + kTicksPerSecond / 1000;
    case Idle::mouse_poll:
    case Idle::key_poll:
      break;
  }
  return virtual_clock() ? t + kPollCost : t;
}

int64_t time_of_day() {
  if (!virtual_clock()) return int64_t(std::time(nullptr));
  return virtual_day_start.load(std::memory_order_relaxed) + now() / kTicksPerSecond;
}

void set_time_of_day(int64_t seconds) {
  virtual_day_start.store(seconds - now() / kTicksPerSecond, std::memory_order_relaxed);
}

void reset() {
  detail::reset_timer();
  detail::reset_memory();
  detail::reset_video();
  detail::reset_dac();
  detail::reset_mouse();
  detail::reset_keyboard();
  detail::reset_console();
  detail::reset_hand_over();
  detail::reset_polls();
  virtual_ticks.store(0, std::memory_order_release);
  virtual_day_start.store(kDefaultTimeOfDay, std::memory_order_relaxed);
}

namespace detail {

void sleep_until_clock(int64_t until) {
  if (virtual_clock()) return advance_clock_to(until);
  for (;;) {
    hold_while_suspended();
    const int64_t left = until - now();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::microseconds(left * 1000000 / kTicksPerSecond + 1));
  }
}

}  // namespace detail
}  // namespace vpc

uclock_t uclock() {
  using namespace vpc;
  // A loop that reads the clock again and again is waiting for a moment to pass.
  if (detail::note_poll(detail::Poll::clock) >= 8) detail::idle(Idle::clock_wait, -1);
  return now();
}

time_t dos_time(time_t* out) {
  vpc::detail::note_other();
  const time_t t = time_t(vpc::time_of_day());
  if (out) *out = t;
  return t;
}
