// The installed layout: the shared pictures beside the executable, the player's own directory.
#include "layout.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/dosfile.h"
#include "platform/hostdirs.h"
#include "platform/newfile.h"

bool installed_data_dir(std::string* dir) {
  std::string bin;
  if (!vpc::exe_dir(&bin)) return false;
  // The build defines where the data lies relative to the installed programs.
  const std::string data = bin + "/" + CHECKERS_DATA_FROM_BIN;
  struct stat st;
  if (stat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *dir = data;
  return true;
}

bool source_run_dir(std::string* dir) {
  const char* env = std::getenv("CHECKERS_RUN_DIR");
  if (env && *env) {
    *dir = env;
    return true;
  }
  std::string bin, line;
  if (!vpc::exe_dir(&bin)) return false;
  std::ifstream in(bin + "/checkers-run-dir");
  if (!std::getline(in, line) || line.empty()) return false;
  *dir = line;
  return true;
}

bool player_dir(std::string* dir, std::string* why) {
  std::string d;
  if (!vpc::user_data_dir("checkers", &d, why) || !vpc::make_dirs(d, why)) return false;
  *dir = d;
  return true;
}

bool installed_start(std::string* run_dir, std::string* why) {
  run_dir->clear();
  std::string data, home;
  if (!installed_data_dir(&data)) return true;
  if (!player_dir(&home, why)) return false;
  // The first start gets the setup's defaults; an existing file, even an invalid one, is the
  // player's and stays (the game says what is wrong with it).
  struct stat st;
  const std::string cfg = home + "/checkers.cfg";
  if (lstat(cfg.c_str(), &st) != 0 && errno == ENOENT) {
    const newfile_result r = newfile_write(cfg, kDefaultSettings, sizeof kDefaultSettings);
    if (r != NEWFILE_OK) {
      *why = "cannot write " + cfg + ": " + newfile_strerror(r);
      return false;
    }
  }
  dos_set_shared_dir(data.c_str());
  *run_dir = home;
  return true;
}
