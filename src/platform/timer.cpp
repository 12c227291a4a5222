// The timer of the virtual PC: IRQ 0 on its own thread, the vectors, and the interrupt mask.
//
// The timer thread behaves like the one processor of the machine taking an interrupt: while it
// runs the handler chain the game thread's disable() and vector changes wait, and while the mask
// is held no handler starts. Ticks that fall while a handler runs or the mask is held are merged
// into one, as the interrupt controller holds only one pending request.
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/go32.h"
#include "platform/internal.h"
#include "platform/ports.h"

namespace vpc {
namespace {

constexpr int64_t kTickPeriod = 65536;  // clock ticks per IRQ 0 (1193180 / 65536 Hz)
constexpr uint16_t kCodeSelector = 0x00A7;

struct Vector {
  uint16_t selector = 0;
  uintptr_t offset = 0;
  bool operator==(const Vector& o) const { return selector == o.selector && offset == o.offset; }
};

// A handler installed in front of another vector: the record's own address is the vector.
struct ChainRecord {
  void (*handler)();
  Vector previous;
};

void bios_tick();

std::mutex timer_mutex;
std::condition_variable timer_cv;
std::deque<ChainRecord> records;  // never shrinks, so saved vectors stay valid
Vector vectors[256];
bool masked = false;
bool running = false;  // a handler chain runs on the timer thread
bool stopping = false;
bool thread_started = false;
std::atomic<bool> thread_started_copy{false};
std::atomic<bool> game_vector{false};  // vector 8 holds more than the BIOS's own handler
std::thread* timer_thread = nullptr;  // never destroyed: it may outlive static destruction
int64_t next_tick = kTickPeriod;
// next_tick for readers without the lock: written with it, only ever by the timer thread or
// while it is stopped.
std::atomic<int64_t> next_tick_copy{kTickPeriod};
TimerCounts counts;

Vector bios_vector() { return {0x00F0, reinterpret_cast<uintptr_t>(&bios_tick)}; }

void reset_vectors_locked() {
  for (Vector& v : vectors) v = Vector{};
  vectors[8] = bios_vector();
  game_vector = false;
}

void set_vector_locked(int vector, Vector v) {
  vectors[vector] = v;
  if (vector == 8) game_vector = !(v == bios_vector());
}

const ChainRecord* as_record(uintptr_t offset) {
  for (const ChainRecord& r : records)
    if (reinterpret_cast<uintptr_t>(&r) == offset) return &r;
  return nullptr;
}

// The BIOS's own handler: counts the ticks of the day at 0040:006C and the midnight flag.
void bios_tick() {
  uint8_t* m = conventional_memory();
  uint32_t n;
  std::memcpy(&n, m + kBiosTickCount, 4);
  if (++n >= 0x1800B0) {
    n = 0;
    m[kBiosTickCount + 4] = 1;
  }
  std::memcpy(m + kBiosTickCount, &n, 4);
}

// Runs one tick through the chain in force, without the lock (records never move).
void run_chain(Vector v) {
  for (int depth = 0; v.offset && depth < 4096; ++depth) {
    if (v == bios_vector()) return bios_tick();
    const ChainRecord* r = as_record(v.offset);
    if (!r) return reinterpret_cast<void (*)()>(v.offset)();  // a handler set directly
    r->handler();
    v = r->previous;
  }
}

void timer_loop() {
  std::unique_lock<std::mutex> lock(timer_mutex);
  while (!stopping) {
    if (suspended()) {
      // Resumption wakes the timer (timer_wake); no tick runs until then.
      const detail::NoCancel still;
      timer_cv.wait(lock, [] { return !suspended() || stopping; });
      continue;
    }
    const int64_t due = next_tick;
    const int64_t left = due - now();
    if (left > 0) {
      // The clock can jump: jump_clock_to is followed by a notify. The virtual clock moves only
      // then; the bounded wait is only a safety net.
      const int64_t us = virtual_clock() ? 100000 : left * 1000000 / kTicksPerSecond + 1;
      timer_cv.wait_for(lock, std::chrono::microseconds(us));
      continue;
    }
    if (masked) {
      timer_cv.wait(lock, [] { return !masked || stopping; });
      continue;
    }
    running = true;
    const Vector v = vectors[8];
    lock.unlock();
    detail::set_in_interrupt(true);
    run_chain(v);
    detail::set_in_interrupt(false);
    // The game's handler presents while it is installed; its frame is complete here, and a
    // vector change waits for this run (hand-over included) to end.
    if (!(v == bios_vector())) detail::hand_over();
    lock.lock();
    running = false;
    ++counts.ticks;
    const int64_t t = now();
    next_tick = due + kTickPeriod;
    if (t >= next_tick) {
      counts.merged += uint64_t((t - due) / kTickPeriod);
      next_tick = (t / kTickPeriod + 1) * kTickPeriod;
    }
    next_tick_copy.store(next_tick, std::memory_order_release);
    timer_cv.notify_all();
  }
  running = false;
  timer_cv.notify_all();
}

// Waits (lock held) until no handler runs; a handler's own calls never wait for themselves.
void wait_idle(std::unique_lock<std::mutex>& lock) {
  if (detail::in_interrupt()) return;
  timer_cv.wait(lock, [] { return !running; });
}

bool valid(int vector) { return vector >= 0 && vector < 256; }

}  // namespace

void start_timer() {
  std::lock_guard<std::mutex> lock(timer_mutex);
  if (thread_started) return;
  stopping = false;
  next_tick = (now() / kTickPeriod + 1) * kTickPeriod;
  next_tick_copy.store(next_tick, std::memory_order_release);
  timer_thread = new std::thread(timer_loop);
  thread_started = true;
  thread_started_copy.store(true, std::memory_order_release);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { stop_timer(); });
  }
}

void stop_timer() {
  std::thread* t = nullptr;
  {
    std::unique_lock<std::mutex> lock(timer_mutex);
    if (!thread_started) return;
    stopping = true;
    timer_cv.notify_all();
    t = timer_thread;
    timer_thread = nullptr;
    thread_started = false;
    thread_started_copy.store(false, std::memory_order_release);
  }
  if (t->get_id() == std::this_thread::get_id()) t->detach();
  else t->join();
  delete t;
}

bool timer_running() {
  std::lock_guard<std::mutex> lock(timer_mutex);
  return thread_started;
}

TimerCounts timer_counts() {
  std::lock_guard<std::mutex> lock(timer_mutex);
  return counts;
}

size_t chain_records() {
  std::lock_guard<std::mutex> lock(timer_mutex);
  return records.size();
}

int64_t next_tick_time() {
  std::lock_guard<std::mutex> lock(timer_mutex);
  return next_tick;
}

void wait_ticks_until(int64_t t) {
  if (detail::in_interrupt()) return;
  std::unique_lock<std::mutex> lock(timer_mutex);
  timer_cv.notify_all();
  timer_cv.wait(lock, [t] { return !thread_started || stopping || masked || next_tick > t; });
}

namespace detail {

void reset_timer() {
  stop_timer();
  std::lock_guard<std::mutex> lock(timer_mutex);
  reset_vectors_locked();
  records.clear();
  masked = false;
  counts = TimerCounts{};
}

int64_t next_tick_unlocked() {
  return thread_started_copy.load(std::memory_order_acquire) ? next_tick_copy.load(std::memory_order_acquire)
                                                             : INT64_MAX;
}

void timer_wake() {
  // Taking the lock first means the timer thread is either waiting already or has yet to look
  // at the clock: the wake-up cannot fall between its look and its wait.
  { std::lock_guard<std::mutex> lock(timer_mutex); }
  timer_cv.notify_all();
}

bool timer_owns_video() { return game_vector.load(std::memory_order_acquire); }

}  // namespace detail
}  // namespace vpc

namespace {
struct VectorsAtStart {
  VectorsAtStart() { vpc::reset_vectors_locked(); }
} vectors_at_start;
}  // namespace

uint16_t _my_cs() { return vpc::kCodeSelector; }

int _go32_dpmi_get_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info) {
  using namespace vpc;
  detail::note_other();
  if (!valid(vector)) return -1;
  std::lock_guard<std::mutex> lock(timer_mutex);
  info->pm_selector = vectors[vector].selector;
  info->pm_offset = vectors[vector].offset;
  return 0;
}

int _go32_dpmi_chain_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info) {
  using namespace vpc;
  detail::note_other();
  if (!valid(vector) || !info->pm_offset) return -1;
  {
    std::unique_lock<std::mutex> lock(timer_mutex);
    wait_idle(lock);
    const auto handler = reinterpret_cast<void (*)()>(info->pm_offset);
    const Vector previous = vectors[vector];
    // Installing the same handler onto the same vector again reuses its record.
    const ChainRecord* found = nullptr;
    for (const ChainRecord& r : records)
      if (r.handler == handler && r.previous == previous) found = &r;
    if (!found) {
      records.push_back({handler, previous});
      found = &records.back();
    }
    set_vector_locked(vector, {kCodeSelector, reinterpret_cast<uintptr_t>(found)});
  }
  if (vector == 8) start_timer();
  return 0;
}

int _go32_dpmi_set_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info) {
  using namespace vpc;
  detail::note_other();
  if (!valid(vector)) return -1;
  std::unique_lock<std::mutex> lock(timer_mutex);
  wait_idle(lock);
  set_vector_locked(vector, {info->pm_selector, info->pm_offset});
  return 0;
}

int _go32_dpmi_lock_code(const void*, unsigned long) { return 0; }
int _go32_dpmi_lock_data(const void*, unsigned long) { return 0; }

int disable() {
  using namespace vpc;
  if (detail::in_interrupt()) return 0;  // a handler runs with interrupts off already
  detail::note_other();
  std::unique_lock<std::mutex> lock(timer_mutex);
  const bool was = !masked;
  masked = true;
  wait_idle(lock);
  return was;
}

int enable() {
  using namespace vpc;
  if (detail::in_interrupt()) return 0;
  detail::note_other();
  std::unique_lock<std::mutex> lock(timer_mutex);
  const bool was = !masked;
  masked = false;
  timer_cv.notify_all();
  // A tick held off by the mask is taken as soon as it is lifted, before the next instruction:
  // on the virtual clock nothing else would decide when it runs.
  if (virtual_clock() && thread_started)
    timer_cv.wait(lock, [] { return stopping || masked || next_tick > now(); });
  return was;
}
