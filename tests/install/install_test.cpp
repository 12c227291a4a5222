// The installed game: cmake --install into a temporary root (made read-only), the player's files
// in their data directory, the installed pictures behind the player's own, the desktop files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "../e2e/e2e.h"
#include "xvfb.h"

namespace {
using namespace e2e;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }


// Everything about a tree that a write would change: each entry's type, mode, size, time and bytes.
using Manifest = std::map<std::string, std::string>;
Manifest manifest(const std::string& top) {
  Manifest m;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::string v = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime);
    if (S_ISREG(st.st_mode)) {
      const Bytes b = readbytes(e.path());
      v += " " + std::to_string(std::hash<std::string>()(std::string(b.begin(), b.end())));
    }
    m[e.path().string().substr(top.size())] = v;
  }
  return m;
}

// A 60 x 60 24-bit BMP of one colour: a square picture of the player's own.
Bytes solid_bmp(unsigned char r, unsigned char g, unsigned char b) {
  const int w = 60, h = 60, row = w * 3, size = 54 + row * h;
  Bytes f(54, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, row * h, 4);
  for (int i = 0; i < w * h; i++) f.insert(f.end(), {b, g, r});
  return f;
}

class Installed : public ::testing::Test {
 protected:
  // One installation for the whole suite, the harness beside the game.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("checkers-install");
    ASSERT_TRUE(scratch_->ok());
    top_ = scratch_->path();
    const std::string install = "DESTDIR=" + shellquote(root()) + " cmake --install " + shellquote(CHECKERS_BINARY_DIR) +
                                " --prefix /usr";
    const Result r = run_command(install + " && " + install + " --component harness");
    ASSERT_EQ(r.status, 0) << r.err;
    // The installed tree is read-only, as a package's files are for a player.
    ASSERT_EQ(std::system(("chmod -R a-w " + shellquote(root())).c_str()), 0);
    before_ = new Manifest(manifest(root()));
  }
  static void TearDownTestSuite() {
    delete scratch_;  // the read-only tree too
    scratch_ = nullptr;
    delete before_;
  }
  void SetUp() override {
    ASSERT_FALSE(top_.empty());
    home_ = top_ + "/home-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(home_ + "/cwd");
  }
  void TearDown() override {
    // Nothing a test ran may have written into the installed tree.
    EXPECT_TRUE(manifest(root()) == *before_) << "the installed tree changed";
  }

  static std::string root(const std::string& rest = "") { return top_ + "/root" + rest; }
  static std::string prog(const char* name) { return root("/usr/bin/") + name; }
  std::string data() const { return home_ + "/data/checkers"; }
  // A program of the installed tree, started in an empty directory with the test's own home.
  Result run(const std::string& cmdline, const std::string& env = "") const {
    return run_command("cd " + shellquote(home_ + "/cwd") + " && env -u XDG_DATA_HOME HOME=" + shellquote(home_) +
                  " XDG_DATA_HOME=" + shellquote(home_ + "/data") + " " + env + " " + cmdline);
  }
  Result play(const std::string& script) const {
    const std::string sp = home_ + "/script.txt";
    std::ofstream(sp) << script;
    fs::create_directories(home_ + "/cap");
    return run(shellquote(prog("checkers-headless")) + " --script " + shellquote(sp) + " --captures " +
               shellquote(home_ + "/cap"));
  }
  bool cwd_empty() const { return fs::is_empty(home_ + "/cwd"); }

  static ScratchDir* scratch_;
  static std::string top_;
  static Manifest* before_;
  std::string home_;
};
ScratchDir* Installed::scratch_ = nullptr;
std::string Installed::top_;
Manifest* Installed::before_ = nullptr;

TEST_F(Installed, TreeHoldsTheProgramsPicturesAndDesktopFiles) {
  for (const char* p : {"checkers-setup", "checkers-engine", "checkers-assets", "checkers-headless"})
    EXPECT_TRUE(fs::exists(prog(p))) << p;
#ifdef CHECKERS_HAVE_WINDOW
  EXPECT_TRUE(fs::exists(prog("checkers")));
#endif
  // Only the pictures: no settings, saved game or screenshot of a developer's run directory.
  std::vector<std::string> shared;
  for (const auto& e : fs::directory_iterator(root("/usr/share/checkers"))) shared.push_back(e.path().filename());
  std::sort(shared.begin(), shared.end());
  EXPECT_EQ(shared, (std::vector<std::string>{"CData", "QORV"}));
  Result r = run(shellquote(prog("checkers-assets")) + " check " + shellquote(root("/usr/share/checkers")));
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  // The icon in each size, as PNG of that size.
  for (int n : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string s = std::to_string(n);
    const Bytes png = readbytes(root("/usr/share/icons/hicolor/" + s + "x" + s + "/apps/checkers.png"));
    ASSERT_GE(png.size(), 24u) << n;
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    const int w = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
    const int h = png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23];
    EXPECT_EQ(w, n);
    EXPECT_EQ(h, n);
  }
  // A manual page for each program, readable without a warning.
  // (the harness's with the harness)
  for (const char* p : {"checkers", "checkers-setup", "checkers-engine", "checkers-assets", "checkers-headless"}) {
    r = run("zcat " + shellquote(root("/usr/share/man/man6/") + p + ".6.gz") + " | groff -man -ww -z -Tutf8");
    EXPECT_EQ(r.status, 0) << p;
    EXPECT_EQ(r.err, "") << p;
  }
}

TEST_F(Installed, DesktopEntryAndMetadataValidate) {
  const std::string desktop = root("/usr/share/applications/org.example.checkers.desktop");
  const std::string meta = root("/usr/share/metainfo/org.example.checkers.metainfo.xml");
  ASSERT_TRUE(fs::exists(desktop));
  ASSERT_TRUE(fs::exists(meta));
  if (!have("desktop-file-validate") || !have("appstream-util")) GTEST_SKIP() << "desktop-file-utils or appstream-util missing";
  Result r = run("desktop-file-validate " + shellquote(desktop));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = run("appstream-util validate-relax --nonet " + shellquote(meta));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (have("appstreamcli")) {
    // Not even a pedantic remark: a reverse-DNS id that names the desktop file, a developer, a
    // content rating.
    r = run("appstreamcli validate --no-net --pedantic " + shellquote(meta));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\nE:"), std::string::npos) << r.out;
    for (const char* kind : {"E:", "W:", "I:", "P:"}) EXPECT_EQ(r.out.find(kind), std::string::npos) << r.out;
  }
  // The desktop file is named by the metadata's id, as the software centres look it up.
  const std::string text = readtext(meta);
  EXPECT_NE(text.find("<id>org.example.checkers</id>"), std::string::npos);
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">org.example.checkers.desktop</launchable>"), std::string::npos);
}

// The first start writes the defaults; a save and F10 land in the player's directory, a picture
// of the player's own is shown instead of the installed one, and nothing else is written.
TEST_F(Installed, FirstStartSaveScreenshotAndOwnPicture) {
  // The light squares are the player's magenta; the name in another letter case.
  fs::create_directories(data() + "/qorv");
  writebytes(data() + "/qorv/GMARB.CKR", solid_bmp(255, 0, 255));
  const Result r = play(std::string(kStarted) + "key f10\nframes 2\n" + click(kSave) + "capture main\n");
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(readbytes(data() + "/checkers.cfg"), (Bytes{1, 1, 0}));
  EXPECT_EQ(readbytes(data() + "/Save.csg"), start_position());
  EXPECT_EQ(fs::file_size(data() + "/check0.bmp"), 54u + 640 * 480 * 3);
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(home_)) files.push_back(e.path().string().substr(home_.size()));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"/cap", "/cap/main.ppm", "/cwd", "/data", "/data/checkers",
                                             "/data/checkers/Save.csg", "/data/checkers/check0.bmp",
                                             "/data/checkers/checkers.cfg", "/data/checkers/qorv",
                                             "/data/checkers/qorv/GMARB.CKR", "/script.txt"}));

  const Picture p = readppm(home_ + "/cap/main.ppm");
  ASSERT_TRUE(p.valid());
  // The board shades its squares, so the player's magenta shows as a darker magenta.
  auto magenta = [](const unsigned char* px) { return px[0] > 64 && px[0] == px[2] && px[1] == 0; };
  EXPECT_TRUE(magenta(p.at(1 * 60 + 30, 0 * 60 + 30)));   // an empty square of that picture
  EXPECT_FALSE(magenta(p.at(1 * 60 + 5, 1 * 60 + 5)));    // the other squares' installed picture
}

TEST_F(Installed, PlayerDirectoryFollowsXdgDataHome) {
  struct Case {
    const char* name;
    std::string env;   // the environment of the run
    std::string cfg;   // where the first start writes
  };
  const Case cases[] = {
      {"absolute XDG_DATA_HOME", "", "/data/checkers/checkers.cfg"},
      {"unset", "-u XDG_DATA_HOME", "/.local/share/checkers/checkers.cfg"},
      {"empty", "XDG_DATA_HOME=", "/.local/share/checkers/checkers.cfg"},
      {"relative (ignored)", "XDG_DATA_HOME=data", "/.local/share/checkers/checkers.cfg"},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_ + "/data");
    fs::remove_all(home_ + "/.local");
    const Result r = run("env " + c.env + " " + shellquote(prog("checkers-headless")));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(readbytes(home_ + c.cfg), (Bytes{1, 1, 0})) << c.name;
    EXPECT_TRUE(cwd_empty()) << c.name;
  }
}

TEST_F(Installed, PlayersSettingsAreKeptAndSetupEditsThem) {
  fs::create_directories(data());
  writebytes(data() + "/checkers.cfg", {5, 0, 1});
  Result r = play("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readbytes(data() + "/checkers.cfg"), (Bytes{5, 0, 1}));

  r = run(shellquote(prog("checkers-setup")) + " --outmode 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readbytes(data() + "/checkers.cfg"), (Bytes{2, 0, 1}));
  fs::remove(data() + "/checkers.cfg");
  r = run(shellquote(prog("checkers-setup")) + " --defaults");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readbytes(data() + "/checkers.cfg"), (Bytes{1, 1, 0}));
  EXPECT_TRUE(cwd_empty());
}

TEST_F(Installed, UnusablePlayerDirectoryIsReported) {
  writebytes(home_ + "/data", {1});  // a file where the directory should be
  const Result r = play("");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("checkers-headless: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/data"), std::string::npos) << r.err;
#ifdef CHECKERS_HAVE_WINDOW
  const Result w = run(shellquote(prog("checkers")));
  EXPECT_EQ(w.status, 1);
  EXPECT_NE(w.err.find("checkers: cannot create"), std::string::npos) << w.err;
#endif
  EXPECT_TRUE(cwd_empty());
}

#ifdef CHECKERS_HAVE_WINDOW
TEST_F(Installed, HelpAndVersionAnswerWithoutStartingTheGame) {
  Result r = run(shellquote(prog("checkers")) + " --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: checkers", 0), 0u) << r.out;
  r = run(shellquote(prog("checkers")) + " --version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("checkers ") + CHECKERS_VERSION + "\n");
  // The one argument of the game itself is the search; anything else is named.
  const struct {
    const char *args, *unknown;
  } bad[] = {{" --level 3", "unknown option '--level'"},
              {" --full-width --level", "unknown option '--level'"},
              {" full-width", "unexpected argument 'full-width'"}};
  for (const auto& b : bad) {
    r = run(shellquote(prog("checkers")) + b.args);
    EXPECT_EQ(r.status, 2) << b.args;
    EXPECT_EQ(r.err.rfind(std::string("checkers: ") + b.unknown, 0), 0u) << r.err;
  }
  r = run(shellquote(prog("checkers")) + " --full-width --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--full-width"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(home_ + "/data")) << "answering must not make the player's directory";
}

// The windowed game as a player starts it: by name from the PATH, with a fresh home, under Xvfb.
TEST_F(Installed, WindowStartsFromThePathAndKeepsTheScreenshotInTheHome) {
  for (const char* t : {"Xvfb", "xdotool"})
    if (!have(t)) GTEST_SKIP() << t << " is not installed";
  const std::string xdir = home_ + "/x";
  fs::create_directories(xdir);
  // The game is ended first if the test fails, then its display.
  testx::VirtualX xvfb;
  struct Stop {
    std::string pidfile;
    ~Stop() {
      const std::string pid = readtext(pidfile);
      if (!pid.empty()) std::system(("kill " + pid.substr(0, pid.find('\n')) + " 2>/dev/null").c_str());
    }
  } game{xdir + "/game.pid"};
  const std::string display = xvfb.display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  const std::string status = xdir + "/status";
  const std::string start = "(cd " + shellquote(home_ + "/cwd") + " && env -i HOME=" + shellquote(home_) +
                            " PATH=" + shellquote(root("/usr/bin") + ":/usr/bin:/bin") + " DISPLAY=" + display +
                            " VPC_SCALE=1 checkers >" + shellquote(xdir + "/out") + " 2>&1 & echo $! >" +
                            shellquote(xdir + "/game.pid") + "; wait $!; echo $? >" + shellquote(status) + ") &";
  ASSERT_EQ(std::system(start.c_str()), 0);
  auto x = [&](const std::string& args) {
    return std::system(("DISPLAY=" + display + " " + args + " >/dev/null 2>&1").c_str());
  };
  ASSERT_EQ(x("timeout 20 xdotool search --sync --name '^Checkers$'"), 0) << readtext(xdir + "/out");
  const std::string dir = home_ + "/.local/share/checkers";
  EXPECT_EQ(readbytes(dir + "/checkers.cfg"), (Bytes{1, 1, 0}));
  // F10 each second until the game is past its start-up pictures and takes the screenshot. The
  // wait is bounded only against a hang: a busy host stretches the start-up.
  for (int i = 0; i < 600 && !fs::exists(dir + "/check0.bmp"); i++) {
    if (i % 10 == 0) x("xdotool key F10");
    pause_ms(100);
  }
  ASSERT_TRUE(fs::exists(dir + "/check0.bmp")) << "no screenshot: " << readtext(xdir + "/out");
  EXPECT_EQ(fs::file_size(dir + "/check0.bmp"), 54u + 640 * 480 * 3);
  // Esc, the closing screen's 4 seconds, Esc: the game ends with status 0. An Esc typed during
  // the 4 seconds waits in the buffer too, so one more each second until the game has ended.
  x("xdotool key Escape");
  pause_ms(4000);
  std::string st;
  for (int i = 0; i < 600 && st.empty(); i++) {
    if (i % 10 == 0) x("xdotool key Escape");
    pause_ms(100);
    st = readtext(status);
  }
  EXPECT_EQ(st, "0\n") << readtext(xdir + "/out");
  EXPECT_TRUE(cwd_empty());
}
#endif

}  // namespace
