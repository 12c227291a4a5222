// Which instruction sets the conversions use: set from the processor, lowered by tests.
#pragma once

// 0: portable C++ only; 1: also SSE2 and SSSE3; 2: also AVX2. Starts at the highest level the
// processor has; a test may lower it to check each form against the reference.
extern int video_isa;
