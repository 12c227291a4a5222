// What the readers need from outside the files under test: a scratch working directory.
#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

void fuzz_enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  char tmpl[] = "/tmp/checkers-fuzz-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  done = true;
}

void fuzz_writefile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}
