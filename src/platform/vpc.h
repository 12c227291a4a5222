// The virtual PC behind the platform headers: its machine state for backends and tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pixels/pixels.h"

namespace vpc {

// ---- Clock ----------------------------------------------------------------------------------

// Ticks of the virtual PC's clock, 1193180 per second, since power-on; never decreasing. On the
// real clock it runs with the host's monotonic clock plus whatever a backend has skipped ahead
// (jump_clock_to); on the virtual clock it moves only when the platform moves it.
int64_t now();
constexpr int64_t kTicksPerSecond = 1193180;

// Which clock the machine runs on. `real` follows the host (the window); `virtual_time` stands
// still while the game computes and moves only at the idle points (see idle_target), through
// jump_clock_to and through advance_clock_to, so a run does the same thing at any host speed.
// A change stops the timer; reset() keeps the choice and puts the virtual clock back to 0.
enum class ClockKind { real, virtual_time };
void set_clock(ClockKind kind);
ClockKind clock_kind();
inline bool virtual_clock() { return clock_kind() == ClockKind::virtual_time; }

// Moves the clock forward to `t` (no effect when it is already there) and wakes the timer. Ticks
// that fall on the way run on the timer thread whenever it gets to them.
void jump_clock_to(int64_t t);
// Moves the clock forward to `t` stopping at every timer tick on the way, and returns once the
// timer thread has run each of them (a tick the interrupt mask holds off is passed over, as
// ticks merge there): the caller sees the machine as if that time had passed with the handlers
// running in it. Not on the timer thread.
void advance_clock_to(int64_t t);
// advance_clock_to from now.
inline void advance_clock(int64_t dt) { advance_clock_to(now() + dt); }

// The time of day of the machine's real-time clock, in seconds since 1970-01-01 00:00 UTC: the
// host's on the real clock; on the virtual clock the start value (kDefaultTimeOfDay unless
// set_time_of_day said otherwise) plus the virtual seconds since power-on.
int64_t time_of_day();
void set_time_of_day(int64_t seconds);
constexpr int64_t kDefaultTimeOfDay = 1767225600;  // 2026-01-01 00:00:00 UTC

// Converts between the clock and host seconds.
inline double ticks_to_seconds(int64_t t) { return double(t) / double(kTicksPerSecond); }
inline int64_t seconds_to_ticks(double s) { return int64_t(s * double(kTicksPerSecond)); }

// ---- Backend --------------------------------------------------------------------------------

// Why the game thread is at an idle point.
enum class Idle {
  mouse_poll,    // interrupt 33h function 3 (once per frame in every screen)
  mouse_wait,    // function 3 polled again and again: a release wait
  key_poll,      // kbhit
  key_wait,      // getch with no key waiting
  retrace_wait,  // port 0x3DA polled for a retrace edge
  clock_wait,    // uclock polled in a busy loop
};

// Where an idle point leaves the clock on the virtual clock: a retrace wait at `until` (the
// edge), a release wait one 60 Hz frame on, a busy wait on uclock, kbhit or getch 1 ms on, and
// a single mouse or key poll kPollCost on: the work of a frame, so that a frame that presents
// without a retrace wait takes time too (two polls a frame, 125 frames a second), while a frame
// that waits for one still meets every retrace (two polls are less than a 70 Hz period). On the
// real clock a single poll costs nothing and the waits are the same.
constexpr int64_t kPollCost = kTicksPerSecond / 250;
int64_t idle_target(Idle why, int64_t until);

// What an idle point does without a backend's own: on the virtual clock it moves the clock to
// idle_target; on the real clock it sleeps until `until` (a retrace edge), or half a millisecond
// in a busy wait, and returns at once from a single poll.
void idle_default(Idle why, int64_t until);

// For a display backend's idle at Idle::mouse_poll, on the real clock: mouse polls come once per
// frame, so a loop that does not wait for the retrace is held to the refresh rate of the mode in
// force (after a burst of a few), and renders no more frames than a monitor shows. A loop that
// waits for the retrace runs at that rate anyway and is never held.
void hold_to_refresh();

// What a backend provides. Every entry may be null (a null idle is idle_default, a null
// wait_key waits for a key pushed from another thread). `null/` is the smallest complete
// backend, with every entry written out: the one to copy for a new backend.
struct Backend {
  const char* name;
  // Called on the game thread at an idle point. `until` is the clock value the game is waiting
  // for (retrace edge), or -1 when unknown: return after a short while, the poll goes on.
  void (*idle)(Idle why, int64_t until);
  // getch found no key: return once one is there (true), or false when none can ever come.
  bool (*wait_key)();
  // The video mode changed (a BIOS mode set).
  void (*mode_changed)();
  // Function 4 moved the driver's pointer to (x, y), already clamped.
  void (*pointer_moved)(int x, int y);
  // Text the console printed (cprintf); the core has already written it to standard output.
  void (*console_text)(const char* text, size_t length);
  // A requested frame was handed over and differs from the one before (see request_frame);
  // called on the thread that wrote video memory.
  void (*frame_ready)();
  // A complete file has just taken its name (host path) through newfile_link or
  // newfile_replace; called on the writing thread before the write returns, so a backend that
  // keeps files elsewhere (the browser's storage) has them there once the program goes on.
  void (*file_placed)(const char* path);
};
void set_backend(const Backend* backend);
const Backend* backend();

// How every backend runs the game: installs `backend`, marks the calling thread as the game's,
// starts the timer, runs `game`, stops the timer and flushes standard output; returns the
// game's result. A backend with a display of its own calls it on a thread of the game's and
// keeps its display on another.
int run_game(const Backend& backend, int (*game)());

// ---- Machine --------------------------------------------------------------------------------

// Returns the machine to its power-on state: text mode, default BIOS mode list, empty keyboard,
// mouse reset, memory cleared, vector 8 the BIOS's own, the mask lifted. Not while a handler is
// installed by running game code.
void reset();

constexpr uint32_t kConventionalSize = 0x100000;  // 1 MiB
constexpr uint32_t kTransferBuffer = 0x20000;     // linear address of the transfer buffer
constexpr uint32_t kTransferSize = 16384;
constexpr uint32_t kWindowA = 0xA0000;            // the 64 KB graphics window
constexpr uint32_t kBiosTickCount = 0x46C;        // 32-bit ticks counted by the BIOS handler
// Direct access for tests (the window range reads the bytes stored behind the window, not the
// video memory).
uint8_t* conventional_memory();

// ---- Video BIOS -----------------------------------------------------------------------------

// Mode attribute bits of a ModeInfoBlock.
constexpr uint16_t kAttrSupported = 0x01;
constexpr uint16_t kAttrColor = 0x08;
constexpr uint16_t kAttrGraphics = 0x10;
constexpr uint16_t kAttrLinear = 0x80;
constexpr uint16_t kAttrUsual = kAttrSupported | kAttrColor | kAttrGraphics | kAttrLinear | 0x02;

struct VbeMode {
  uint16_t number = 0;
  uint16_t attributes = kAttrUsual;
  uint16_t width = 640;
  uint16_t height = 480;
  uint8_t bpp = 8;
  uint16_t granularity_kb = 64;
  bool info_fails = false;  // 4F01h answers AH = 1 for this mode
};

struct VbeConfig {
  bool present = true;        // false: no VBE, 4F00h is not answered
  bool answers_vbe2 = true;   // false: a "VBE2" request fails, only "VESA" is answered
  uint16_t version = 0x0200;
  uint16_t total_memory_blocks = 64;  // 64 KB blocks of video memory (at most 64)
  std::vector<VbeMode> modes;
  // The BIOS writes its mode list into the info block's reserved area when it fits (as many
  // BIOSes do, so a caller must copy it before the next query overwrites the transfer buffer);
  // a longer list, or this flag, puts it in the video BIOS's ROM instead.
  bool list_in_rom = false;
};
// The default list: 640 x 480 at 8, 15, 16, 24 and 32 bits per pixel with a linear frame buffer
// (usable banked or linear), plus 640 x 400 and 800 x 600 modes.
VbeConfig default_vbe_config();
void set_vbe_config(const VbeConfig& config);
const VbeConfig& vbe_config();

constexpr uint32_t kLfbPhysical = 0xE0000000u;   // physical address of video memory
constexpr size_t kVideoMemorySize = 64 * 65536;  // 4 MiB
uint8_t* video_memory();

enum class VideoKind { text, vbe, vga13 };
struct VideoState {
  VideoKind kind = VideoKind::text;
  uint16_t mode = 3;        // BIOS mode number (VBE number without the flag bits)
  int width = 0, height = 0, bpp = 0;
  bool linear = false;      // set with bit 14 (linear frame buffer)
  uint32_t window_base = 0; // byte offset in video memory of window A
  uint16_t window_position = 0;
  uint16_t granularity_kb = 64;
  uint64_t generation = 0;  // counts mode sets
};
VideoState video_state();

// How often the video BIOS was called, by function, since the last reset_bios_counts.
struct BiosCounts {
  uint64_t info = 0;       // 4F00h
  uint64_t mode_info = 0;  // 4F01h
  uint64_t set_mode = 0;   // 4F02h
  uint64_t window = 0;     // 4F05h
  uint64_t legacy = 0;     // AH = 00h (mode 13h, text mode)
};
BiosCounts bios_counts();
void reset_bios_counts();
// Window positions selected by 4F05h, in order, since the last reset_bios_counts (the latest
// 32768 at least, when there were more than 65536).
std::vector<uint16_t> window_log();

// ---- VGA ------------------------------------------------------------------------------------

struct DacEntry {
  uint8_t r, g, b;  // 6-bit
};
DacEntry dac(int index);
void set_dac(int index, DacEntry e);
// Port 0x3DA bit 3 at clock value t for the mode in force (60 Hz in VBE and text modes,
// 70 Hz in mode 13h), and the first clock value after t at which it changes.
bool retrace_at(int64_t t);
int64_t next_retrace_edge(int64_t t);
// Frames a second of the mode in force: 60 in the VBE modes, 70 in mode 13h and text mode.
int refresh_rate();
// Counts of port accesses since reset (0x3DA reads).
uint64_t status_reads();

// ---- Scan-out -------------------------------------------------------------------------------

// A picture as a monitor shows it: a 0x00RRGGBB word per pixel, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[size_t(y) * width + x]; }
};
// Decodes video memory through the mode in force and the DAC: 640 x 480 in the VBE modes (the
// part that fits; a mode of another size is shown from its top-left corner), 320 x 200 in mode
// 13h, 640 x 480 black in text mode.
void scan_out(Picture& out);
Picture scan_out();
// The same as a 4:3 screen of 640 x 480 shows it: mode 13h fitted the way the window fits it
// (see Fit), the 640 x 480 modes unchanged.
void scan_out_display(Picture& out);

// A rectangle of pixels, [x0, x1) x [y0, y1).
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void add(const Rect& r);  // grows to cover r as well
};

// ---- Frame hand-over ------------------------------------------------------------------------
//
// The game writes video memory with plain stores (a near pointer, dosmemput) and the display
// reads it on another thread. So that the display never reads memory while it is written, the
// display does not read video memory at all: it asks for a frame (request_frame), and the
// thread that writes video memory copies what it shows at its next moment between two frames:
// the game thread at its next poll (mouse, keyboard, clock, status port, key wait), or the
// timer thread at the end of a handler run while the game has its own handler on the timer
// vector (the thinking redraw presents from there, and the game thread then leaves video
// memory alone). Only the part of the frame that changed is copied.

// The visible part of video memory as the mode in force lays it out, with the DAC.
struct Frame {
  VideoState state;
  int width = 0, height = 0;  // of the picture: 640 x 480, 320 x 200 (mode 13h)
  int bpp = 8;                // bits per pixel of the bytes
  size_t row_bytes = 0;       // bytes of one row in `bytes` (0 in text mode: black)
  std::vector<uint8_t> bytes;
  uint8_t lut[256][3] = {};   // the DAC, widened to 8 bits
};
// Asks for a frame at the writing thread's next hand-over point; cheap, any thread.
void request_frame();
// True while a request has not been served yet.
bool frame_requested();
// Brings `f` up to date with the latest frame handed over; returns the part that changed since
// the previous take (the whole picture when the mode or, in an 8-bit mode, the DAC changed),
// empty when nothing did. For one display thread.
Rect take_frame(Frame& f);
// Decodes the part r of a frame into `out` (sized to the frame's picture; the rest is kept).
void decode_frame(const Frame& f, const Rect& r, Picture& out);
// Which pixels of a picture can have changed, by blocks of 16 columns: bit b of rows[y] is set
// where a pixel of columns 16 b to 16 b + 15 of row y can have; box covers them all.
struct ChangeMap {
  static constexpr int kBlock = 16;
  Rect box;
  std::vector<uint64_t> rows;
  // Calls f(first, past) for each run of neighbouring blocks set in a row's bits m, from the left.
  template <typename F>
  static void runs(uint64_t m, F&& f) {
    while (m) {
      const int b = __builtin_ctzll(m);
      const uint64_t from = m >> b;
      const int n = ~from ? __builtin_ctzll(~from) : 64 - b;
      m = n + b >= 64 ? 0 : m & ~(((uint64_t(1) << n) - 1) << b);
      f(b, b + n);
    }
  }
};
// take_frame and decode_frame in one, for a display that keeps only the decoded picture: what
// changed since the previous take is decoded into `out` straight from the frame handed over,
// with no copy of its bytes between, and only the blocks of 16 columns of each row in which the
// frame's bytes (or the DAC entries of its pixels) changed in a hand-over since. Returns the
// part that changed (as take_frame); for one display thread, which uses either this or
// take_frame. With `changes`, also says which blocks it decoded: every block of `out` whose
// pixels came out different is among them (all of them after a mode set or when `out` changes
// size), and a block whose bytes changed and changed back since the last take may be too.
Rect take_decoded(Picture& out, ChangeMap* changes = nullptr);

// ---- Fitting a picture to a window ----------------------------------------------------------

// Fits a picture of sw x sh pixels to a target of tw x th pixels (already of the picture's
// shape, 4:3). Each axis is scaled by the largest whole factor that fits and the rest is
// taken up by a linear blend one target pixel wide between neighbouring source pixels (the
// "sharp bilinear" of emulators): at a whole factor every source pixel is an exact block of
// target pixels; at another (mode 13h's 2.4 rows per row) every source pixel still covers the
// same height, with soft edges instead of rows of two and three.
class Fit {
 public:
  void set(int sw, int sh, int tw, int th);
  int source_width() const { return sw_; }
  int source_height() const { return sh_; }
  int target_width() const { return int(xs_.size()); }
  int target_height() const { return int(ys_.size()); }
  // Writes the target pixels that depend on the source pixels in r (0x00RRGGBB, `pitch`
  // pixels a row, at target (0, 0) = out) and returns the target rectangle written.
  Rect draw(const Picture& src, const Rect& r, uint32_t* out, size_t pitch) const;
  // The same for the pixels a change map marks: where the columns scale by a whole factor only
  // their blocks are drawn (into each target row that shows them), otherwise the part its box
  // covers. The target keeps what it showed elsewhere.
  Rect draw_marked(const Picture& src, const ChangeMap& c, uint32_t* out, size_t pitch) const;
  // The taps of a target axis of `target` pixels over `source` ones: what each target pixel shows.
  using Tap = pixels::Tap;
  static std::vector<Tap> axis(int source, int target);

 private:
  static void span(const std::vector<Tap>& taps, int from, int to, int& first, int& last);
  pixels::FitRow cols() const { return {xs_.data(), sw_, whole_, groups_.empty() ? nullptr : groups_.data()}; }
  Rect draw_blended(const Picture& src, const Rect& t, uint32_t* out, size_t pitch) const;
  int sw_ = 0, sh_ = 0;
  int whole_ = 0;    // the whole factor the columns are scaled by, 0 when they blend
  int whole_y_ = 0;  // ... and the rows
  std::vector<Tap> xs_, ys_;
  std::vector<std::pair<int, int>> block_cols_;  // blended columns: the target columns of each block
  std::vector<pixels::ColGroup> groups_;          // ... and of each four target columns
  mutable std::vector<uint32_t> scratch_;        // two rows of fitted columns
};
// Widens a 6-bit DAC value the way the DAC's converter does.
inline uint8_t dac_to_8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }
// Writes a picture as binary PPM (P6) or, when the path ends in ".bmp", as a 24-bit BMP.
bool write_picture(const Picture& p, const std::string& path);

// ---- Mouse driver ---------------------------------------------------------------------------

struct MouseState {
  int x = 320, y = 240;
  int buttons = 0;
  int xmin = 0, xmax = 639, ymin = 0, ymax = 479;
  int visible = -1;  // the driver's show counter; the pointer shows at 0
};
MouseState mouse_state();
// A pointing device reports an absolute position (back-buffer pixels) or buttons; the driver
// clamps the position to its ranges.
void mouse_move_to(int x, int y);
void mouse_set_buttons(int buttons);
// Sets the buttons as if they had been so all along: changes no poll has reported are dropped
// (a scripted hold that no poll saw is taken back, not reported as a tap).
void mouse_reset_buttons(int buttons);

// ---- Keyboard -------------------------------------------------------------------------------

// Puts a character code into the BIOS keyboard buffer (full buffer: the key is dropped).
void key_push(uint8_t code);
// An extended key: 0, then its scan code (F1 59 ... F10 68).
void key_push_extended(uint8_t scan);
size_t keys_waiting();
void keys_clear();
// Wakes a getch that waits for a key (after key_push from another thread).
void key_notify();
// Waits until a key is in the buffer (pushed from another thread); true. What getch does when
// the backend has no wait_key of its own.
bool wait_for_key();

// The keys that are not plain characters, as the BIOS delivers them: Esc 27, Enter 13, Space 32,
// Tab 9, Backspace 8 as character codes; F1 to F12, the arrows, Home, End, Page Up, Page Down,
// Insert and Delete as extended keys (0, then the scan code: F1 59 ... F10 68, F11 133, F12 134).
struct BiosKey {
  const char* name;  // the harness's name: esc, enter, space, tab, backspace, f1 ... f12, up,
                     // down, left, right, home, end, pageup, pagedown, insert, delete
  uint8_t code;
  bool extended;
  // Space is a character too: a backend that takes characters as text has it already.
  bool printable() const { return !extended && code >= 32; }
};
// The key of that name, in any letter case, by the harness's name or by the window system's or
// the browser's ("Escape", "Return", "Keypad Enter", "ArrowUp", "PageUp", ...); null for any other.
const BiosKey* bios_key(const char* name);
// Puts the key into the BIOS keyboard buffer.
void key_push(const BiosKey& key);

// ---- Console --------------------------------------------------------------------------------

// Everything cprintf wrote since the last text mode switch (clrscr clears it too).
std::string console_text();

// ---- Timer ----------------------------------------------------------------------------------

// Starts the timer thread (IRQ 0 at 1193180 / 65536 Hz); idempotent. stop_timer waits for a
// running handler and ends the thread.
void start_timer();
void stop_timer();
bool timer_running();
struct TimerCounts {
  uint64_t ticks = 0;    // handler-chain runs
  uint64_t merged = 0;   // ticks that fell while a handler ran or the mask was held
};
TimerCounts timer_counts();
// The number of distinct chain records ever made (a re-installation of the same handler onto the
// same vector reuses its record).
size_t chain_records();
// Waits until the timer thread has run every tick due at or before clock value t (returns at
// once when the timer is stopped or the mask is held by the calling thread).
void wait_ticks_until(int64_t t);
// The clock value of the next tick the timer thread will run.
int64_t next_tick_time();

// ---- Suspending -----------------------------------------------------------------------------

// Suspends the machine (on) or lets it go on (off), from any thread: while suspended the clock
// stands still, the timer runs no tick and the game thread waits at its next platform call
// (work between two calls, a search for instance, runs on until then). On resumption the clock
// goes on from where it stood, as after a machine's suspend: the game sees no time pass. On the
// virtual clock, which moves only at the game thread's calls, it stands still anyway.
void suspend(bool on);
bool suspended();
// True while the game thread waits in a suspension.
bool game_held();

// ---- Stopping -------------------------------------------------------------------------------

// Marks the calling thread as the one that runs the game (backends call it before game_main).
void set_game_thread();
// Asks the game thread to stop at its next platform call and waits up to `ms` milliseconds for
// it to get there. True when it stopped (it then never returns from that call); false when it
// is busy computing and made no platform call in time.
bool stop_game_thread(int ms);

// Ends the process from any thread: stops the timer (waiting for a running handler), flushes
// standard output and error, and exits with `status` without running the game's destructors.
[[noreturn]] void terminate_process(int status);

}  // namespace vpc
