// Shared state of the virtual PC's parts; not for game code.
#pragma once
#include <pthread.h>

#include <cstdint>
#include <string>

#include "platform/dpmi.h"
#include "platform/vpc.h"

namespace vpc::detail {

// What a platform call was, for telling a busy wait from ordinary work.
enum class Poll { other, status_port, clock, mouse, keyboard };

// Records a platform call on the game thread and returns how many calls of this kind have come
// one right after the other (with no other platform call between and only a moment apart).
// Also the point where a stopped game thread parks. Returns 0 on any other thread.
int note_poll(Poll kind);
inline void note_other() { note_poll(Poll::other); }
// Forgets the run of polls counted so far (power-on).
void reset_polls();

// True on the timer thread while it runs a handler chain.
bool in_interrupt();
void set_in_interrupt(bool on);

// Hands an idle point to the backend (or sleeps in real time without one); never on the timer
// thread.
void idle(Idle why, int64_t until);
// The clock time the game thread has spent waiting at idle points (for a retrace, for the clock
// to pass a moment, for a key), not counting single polls and release waits, which poll the
// mouse. A retrace wait counts up to its edge, however late the host wakes the thread.
int64_t waited_ticks();
// Adds a wait that began at clock value `from` and ends now (idle points, and getch, whose wait
// for a key passes through a backend's wait_key instead).
void count_wait(Idle why, int64_t from, int64_t until);
// Sleeps in real time until the clock reaches `until`.
void sleep_until_clock(int64_t until);
// On the game thread (outside a handler): waits while the machine is suspended.
void hold_while_suspended();
// Wakes a held game thread to look at the suspension (and a stop request) again.
void release_held();
// Turns the calling thread's cancellation off for its lifetime: a wait that is no cancellation
// point is one wait to the end, where the browser's C library otherwise wakes every 100 ms to
// look for a cancellation (a suspended machine's threads must not wake at all).
class NoCancel {
 public:
  NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
  ~NoCancel() { pthread_setcancelstate(old_, nullptr); }
  NoCancel(const NoCancel&) = delete;
  NoCancel& operator=(const NoCancel&) = delete;

 private:
  int old_ = 0;
};

// Services of the parts, dispatched by __dpmi_int.
void video_bios(__dpmi_regs* r);
void mouse_driver(__dpmi_regs* r);

// The bytes behind conventional-memory address `address` for a write or read of up to `length`
// bytes: where the 64 KB window at 0xA0000 points into video memory in a graphics mode.
void memory_write(uint32_t address, const uint8_t* data, size_t length);
void memory_read(uint32_t address, uint8_t* data, size_t length);

// The write path has added, replaced or removed a name in host directory `dir`: the DOS-name
// layer reads its listing again.
void forget_listing(const std::string& dir);

// Power-on state of each part.
void reset_memory();
void reset_video();
void reset_dac();
void reset_mouse();
void reset_keyboard();
void reset_console();
void reset_timer();

// Wakes the timer thread to look at the clock again (after a jump).
void timer_wake();
// The clock value of the next tick the timer thread will run, read without waiting for the
// timer's lock (INT64_MAX while the timer is stopped). Never later than next_tick_time().
int64_t next_tick_unlocked();
// True while the timer vector holds a handler of the game's (not only the BIOS's own): the
// handler presents, so the timer thread hands frames over and the game thread does not.
bool timer_owns_video();

// Serves a pending request_frame: copies what video memory shows for the display. Called by
// the thread that writes video memory, between two of its frames.
void hand_over();
void reset_hand_over();

// The video mode in force, for the window and the status port.
VideoKind video_kind();
uint32_t window_base();

}  // namespace vpc::detail
