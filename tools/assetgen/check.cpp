// checkers-assets check: reads every asset back as the game does and names whatever is wrong.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "core/assets.h"
#include "media/bmp.h"
#include "media/chkFONT.h"
#include "platform/dosfile.h"

namespace {

// Enters an asset directory and walks the manifest, resolving each DOS-style path and opening it
// with a loader that suits its kind. Directories are also searched for names that differ only in
// case. Problems go to stderr and are counted; the count decides between status 0 and 1, while 2
// means that the directory could not be entered.
std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Entries of a directory (relative to the working directory) that differ only in case.
int case_clashes(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened adds nothing to the count.
  if (!d) return 0;
  std::map<std::string, std::string> seen;
  int bad = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // Keys are lower-cased names and values the spelling met first, so three spellings of one name
    // count as two clashes, both reported against the first.
    auto it = seen.find(lower(n));
    if (it != seen.end()) {
      std::fprintf(stderr, "checkers-assets: %s: %s and %s differ only in case\n", dir.c_str(),
                   it->second.c_str(), n.c_str());
      ++bad;
    } else {
      seen[lower(n)] = n;
    }
  }
  closedir(d);
  return bad;
}

// One asset, read the way the game reads it; returns the problem, empty when fine.
std::string check_one(const ag::Expect& e) {
  std::string dos = e.dir + "\\" + e.name;
  std::string host;
  dosfile_error err = dos_resolve(dos.c_str(), false, &host);
  if (err != DOSFILE_OK) return err == DOSFILE_NOTFOUND ? "missing" : dos_strerror(err);
  int w = -1, h = -1;
  char buf[64];
  switch (e.kind) {
    case ag::Kind::picture: {
      _BGR* p = loadBMP(dos.c_str(), &w, &h);
      std::free(p);
      if (!p) return "not a readable picture";
      break;
    }
    case ag::Kind::map:
    case ag::Kind::bolt: {
      unsigned char* p = loadBMP8(dos.c_str(), &w, &h);
      std::free(p);
      if (!p) return "not a readable index map";
      // Bolts have a permitted range, not a fixed size, so they return before the exact comparison
      // below: 619 x 458 passes, 620 x 458 does not.
      if (e.kind == ag::Kind::bolt) {
        if (w < 1 || w >= 620 || h < 1 || h > 458) {
          std::snprintf(buf, sizeof buf, "is %d x %d, must be narrower than 620 and at most 458 rows", w, h);
          return buf;
        }
        return "";
      }
      break;
    }
    case ag::Kind::palette: {
      struct stat st;
      // stat needs the resolved host path; the loaders take the DOS spelling.
      if (stat(host.c_str(), &st) != 0 || st.st_size != 1024) return "is not 1024 bytes";
      return "";
    }
    case ag::Kind::font:
      if (!fontusable(dos.c_str())) return "is not an 8 x 16 font of 256 glyphs";
      return "";
  }
  // Only pictures and plain index maps get here; the other kinds have already returned.
  if (w != e.w || h != e.h) {
    std::snprintf(buf, sizeof buf, "is %d x %d, must be %d x %d", w, h, e.w, e.h);
    return buf;
  }
  return "";
}

}  // namespace

int assets_check(const std::string& dir) {
  struct stat st;
  // The manifest's paths are relative, so the working directory must change before anything is
  // resolved.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "checkers-assets: cannot enter %s\n", dir.c_str());
    return 2;
  }
  int bad = case_clashes(".");
  std::vector<ag::Expect> all = ag::manifest();
  std::map<std::string, bool> dirs;
  for (const ag::Expect& e : all) {
    // Many assets can share a directory; remembering it keeps its clashes from being counted
    // again.
    if (!dirs.count(e.dir)) {
      std::string host;
      if (dos_resolve(e.dir.c_str(), false, &host) == DOSFILE_OK) bad += case_clashes(host);
      dirs[e.dir] = true;
    }
    std::string why = check_one(e);
    if (!why.empty()) {
      std::fprintf(stderr, "checkers-assets: %s\\%s: %s\n", e.dir.c_str(), e.name.c_str(), why.c_str());
      ++bad;
    }
  }
  // The game also spells some names differently; each must find the same file.
  for (const char* alias : {"QorV\\N_Def.icn", "qorV\\chkr.rff", "QorV\\whitek0.ckr", "QorV\\whitek02.ckr",
                            "CData\\logo01.frm"}) {
    std::string host;
    dosfile_error err = dos_resolve(alias, false, &host);
    if (err != DOSFILE_OK) {
      std::fprintf(stderr, "checkers-assets: %s: %s\n", alias, dos_strerror(err));
      ++bad;
    }
  }
  if (bad) {
    std::fprintf(stderr, "checkers-assets: %d problem%s in %s\n", bad, bad == 1 ? "" : "s", dir.c_str());
    return 1;
  }
  std::printf("checkers-assets: %zu files in %s are complete\n", all.size(), dir.c_str());
  return 0;
}
