// The instruction-set levels of the pixel kernels: detected once, lowered only through here.
#pragma once

namespace pixels {

// Each level runs the forms of those below it where it has none of its own. sse is the 128-bit
// level (SSSE3 on x86; WebAssembly SIMD in the browser and NEON on arm64 through the same
// intrinsics); avx2 is x86 only. A form stays only where it measures faster than the one below.
enum class Level { plain, sse, avx2 };

// The highest level that both this build and the processor have.
Level detected();

// The level the kernels run at: detected(), or lower where the environment variable
// PIXELS_LEVEL (plain, sse or avx2) or set_level asked for less.
Level level();

// Runs the kernels at `want`, or at detected() where that is lower; returns the level now in
// force. Tests use it to run every form; a level above detected() is never chosen.
Level set_level(Level want);

// The level's name as PIXELS_LEVEL spells it; false from parse_level for a name of no level.
const char* level_name(Level l);
bool parse_level(const char* name, Level* out);

}  // namespace pixels
