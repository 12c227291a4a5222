// The console: in text mode it is the terminal the program was started from; the keyboard buffer.
#pragma once

void textmode(int mode);
void clrscr();
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Non-zero while a key waits.
int kbhit();
// The next key code, waiting for one if none is there; an extended key gives 0, then its scan
// code (F10: 0, 68).
int getch();
