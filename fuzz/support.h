// Helpers shared by the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>

// Moves into a fresh directory under /tmp once per process, so files by name stay there.
void fuzz_enter_scratch_dir();
// Writes the input as a file of the working directory.
void fuzz_writefile(const char* name, const uint8_t* data, size_t size);
