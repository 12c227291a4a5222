// The null backend: each entry says what a backend does there, and does the least of it.
#include "platform/null/null_backend.h"

namespace {

// The game thread is at an idle point: it polls once a frame (mouse_poll, key_poll) or waits
// (the other kinds; `until` is the clock value it waits for, or -1). A backend with input of its
// own takes its events here when they come on the game thread; a backend on the virtual clock
// moves the clock here (vpc::advance_clock_to). This one lets the time pass as the machine
// would without a backend.
void idle(vpc::Idle why, int64_t until) { vpc::idle_default(why, until); }

// getch found the keyboard buffer empty: return true once a key is there, or false when none
// can ever come (getch then answers Enter). With no keyboard of its own, this one waits for a
// key pushed from another thread (vpc::key_push, then vpc::key_notify).
bool wait_key() { return vpc::wait_for_key(); }

// A BIOS mode set changed the video mode (vpc::video_state): a display opens, resizes or hides
// its window here. Called on the game thread: hand the work to the display's own thread.
void mode_changed() {}

// The game moved the driver's pointer (interrupt 33h function 4) to (x, y), back-buffer pixels:
// a display with a real pointer warps it there.
void pointer_moved(int, int) {}

// The console printed text (already on standard output): a display without a terminal shows it.
void console_text(const char*, size_t) {}

// A frame the display asked for (vpc::request_frame) was handed over and differs from the one
// before. Called on the thread that drew it: the display's own thread then takes it
// (vpc::take_frame, vpc::decode_frame) and asks for the next once per refresh.
void frame_ready() {}

// A complete file has just taken its name (a host path): a backend that keeps the player's files
// elsewhere stores it before returning, so that it is kept once the game goes on.
void file_placed(const char*) {}

}  // namespace

const vpc::Backend vpc_null_backend = {"null",         idle,        wait_key,   mode_changed,
                                       pointer_moved,  console_text, frame_ready, file_placed};

void vpc_null_install(vpc::ClockKind clock) {
  vpc::set_clock(clock);
  vpc::set_backend(&vpc_null_backend);
}

int vpc_null_run(int (*game)()) { return vpc::run_game(vpc_null_backend, game); }
