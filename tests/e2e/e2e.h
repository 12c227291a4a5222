// Helpers of the end-to-end tests: fresh run directories with generated assets, runs of the
// headless harness with a script, and the pictures and files a run leaves.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "scratch.h"
#include "test_assets.h"

namespace e2e {
namespace fs = std::filesystem;
using Result = CommandResult;

inline std::string bin(const char* name) { return std::string(CHECKERS_BINARY_DIR) + "/" + name; }

inline Bytes readbytes(const std::string& path) { return readfile(path); }
inline void writebytes(const std::string& path, const Bytes& b) { writefile(path, b); }

// The generated assets, drawn once by the build (its test-assets target) and copied into each
// run directory. The stamp is written after the last file.
inline const std::string& asset_master() {
  static const std::string dir = [] {
    const std::string d = test_assets();
    if (d.empty())
      throw std::runtime_error(std::string("the test assets are not drawn in ") + CHECKERS_TEST_ASSETS_DIR +
                               ": build the test-assets target");
    return d;
  }();
  return dir;
}

// A scanned-out picture read back from a capture (binary PPM).
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  bool valid() const { return width > 0 && height > 0; }
};
inline Picture readppm(const std::string& path) {
  Picture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255) return Picture{};
  in.get();
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  if (!in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()))) return Picture{};
  return p;
}

// A temporary directory holding the run directory (run/), captures (cap/) and the script.
class Game {
 public:
  explicit Game(const Bytes& cfg = {1, 1, 0}) : top_(scratch_.path()) {
    if (!scratch_.ok()) throw std::runtime_error("no scratch directory");
    fs::copy(asset_master(), run(), fs::copy_options::recursive);
    fs::create_directory(cap());
    if (!cfg.empty()) writebytes(run("checkers.cfg"), cfg);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  std::string run(const std::string& file = "") const { return top_ + "/run" + (file.empty() ? "" : "/" + file); }
  std::string cap(const std::string& file = "") const { return top_ + "/cap" + (file.empty() ? "" : "/" + file); }
  Picture capture(const std::string& name) const { return readppm(cap(name + ".ppm")); }

  // Runs checkers-headless on the run directory with `script` and the extra arguments, on the
  // virtual clock unless they choose one: the same script then gives the same frames on any
  // host at any load.
  Result play(const std::string& script, const std::string& args = "", const char* program = "checkers-headless") const {
    const std::string clock = args.find("--clock") == std::string::npos ? " --clock virtual " : " ";
    const std::string sp = top_ + "/script.txt";
    {
      std::ofstream out(sp);
      out << script;
    }
    return run_command(shellquote(bin(program)) + " --run-dir " + shellquote(run()) + " --captures " +
                       shellquote(cap()) + " --script " + shellquote(sp) + clock + args);
  }

 private:
  const ScratchDir scratch_{"checkers-e2e"};
  const std::string top_;
};

// A 64-byte saved game from a list of (x, y, code).
struct Square {
  int x, y;
  unsigned char code;
};
inline Bytes position(std::initializer_list<Square> squares) {
  Bytes b(64, 0);
  for (const Square& s : squares) b[8 * s.x + s.y] = s.code;
  return b;
}
inline Bytes start_position() {
  Bytes b(64, 0);
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++)
      if ((x + y) % 2 == 0) b[8 * x + y] = x <= 2 ? 1 : x >= 5 ? 2 : 0;
  return b;
}

// Script pieces. Menu buttons (inside their hover regions), a drag between two squares.
constexpr const char* kSave = "520 270";
constexpr const char* kLoad = "520 205";
inline std::string click(const char* at) { return std::string("click ") + at + "\nframes 3\n"; }
inline std::string drag(int fx, int fy, int tx, int ty) {
  return "move " + std::to_string(fx * 60 + 30) + " " + std::to_string(fy * 60 + 30) +
         "\nframes 2\ndown\nframes 3\nmove " + std::to_string(tx * 60 + 30) + " " + std::to_string(ty * 60 + 30) +
         "\nframes 3\nup\nframes 3\n";
}
// The first frames of the game screen after the timed start-up.
constexpr const char* kStarted = "frames 3\n";
}  // namespace e2e
