// What the readers need from outside the files under test: a scratch working directory, no backend.
#include "support.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/vpc.h"

// The readers run without a virtual PC, so there is no backend that keeps placed files elsewhere.
const vpc::Backend* vpc::backend() { return nullptr; }

namespace {
std::string scratch;

// The scratch directory goes when the fuzzer ends normally (its time is up, or its runs are
// done); fuzz/run.sh also runs the targets inside a directory of its own that it removes.
void removescratch() {
  if (scratch.empty() || chdir("/") != 0) return;
  nftw(scratch.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}
}  // namespace

void fuzz_enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/checkers-fuzz-XXXXXX";
  if (!mkdtemp(&tmpl[0]) || chdir(tmpl.c_str()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  scratch = tmpl;
  std::atexit(removescratch);
  done = true;
}

void fuzz_writefile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}
