// What the readers need from outside the files under test: a scratch working directory and
// the game state that loadgame resets.
#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "ai/checkAI.h"
#include "rules/settings.h"

int16_t g_s_dura = 0;  // the search's forecast counter; the search itself is not linked here

static void nowait() {}
void (*settings_releasewait)() = nowait;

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
