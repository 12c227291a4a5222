// The null backend: a virtual PC with no display, no pointing device or keyboard of its own and
// no storage elsewhere. Every entry of its table is written out and does what the machine does
// without a backend, so that it serves twice: the platform's own tests run on it, and a new
// backend starts as a copy of this folder (see ../README.md, "A new backend").
#pragma once

#include "platform/vpc.h"

// The table.
extern const vpc::Backend vpc_null_backend;

// Makes it the machine's backend, on the given clock (by default the virtual one, so that what a
// test sees does not depend on how fast the host is). For tests that call the platform directly.
void vpc_null_install(vpc::ClockKind clock = vpc::ClockKind::virtual_time);

// Runs `game` on the calling thread with the timer beside it and returns its result.
int vpc_null_run(int (*game)());
