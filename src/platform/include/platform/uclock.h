// The tick counter: 1193180 per second from a monotonic clock, never decreasing.
#pragma once
#include <cstdint>

typedef int64_t uclock_t;
#define UCLOCKS_PER_SEC 1193180
uclock_t uclock();
