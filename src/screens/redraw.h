// The redraw that keeps the screen and the menu alive on the timer tick while the computer
// searches for its move.
#pragma once
#include <atomic>
#include <cstdint>

// Chains TickHandler onto the timer and sets sig_wait; endcompumove undoes both.
void preparecompumove();
void endcompumove();
// Counts the tick; every second one draws a whole frame with the busy cursor.
void TickHandler();
// 1 while the computer thinks: the menu animates but its buttons do nothing.
extern std::atomic<unsigned char> sig_wait;
extern std::atomic<uint32_t> TICKcounter;
