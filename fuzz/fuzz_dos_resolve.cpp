// Fuzzes the DOS name mapping: whatever the name, a resolved path stays below the working
// directory.
#include <sys/stat.h>

#include <string>

#include "platform/dosfile.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool made = false;
  fuzz_enter_scratch_dir();
  if (!made) {  // a small tree with entries that differ only in case
    mkdir("QorV", 0777);
    mkdir("qorv", 0777);
    mkdir("CData", 0777);
    fuzz_writefile("CData/a.frm", nullptr, 0);
    fuzz_writefile("CData/A.FRM", nullptr, 0);
    fuzz_writefile("QorV/x.ckr", nullptr, 0);
    made = true;
  }
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.c_str();  // a C string ends at its first zero
  std::string path;
  for (bool create : {false, true}) {
    if (dos_resolve(name.c_str(), create, &path) != DOSFILE_OK) continue;
    if (path.empty() || path[0] == '/') __builtin_trap();
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      std::string part = path.substr(start, end - start);
      if (part.empty() || part == "." || part == "..") __builtin_trap();
      start = end + 1;
    }
  }
  return 0;
}
