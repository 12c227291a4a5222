// The headless backend: no window, a virtual clock, scripted input and captured screens.
#pragma once
#include <string>

#include "platform/vpc.h"

// Something that drives the game from its idle points (mouse polls, key polls, waits), on the
// game thread. It may read any state of the virtual PC (vpc::scan_out, vpc::mouse_state, the
// game's own globals), inject input (vpc::mouse_move_to, vpc::mouse_set_buttons,
// vpc::key_push, vpc::key_push_extended) and ask for captures (headless_capture).
class HeadlessAgent {
 public:
  virtual ~HeadlessAgent() = default;
  // Called at every idle point after the script's commands due there have run.
  virtual void idle(vpc::Idle why) = 0;
};

// Parses the harness arguments, sets up the virtual PC with the headless backend, runs
// game_main() and returns the exit status. Arguments (all optional):
//   --run-dir DIR      working directory of the game
//   --script FILE      input script ("-" reads standard input)
//   --captures DIR     where "capture NAME" writes its pictures (default: the run directory)
//   --time-limit SEC   stop with status 1 when the virtual clock passes SEC seconds
//   --bios NAME        default, banked (no linear frame buffer), vesa-only, none
//   --clock KIND       real (default: the host's clock, jumping at plain waits) or virtual
// Status: the game's result; 0 when the script ran out (or "quit"); 1 when an expect-pixel check
// failed or the time limit passed; 2 for bad arguments or an unreadable script.
int headless_main(int argc, char** argv, HeadlessAgent* agent);

// headless_main with another game function (tests).
int headless_run(int argc, char** argv, HeadlessAgent* agent, int (*game)());

// Writes the current scan-out into the capture directory under `name` (.ppm, or .bmp when named
// so). False when the name is unsafe (a path) or the file cannot be written.
bool headless_capture(const std::string& name);

// Ends the run at once with `status` (from an agent or the script).
[[noreturn]] void headless_stop(int status);

// Installs the headless backend without a script (tests): getch with no key gives up and
// answers Enter (13), as no key can come. The machine runs on the given clock (by default the
// virtual one, so that nothing a test sees depends on how fast the host is); on the real clock
// it jumps at plain waits.
void headless_install(vpc::ClockKind clock = vpc::ClockKind::virtual_time);
