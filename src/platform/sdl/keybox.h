// A message box that any key closes, for a key wait in text mode without a terminal.
#pragma once

// Shows `text` (lines split at '\n') with an OK button and waits until a key (not a modifier on
// its own), a click on OK or a close of the box answers it. Returns false, having shown nothing,
// where it cannot open such a box (no X display, or no X font); the caller then uses another.
bool vpc_key_box(const char* title, const char* text);
