// The time of day as the DOS run-time's time() answers it: from the machine's real-time clock.
#pragma once
#include <ctime>

// Seconds since 1970-01-01 00:00 UTC; also stored through `out` when it is not null.
time_t dos_time(time_t* out);
