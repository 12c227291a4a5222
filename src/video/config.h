// The configuration file checkers.cfg: the output mode, the frame-buffer access and the start-up
// pauses. It lives with the video because presentation reads the output mode on every frame.
#pragma once

// Read from checkers.cfg; before that 3, 0, 1.
extern unsigned char outmode;   // 1..6
extern unsigned char modetype;  // 0 banked, else linear frame buffer
extern unsigned char keypause;  // 0 timed start-up pauses, else key pauses

// Reads checkers.cfg: 0 when usable, 1 when missing or outmode is outside 1..6. Each byte
// is read on its own; a missing byte leaves its global unchanged.
int load_settings();

// What the game takes from checkers.cfg, without touching the globals (the setup program starts
// from it): the file's bytes laid over *om, *mt and *kp, each on its own (a missing byte leaves
// its value). Only a regular file is read; anything else counts as missing.
enum settings_read { SETTINGS_ACCEPTED, SETTINGS_MISSING, SETTINGS_REJECTED /* outmode outside 1..6 */ };
settings_read read_settings(unsigned char* om, unsigned char* mt, unsigned char* kp);
