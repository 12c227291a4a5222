// Where the game thread's platform calls meet the machine: every poll is counted here to tell a
// busy wait from work, a stopped game thread parks here, frames are handed over to the display
// here, and idle points go to the backend, which also counts how long the game waits there.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/internal.h"

// A sanitized build checks for leaks at every end of the process, _exit included (which skips
// the atexit hook that runs the check otherwise).
#if defined(__SANITIZE_ADDRESS__)
#define VPC_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VPC_LEAK_CHECK 1
#endif
#endif
#ifdef VPC_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vpc {
namespace {

using steady = std::chrono::steady_clock;

std::atomic<bool> have_game_thread{false};
std::thread::id game_thread;
std::atomic<bool> stop_requested{false};
std::atomic<bool> game_parked{false};
std::mutex park_mutex;
std::condition_variable park_cv;
// The game thread waits here while the machine is suspended.
std::atomic<bool> held{false};
std::mutex held_mutex;
std::condition_variable held_cv;

thread_local bool interrupt_context = false;
std::atomic<int64_t> waited{0};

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

void idle_default(Idle why, int64_t until) {
  if (virtual_clock()) {
    advance_clock_to(idle_target(why, until));
  } else if (until >= 0) {
    detail::sleep_until_clock(until);
  } else if (why != Idle::mouse_poll && why != Idle::key_poll) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

namespace {
double poll_tokens = 4;
steady::time_point poll_refill = steady::now();
constexpr double kPollBurst = 4;
}  // namespace

void hold_to_refresh() {
  const double rate = video_state().kind == VideoKind::vga13 ? 70 : 60;
  const auto t = steady::now();
  poll_tokens = std::min(kPollBurst, poll_tokens + std::chrono::duration<double>(t - poll_refill).count() * rate);
  poll_refill = t;
  if (poll_tokens < 1) {
    std::this_thread::sleep_for(std::chrono::duration<double>((1 - poll_tokens) / rate));
    poll_tokens = 1;
    poll_refill = steady::now();
  }
  poll_tokens -= 1;
}

void set_game_thread() {
  game_thread = std::this_thread::get_id();
  have_game_thread.store(true, std::memory_order_release);
}

bool game_held() { return held.load(std::memory_order_acquire); }

bool stop_game_thread(int ms) {
  stop_requested = true;
  detail::release_held();  // a held game thread sees the request
  std::unique_lock<std::mutex> lock(park_mutex);
  return park_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return game_parked.load(); });
}

[[noreturn]] void terminate_process(int status) {
  if (!detail::in_interrupt()) stop_timer();
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef VPC_LEAK_CHECK
  // A leak found ends the process here with the sanitizer's report and status.
  __lsan_do_leak_check();
#endif
  _exit(status);
}

namespace detail {

bool in_interrupt() { return interrupt_context; }
void set_in_interrupt(bool on) { interrupt_context = on; }

void hold_while_suspended() {
  if (interrupt_context || !suspended() || !on_game_thread()) return;
  std::unique_lock<std::mutex> lock(held_mutex);
  held.store(true, std::memory_order_release);
  {
    const NoCancel still;
    held_cv.wait(lock, [] { return !suspended() || stop_requested.load(); });
  }
  held.store(false, std::memory_order_release);
  // Time spent held is no time for the game's own loops either.
  run.last = steady::now();
}

void release_held() {
  { std::lock_guard<std::mutex> lock(held_mutex); }
  held_cv.notify_all();
}

int note_poll(Poll kind) {
  if (interrupt_context) return 0;
  hold_while_suspended();
  if (stop_requested.load(std::memory_order_relaxed) && on_game_thread()) park();
  const auto t = steady::now();
  // Calls of one kind a moment apart with nothing else between are a loop that only waits. On
  // the virtual clock no host time counts: calls of one kind with nothing between are enough.
  const bool moment = virtual_clock() || t - run.last < std::chrono::microseconds(200);
  if (kind == run.kind && kind != Poll::other && moment) {
    ++run.count;
  } else {
    run.kind = kind;
    run.count = 1;
  }
  run.last = t;
  // A poll comes between two frames: the moment to hand the display a frame (not at other
  // calls, which a banked present makes in the middle of its frame).
  if (kind != Poll::other && !timer_owns_video() && (!have_game_thread.load(std::memory_order_acquire) || on_game_thread()))
    hand_over();
  return run.count;
}

void reset_polls() { run = PollRun{}; }

int64_t waited_ticks() { return waited.load(std::memory_order_acquire); }

void count_wait(Idle why, int64_t from, int64_t until) {
  if (why == Idle::mouse_poll || why == Idle::mouse_wait || why == Idle::key_poll) return;
  int64_t to = now();
  if (why == Idle::retrace_wait && until >= 0) to = std::min(to, until);
  if (to > from) waited.fetch_add(to - from, std::memory_order_acq_rel);
}

void idle(Idle why, int64_t until) {
  if (interrupt_context) return;
  hold_while_suspended();
  const int64_t from = now();
  const Backend* b = backend();
  if (b && b->idle) b->idle(why, until);
  else idle_default(why, until);
  count_wait(why, from, until);
  // The poll after an idle point starts a new run only when the backend returned quickly.
  run.last = steady::now();
}

}  // namespace detail
}  // namespace vpc
