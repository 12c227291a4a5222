// F10: the back buffer written to the first free name of check0.bmp, check1.bmp, ...
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "media/bmp.h"
#include "platform/dosfile.h"

int screenshotcounter = 0;

namespace {

// The number of a name of the series in any letter case ("CHECK12.BMP" is 12), or -1. Only
// the spelling the series writes counts: "check012.bmp" is not check12.bmp.
int seriesnumber(const std::string& name) {
  const size_t n = name.size();
  if (n < 10) return -1;
  auto same = [&](size_t at, const char* s) {
    for (size_t i = 0; s[i]; i++)
      if (std::tolower(static_cast<unsigned char>(name[at + i])) != s[i]) return false;
    return true;
  };
  if (!same(0, "check") || !same(n - 4, ".bmp")) return -1;
  const std::string digits = name.substr(5, n - 9);
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
  long long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v > INT_MAX ? -1 : static_cast<int>(v);
}

// The numbers from `from` on that the working directory already uses, sorted: one scan of the
// directory, however many shots it holds.
std::vector<int> takennumbers(int from) {
  std::vector<std::string> names;
  std::vector<int> taken;
  if (dos_listdir("", &names) != DOSFILE_OK) return taken;
  for (const std::string& n : names) {
    int v = seriesnumber(n);
    if (v >= from) taken.push_back(v);
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

}  // namespace

void screenshot() {
  if (!bbuffer) return;
  newfile nf;
  if (!dos_newfile_open(&nf)) return;
  if (fwriteBMP24(nf.f, bbuffer, 640, 480) == 0) {
    // The finished file takes the first free name; linking never replaces an entry, so a name
    // taken meanwhile only moves it on to the next number.
    const std::vector<int> taken = takennumbers(screenshotcounter);
    size_t next = 0;
    while (screenshotcounter < INT_MAX) {
      while (next < taken.size() && taken[next] < screenshotcounter) next++;
      if (next < taken.size() && taken[next] == screenshotcounter) {
        screenshotcounter++;
        continue;
      }
      char fname[50];
      std::snprintf(fname, sizeof fname, "check%d.bmp", screenshotcounter);
      dosfile_error e = dos_newfile_link(&nf, fname);
      if (e != DOSFILE_EXISTS) {
        if (e == DOSFILE_OK) screenshotcounter++;
        break;
      }
      screenshotcounter++;
    }
  }
  newfile_close(&nf);
}
