// The display's side of the virtual PC: frames handed over by the thread that draws, only what
// changed, never a frame caught half-written; and the fitting of a picture to a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "freshpc.h"
#include "levels.h"
#include "platform/conio.h"
#include "platform/go32.h"
#include "platform/nearptr.h"
#include "platform/vpc.h"

namespace {

class HandOver : public FreshPc {
 protected:
  // 640 x 480 x 24, linear (1920 bytes a row), its first frame taken into f.
  static void start24(vpc::Frame& f);
};

// A poll of the game thread: one of the moments a frame is handed over.
void poll() { kbhit(); }

vpc::Rect taken(vpc::Frame& f) { return vpc::take_frame(f); }

void HandOver::start24(vpc::Frame& f) {
  set_mode(0x4F02, 0x4112);
  vpc::request_frame();
  poll();
  taken(f);
}

void expect_rect(const vpc::Rect& r, int x0, int y0, int x1, int y1, const char* what) {
  EXPECT_EQ(r.x0, x0) << what;
  EXPECT_EQ(r.y0, y0) << what;
  EXPECT_EQ(r.x1, x1) << what;
  EXPECT_EQ(r.y1, y1) << what;
}

TEST_F(HandOver, OnlyARequestedFrameIsCopiedAndOnlyWhatChanged) {
  set_mode(0x4F02, 0x4112);  // 640 x 480 x 24, linear
  vpc::Frame f;
  poll();
  EXPECT_TRUE(taken(f).empty()) << "nothing was asked for";
  vpc::request_frame();
  EXPECT_TRUE(vpc::frame_requested());
  EXPECT_TRUE(taken(f).empty()) << "asked for, but not handed over before the next poll";
  poll();
  EXPECT_FALSE(vpc::frame_requested());
  expect_rect(taken(f), 0, 0, 640, 480, "the first frame of a mode is whole");
  EXPECT_TRUE(taken(f).empty()) << "taken once";

  uint8_t* vram = vpc::video_memory();
  vram[(10 * 640 + 5) * 3 + 1] = 200;  // green of (5, 10)
  vram[(12 * 640 + 7) * 3] = 100;      // blue of (7, 12)
  poll();
  EXPECT_TRUE(taken(f).empty()) << "a change is handed over only on request";
  vpc::request_frame();
  poll();
  expect_rect(taken(f), 5, 10, 8, 13, "the rows and columns that changed");
  vpc::Picture shown;
  vpc::decode_frame(f, {0, 0, 640, 480}, shown);
  EXPECT_EQ(shown.px, vpc::scan_out().px) << "the frame decodes as the scan-out";

  vpc::request_frame();
  poll();
  EXPECT_TRUE(taken(f).empty()) << "nothing changed";

  // Two hand-overs between takes: the display gets both changes.
  vram[0] = 1;
  vpc::request_frame();
  poll();
  vram[(479 * 640 + 639) * 3] = 1;
  vpc::request_frame();
  poll();
  expect_rect(taken(f), 0, 0, 640, 480, "both corners");
}

// The changed columns of a row are found wherever in the row its changed bytes lie: at the
// ends, on and beside the edges of the 64-, 16- and 8-byte steps the search takes.
TEST_F(HandOver, TheChangedColumnsAreExactWhereverTheChangeLies) {
  vpc::Frame f;
  start24(f);
  uint8_t* vram = vpc::video_memory();
  const struct { int first, last; } changes[] = {
      {0, 0}, {1, 1}, {7, 7}, {8, 8}, {9, 9}, {15, 15}, {16, 16}, {23, 24}, {1911, 1911},
      {1912, 1912}, {1913, 1913}, {1919, 1919}, {0, 1919}, {5, 1914}, {8, 1911}, {100, 107},
      {63, 63},     {64, 64},     {65, 65},     {127, 128}, {60, 70},  {48, 1871}, {1855, 1855},
      {1856, 1856}, {1903, 1903}, {1904, 1904}, {1905, 1905}, {64, 1855}, {63, 1856}};
  for (const auto& c : changes) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    const int y = 77;
    vram[y * 1920 + c.first] ^= 0x5A;
    if (c.last != c.first) vram[y * 1920 + c.last] ^= 0xA5;
    vpc::request_frame();
    poll();
    expect_rect(taken(f), c.first / 3, y, c.last / 3 + 1, y + 1, "the changed pixels");
    vpc::Picture shown;
    vpc::decode_frame(f, {0, 0, 640, 480}, shown);
    EXPECT_EQ(shown.px, vpc::scan_out().px);
  }
}

TEST_F(HandOver, ChangesOnSeveralRowsGiveTheirUnionAndEveryChangedByte) {
  vpc::Frame f;
  start24(f);
  uint8_t* vram = vpc::video_memory();
  // Each set of bytes changed in one frame, row by row: later rows inside the columns found so
  // far, widening them at one end or both, or changed all over.
  const struct Change {
    int y, first, last;
  } frames[][4] = {
      {{10, 300, 330}, {20, 310, 312}, {30, 299, 331}, {40, 0, 1919}},
      {{5, 900, 900}, {6, 100, 1500}, {7, 50, 60}, {8, 1800, 1801}},
      {{0, 64, 64}, {479, 63, 1856}, {479, 1900, 1900}, {479, 70, 80}},
  };
  for (const auto& changes : frames) {
    int x0 = 640, x1 = 0, y0 = 480, y1 = 0;
    for (const Change& c : changes) {
      for (int i = c.first; i <= c.last; i += 7) vram[c.y * 1920 + i] ^= 0x3C;
      vram[c.y * 1920 + c.last] ^= 0x81;
      x0 = std::min(x0, c.first / 3), x1 = std::max(x1, c.last / 3 + 1);
      y0 = std::min(y0, c.y), y1 = std::max(y1, c.y + 1);
    }
    vpc::request_frame();
    poll();
    expect_rect(taken(f), x0, y0, x1, y1, "the union of the changes");
    vpc::Picture shown;
    vpc::decode_frame(f, {0, 0, 640, 480}, shown);
    EXPECT_EQ(shown.px, vpc::scan_out().px);
  }
}

TEST_F(HandOver, AModeSetOrANewPaletteGivesAWholeFrame) {
  set_mode(0x4F02, 0x4101);  // 640 x 480 x 8
  vpc::Frame f;
  vpc::request_frame();
  poll();
  taken(f);
  vpc::set_dac(3, {63, 0, 0});
  vpc::request_frame();
  poll();
  expect_rect(taken(f), 0, 0, 640, 480, "a DAC change in an 8-bit mode");
  set_mode(0x0013);
  vpc::set_dac(3, {63, 0, 0});  // a mode set resets the DAC
  vpc::video_memory()[0] = 3;
  vpc::request_frame();
  poll();
  expect_rect(taken(f), 0, 0, 320, 200, "mode 13h");
  vpc::Picture shown;
  vpc::decode_frame(f, {0, 0, 320, 200}, shown);
  ASSERT_EQ(shown.width, 320);
  EXPECT_EQ(shown.at(0, 0) >> 16, 255u);
  set_mode(0x0003);
  vpc::request_frame();
  poll();
  expect_rect(taken(f), 0, 0, 640, 480, "text mode");
  vpc::decode_frame(f, {0, 0, 640, 480}, shown);
  EXPECT_EQ(shown.at(0, 0), 0u) << "text mode shows black";
}

// A display that keeps only the decoded picture gets, take by take, the part that changed and
// the picture the scan-out shows: after changes on a few rows, nothing, a DAC change, other
// modes, and back.
TEST_F(HandOver, TakingDecodedGivesWhatChangedAndTheScanOut) {
  vpc::Picture shown;
  auto take = [&](int x0, int y0, int x1, int y1, const char* what) {
    vpc::request_frame();
    poll();
    expect_rect(vpc::take_decoded(shown), x0, y0, x1, y1, what);
    const vpc::Picture want = vpc::scan_out();
    EXPECT_EQ(shown.width, want.width) << what;
    EXPECT_EQ(shown.height, want.height) << what;
    EXPECT_TRUE(shown.px == want.px) << what;
  };
  set_mode(0x4F02, 0x4112);  // 640 x 480 x 24
  take(0, 0, 640, 480, "the first frame");
  uint8_t* vram = vpc::video_memory();
  vram[(10 * 640 + 5) * 3 + 1] = 200;
  vram[(300 * 640 + 630) * 3 + 2] = 9;
  take(5, 10, 631, 301, "two pixels");
  take(0, 0, 0, 0, "nothing changed");
  // Two hand-overs before a take: both changes.
  vram[0] = 1;
  vpc::request_frame();
  poll();
  vram[(479 * 640 + 639) * 3] = 1;
  take(0, 0, 640, 480, "both corners");
  set_mode(0x4F02, 0x4101);  // 640 x 480 x 8
  std::memset(vram, 3, 640 * 480);
  take(0, 0, 640, 480, "another depth");
  vpc::set_dac(3, {63, 0, 40});
  take(0, 0, 640, 480, "a DAC change in an 8-bit mode");
  vram[640 * 7 + 8] = 4;
  take(8, 7, 9, 8, "one pixel of 8 bits");
  set_mode(0x0013);
  vram[5] = 3;
  take(0, 0, 320, 200, "mode 13h");
  set_mode(0x0003);
  take(0, 0, 640, 480, "text mode");
  set_mode(0x4F02, 0x4112);
  take(0, 0, 640, 480, "24 bits again");
}

// The blocks of 16 columns marked as changed in one hand-over are exactly those whose decoded
// pixels changed: at the edges of blocks and of the row, in every row's own blocks, none for a
// byte the picture does not show, and for a DAC change those of the pixels of its entry.
TEST_F(HandOver, TakingDecodedMarksTheBlocksWhosePixelsChanged) {
  vpc::Picture shown;
  vpc::ChangeMap m;
  // One frame handed over and taken, as the display does at a refresh.
  auto hand_over = [&] {
    vpc::request_frame();
    poll();
    return vpc::take_decoded(shown, &m);
  };
  set_mode(0x4F02, 0x4129);  // 640 x 480 x 32
  hand_over();
  ASSERT_EQ(m.rows.size(), 480u);
  expect_rect(m.box, 0, 0, 640, 480, "a new picture changes all");
  EXPECT_EQ(m.rows[479], (uint64_t(1) << 40) - 1);
  uint8_t* vram = vpc::video_memory();
  const struct { int x, y; } pixels[] = {{0, 0}, {15, 0}, {16, 3}, {31, 3}, {639, 3}, {100, 200}, {101, 200}, {624, 479}};
  for (const auto& p : pixels) vram[(p.y * 640 + p.x) * 4 + 1] ^= 0x40;
  vram[(300 * 640 + 300) * 4 + 3] ^= 0xFF;  // the byte no colour comes from
  hand_over();
  std::vector<uint64_t> want(480, 0);
  for (const auto& p : pixels) want[size_t(p.y)] |= uint64_t(1) << (p.x / 16);
  EXPECT_TRUE(m.rows == want);
  expect_rect(m.box, 0, 0, 640, 480, "the blocks of the pixels");
  EXPECT_TRUE(shown.px == vpc::scan_out().px);
  vram[(300 * 640 + 300) * 4 + 3] ^= 0xFF;
  vram[(20 * 640 + 40) * 4] ^= 1;
  hand_over();
  expect_rect(m.box, 32, 20, 48, 21, "one pixel's block");
  EXPECT_TRUE(hand_over().empty());
  EXPECT_TRUE(m.box.empty());
  // A DAC change in an 8-bit mode hands over the whole picture; only the pixels of the entry
  // it changed come out different.
  set_mode(0x4F02, 0x4101);
  hand_over();
  vram[5 * 640 + 600] = 7;
  hand_over();
  vpc::set_dac(7, {10, 20, 30});
  hand_over();
  expect_rect(m.box, 592, 5, 608, 6, "the pixel of the entry");
  EXPECT_TRUE(shown.px == vpc::scan_out().px);
  // Mode 13h: a picture of another size, all of it changed.
  set_mode(0x0013);
  hand_over();
  ASSERT_EQ(m.rows.size(), 200u);
  expect_rect(m.box, 0, 0, 320, 200, "mode 13h");
  EXPECT_EQ(m.rows[0], (uint64_t(1) << 20) - 1);
}

// What a window shows of the taken picture at one scale: after each take only the blocks the
// take marked are drawn over what it showed (all of it when the picture changes size), as the
// window backend does.
struct Window {
  int scale;
  vpc::Fit fit;
  std::vector<uint32_t> px;
  void show(const vpc::Picture& p, const vpc::ChangeMap& m) {
    const int tw = 640 * scale, th = 480 * scale;
    if (fit.source_width() != p.width || fit.source_height() != p.height) {
      fit.set(p.width, p.height, tw, th);
      px.assign(size_t(tw) * th, 0);
      fit.draw(p, {0, 0, p.width, p.height}, px.data(), size_t(tw));
      return;
    }
    fit.draw_marked(p, m, px.data(), size_t(tw));
  }
};

// Take after take, in every kind of mode (8, 16, 24, 32 bits, mode 13h, and modes whose rows
// end inside a block and hold less than the picture): the picture is the scan-out, the map
// marks every block with a pixel that changed, and a window that draws only the marked blocks
// shows what drawing all of the picture shows. The changes: the first frame of a mode (after
// another mode), changes over several hand-overs before one take (one taken back), the last
// pixel of a row, a DAC entry changed under unchanged indices, the byte of 32 bits that
// shows no colour, and nothing; with the vector forms and the plain ones.
TEST_F(HandOver, AWindowThatDrawsTheMarkedBlocksShowsTheScanOut) {
  vpc::VbeConfig config = vpc::default_vbe_config();
  config.modes.push_back({0x170, vpc::kAttrUsual, 630, 400, 8});
  config.modes.push_back({0x171, vpc::kAttrUsual, 633, 470, 24});
  vpc::set_vbe_config(config);
  const struct Mode {
    const char* name;
    uint16_t number;  // 0x13: mode 13h
    int width, height, bytes;
  } modes[] = {{"640 x 480 x 8", 0x101, 640, 480, 1},  {"640 x 480 x 16", 0x111, 640, 480, 2},
               {"640 x 480 x 24", 0x112, 640, 480, 3}, {"640 x 480 x 32", 0x129, 640, 480, 4},
               {"mode 13h", 0x13, 320, 200, 1},        {"630 x 400 x 8", 0x170, 630, 400, 1},
               {"633 x 470 x 24", 0x171, 633, 470, 3}, {"640 x 480 x 8 again", 0x101, 640, 480, 1}};
  uint8_t* vram = vpc::video_memory();
  vpc::Picture shown, before;
  vpc::ChangeMap m;
  Window windows[] = {{1, {}, {}}, {2, {}, {}}};
  auto hand_over = [] {
    vpc::request_frame();
    poll();
  };
  auto take = [&](const std::string& what) {
    SCOPED_TRACE(what);
    before = shown;
    vpc::take_decoded(shown, &m);
    const vpc::Picture want = vpc::scan_out();
    ASSERT_EQ(shown.width, want.width);
    ASSERT_EQ(shown.height, want.height);
    EXPECT_TRUE(shown.px == want.px) << "the scan-out";
    ASSERT_EQ(m.rows.size(), size_t(shown.height));
    if (before.width == shown.width && before.height == shown.height) {
      int unmarked = 0;
      for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
          if (before.at(x, y) != shown.at(x, y))
            unmarked += !(m.rows[size_t(y)] >> (x / vpc::ChangeMap::kBlock) & 1) || x < m.box.x0 ||
                        x >= m.box.x1 || y < m.box.y0 || y >= m.box.y1;
      EXPECT_EQ(unmarked, 0) << "changed pixels the map does not mark";
    }
    for (Window& w : windows) {
      w.show(shown, m);
      std::vector<uint32_t> all(w.px.size());
      w.fit.draw(shown, {0, 0, shown.width, shown.height}, all.data(), size_t(640 * w.scale));
      EXPECT_TRUE(w.px == all) << "the window at x" << w.scale;
    }
  };
  // Each level of the kernels, from the highest.
  for (const pixels::Level level : levels::all()) {
    levels::At at(level);
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(mode.name) + ", " + pixels::level_name(level));
      if (mode.number == 0x13) set_mode(0x0013);
      else set_mode(0x4F02, uint16_t(0x4000 | mode.number));
      const size_t pitch = size_t(mode.width) * mode.bytes;
      for (size_t i = 0; i < pitch * mode.height; ++i) vram[i] = uint8_t(i * 7 + i / 613);
      hand_over();
      take("the first frame");

      auto byte = [&](int x, int y, int k = 0) -> uint8_t& { return vram[y * pitch + size_t(x) * mode.bytes + k]; };
      const int last = mode.width - 1, bottom = mode.height - 1;
      byte(0, 3) ^= 0x11;
      hand_over();
      byte(last, bottom, mode.bytes - 1) ^= 0x22;
      byte(40, 3) ^= 0x21;  // the row of the first change, another block
      byte(17, 9) ^= 0x44;
      hand_over();
      byte(17, 9) ^= 0x44;  // back as the display last took it
      byte(300, 100) ^= 0x08;
      hand_over();
      take("three hand-overs, one change taken back");

      byte(last, 50) ^= 0x01;
      byte(last - 16, 50) ^= 0x01;
      hand_over();
      take("the last pixels of a row");

      if (mode.bytes == 1) {
        vpc::set_dac(byte(5, 5), {1, 2, 3});
        hand_over();
        take("a DAC entry under unchanged indices");
        const vpc::DacEntry was = vpc::dac(byte(200, 150));
        vpc::set_dac(byte(200, 150), {60, 61, 62});
        hand_over();
        vpc::set_dac(byte(200, 150), was);
        byte(201, 150) ^= 0x80;
        hand_over();
        take("a DAC entry changed and back, and an index");
      }
      if (mode.bytes == 4) {
        byte(100, 7, 3) ^= 0xFF;
        hand_over();
        take("the byte that shows no colour");
        EXPECT_TRUE(m.box.empty());
      }
      hand_over();
      take("nothing");
      EXPECT_TRUE(m.box.empty());
    }
  }
}

// A picture of w x h (set) whose channel bytes, R, G, B in turn, are byte(0), byte(1), ...
template <typename F>
void fill(vpc::Picture& p, F byte) {
  p.px.resize(size_t(p.width) * p.height);
  for (size_t j = 0; j < p.px.size(); ++j)
    p.px[j] = uint32_t(byte(3 * j)) << 16 | uint32_t(byte(3 * j + 1)) << 8 | byte(3 * j + 2);
}

// Each frame fills the screen with one value; a frame seen with two values was torn.
bool whole(const vpc::Picture& p) {
  for (uint32_t v : p.px)
    if (v != p.px[0]) return false;
  return true;
}

// The display thread: asks and takes until stopped, counting the changed frames it saw in
// `seen` (which the other side reads while it runs) and the torn ones in `torn`.
// `decoded`: through take_decoded instead of take_frame and decode_frame.
void display(std::atomic<bool>& stop, int& torn, std::atomic<int>& seen, bool decoded) {
  vpc::Frame f;
  vpc::Picture shown;
  while (!stop) {
    vpc::request_frame();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    const vpc::Rect r = decoded ? vpc::take_decoded(shown) : vpc::take_frame(f);
    if (r.empty()) continue;
    if (!decoded) vpc::decode_frame(f, r, shown);
    if (!whole(shown)) ++torn;
    ++seen;
  }
}

// How long a side waits at most for the other before the test fails: a bound for a hang only,
// far beyond what the busiest host needs.
constexpr auto kPatience = std::chrono::seconds(120);

TEST_F(HandOver, TheGameThreadsFramesArriveWhole) {
  set_mode(0x4F02, 0x4112);
  uint8_t* vram = vpc::video_memory();
  for (const bool decoded : {false, true}) {
    SCOPED_TRACE(decoded ? "taken decoded" : "taken, then decoded");
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    int torn = 0;
    std::thread shower([&] { display(stop, torn, seen, decoded); });
    // At least 400 presents, and on until the display has taken a few of them however the host
    // schedules the two threads.
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    for (int k = 0; k < 400 || (seen < 3 && std::chrono::steady_clock::now() < give_up); ++k) {
      std::memset(vram, k & 255, 640 * 480 * 3);  // the present, with plain stores
      poll();
    }
    stop = true;
    shower.join();
    EXPECT_GE(seen.load(), 3);
    EXPECT_EQ(torn, 0);
  }
}

// A handler on the timer vector presents while the game thread computes (the thinking redraw).
std::atomic<int> handler_frames{0};
void presenting_handler() {
  const int k = ++handler_frames;
  std::memset(vpc::video_memory(), k & 255, 640 * 480 * 3);
}

TEST_F(HandOver, AHandlersFramesArriveWholeWhileTheGameComputes) {
  set_mode(0x4F02, 0x4112);
  handler_frames = 0;
  vpc::start_timer();
  _go32_dpmi_seginfo old{}, mine{};
  _go32_dpmi_get_protected_mode_interrupt_vector(8, &old);
  mine.pm_offset = reinterpret_cast<uintptr_t>(&presenting_handler);
  mine.pm_selector = _my_cs();
  _go32_dpmi_chain_protected_mode_interrupt_vector(8, &mine);
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  int torn = 0;
  std::thread shower([&] { display(stop, torn, seen, false); });
  // The game thread computes and polls the clock; it hands nothing over while the handler owns
  // the screen. It goes on until the handler has presented and the display has taken a few.
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while ((handler_frames < 4 || seen < 3) && std::chrono::steady_clock::now() < give_up) poll();
  stop = true;
  shower.join();
  _go32_dpmi_set_protected_mode_interrupt_vector(8, &old);
  EXPECT_GE(handler_frames.load(), 4);
  EXPECT_GE(seen.load(), 3);
  EXPECT_EQ(torn, 0);
}

// ---- Fitting ----

struct Coverage {
  std::vector<double> of;  // per source pixel, how many target pixels show it
  std::vector<int> pure;   // ... show it alone
};
Coverage coverage(int source, int target, bool rows) {
  vpc::Fit fit;
  // One axis at a time: a picture one pixel wide or high in the other.
  const int sw = rows ? 1 : source, sh = rows ? source : 1;
  fit.set(sw, sh, rows ? 1 : target, rows ? target : 1);
  Coverage c{std::vector<double>(size_t(source)), std::vector<int>(size_t(source))};
  // Source pixel i set alone to 255: its weight in each target pixel.
  for (int i = 0; i < source; ++i) {
    vpc::Picture p{sw, sh, std::vector<uint32_t>(size_t(source), 0)};
    p.px[size_t(i)] = 0xFF0000;
    std::vector<uint32_t> out(size_t(target), 0);
    fit.draw(p, {0, 0, sw, sh}, out.data(), rows ? 1 : size_t(target));
    for (uint32_t v : out) {
      const int r = int(v >> 16);
      c.of[size_t(i)] += r / 255.0;
      c.pure[size_t(i)] += r == 255;
    }
  }
  return c;
}

TEST(Fit, WholeFactorsAreExactBlocks) {
  for (int n : {1, 2, 3}) {
    vpc::Fit fit;
    fit.set(640, 480, 640 * n, 480 * n);
    vpc::Picture p{640, 480, {}};
    fill(p, [](size_t i) { return uint8_t(i * 7 + i / 1920); });
    std::vector<uint32_t> out(size_t(640 * n) * 480 * n);
    const vpc::Rect t = fit.draw(p, {0, 0, 640, 480}, out.data(), size_t(640 * n));
    EXPECT_EQ(t.x1, 640 * n);
    EXPECT_EQ(t.y1, 480 * n);
    int wrong = 0;
    for (int y = 0; y < 480 * n; ++y)
      for (int x = 0; x < 640 * n; ++x) {
        wrong += out[size_t(y) * 640 * n + x] != p.at(x / n, y / n);
      }
    EXPECT_EQ(wrong, 0) << "scale " << n;
  }
}

TEST(Fit, WholeFactorsDrawExactlyTheTargetOfAnyPart) {
  // Parts at the picture's edges and of every width near the vector steps; what lies outside a
  // part's target stays as it was.
  const vpc::Rect parts[] = {{0, 0, 640, 480}, {0, 0, 1, 1},    {639, 479, 640, 480}, {634, 5, 640, 6},
                             {1, 2, 5, 3},     {1, 2, 6, 4},    {3, 9, 12, 10},       {7, 100, 24, 102},
                             {600, 0, 637, 480}};
  vpc::Picture p{640, 480, {}};
  fill(p, [](size_t i) { return uint8_t(i * 13 + i / 1920 * 5); });
  for (int n : {1, 2, 3, 4}) {
    vpc::Fit fit;
    fit.set(640, 480, 640 * n, 480 * n);
    const size_t pitch = size_t(640 * n);
    for (const vpc::Rect& r : parts) {
      std::vector<uint32_t> out(pitch * 480 * n, 0xDEADBEEF);
      const vpc::Rect t = fit.draw(p, r, out.data(), pitch);
      EXPECT_EQ(t.x0, r.x0 * n);
      EXPECT_EQ(t.x1, r.x1 * n);
      EXPECT_EQ(t.y0, r.y0 * n);
      EXPECT_EQ(t.y1, r.y1 * n);
      int wrong = 0, touched = 0;
      for (int y = 0; y < 480 * n; ++y)
        for (int x = 0; x < 640 * n; ++x) {
          const uint32_t got = out[size_t(y) * pitch + x];
          if (x >= t.x0 && x < t.x1 && y >= t.y0 && y < t.y1) {
            wrong += got != p.at(x / n, y / n);
          } else {
            touched += got != 0xDEADBEEF;
          }
        }
      EXPECT_EQ(wrong, 0) << "scale " << n << ", part " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
      EXPECT_EQ(touched, 0) << "scale " << n << ", part " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
  }
}

TEST(Fit, TheVectorFormsDrawWhatThePlainOnesDraw) {
  // Whole factors with and without blended rows (mode 13h's 2.4 rows a row), a factor that
  // blends the columns too, and parts at the edges and of widths near the vector steps.
  struct Case {
    int sw, sh, tw, th;
  } cases[] = {{640, 480, 640, 480},  {640, 480, 1280, 960}, {640, 480, 2560, 1920}, {320, 200, 640, 480},
               {320, 200, 1280, 960}, {320, 200, 960, 720},  {640, 480, 800, 600}};
  const vpc::Rect parts[] = {{0, 0, 640, 480}, {0, 0, 1, 1},   {319, 199, 320, 200}, {300, 190, 320, 200},
                             {1, 2, 5, 3},     {3, 7, 21, 9},  {17, 100, 18, 140},   {2, 0, 300, 199},
                             {5, 20, 20, 22},  {1, 40, 48, 41}};
  for (const Case& c : cases) {
    vpc::Picture p{c.sw, c.sh, {}};
    fill(p, [](size_t i) { return uint8_t(i * 29 + i / 977); });
    vpc::Fit fit;
    fit.set(c.sw, c.sh, c.tw, c.th);
    // A target on a cache line, one pixel on and four pixels on: the large factors' stores take
    // one way for a target aligned to a line, another for one aligned to 16 bytes, and another
    // for the rest. Each level above plain is compared with plain.
    for (const vpc::Rect& r0 : parts)
      for (size_t off : {size_t(0), size_t(1), size_t(4)}) {
        const vpc::Rect r{std::min(r0.x0, c.sw - 1), std::min(r0.y0, c.sh - 1), std::min(r0.x1, c.sw), std::min(r0.y1, c.sh)};
        // Each target at its own place in its allocation; what lies around it stays as it was.
        const size_t n = size_t(c.tw) * c.th;
        auto place = [&](const std::vector<uint32_t>& v) {
          return (64 - reinterpret_cast<uintptr_t>(v.data()) % 64) % 64 / 4 + off;
        };
        auto untouched = [&](const std::vector<uint32_t>& v, size_t at) {
          return std::all_of(v.begin(), v.begin() + long(at), [](uint32_t e) { return e == 0x12345678; }) &&
                 std::all_of(v.begin() + long(at + n), v.end(), [](uint32_t e) { return e == 0x12345678; });
        };
        std::vector<uint32_t> plain(n + 40, 0x12345678);
        const size_t ap = place(plain);
        vpc::Rect tp;
        {
          levels::At at(pixels::Level::plain);
          tp = fit.draw(p, r, plain.data() + ap, size_t(c.tw));
        }
        EXPECT_TRUE(untouched(plain, ap));
        for (const pixels::Level level : levels::all()) {
          if (level == pixels::Level::plain) continue;
          std::vector<uint32_t> vec(n + 40, 0x12345678);
          const size_t av = place(vec);
          vpc::Rect tv;
          {
            levels::At at(level);
            tv = fit.draw(p, r, vec.data() + av, size_t(c.tw));
          }
          EXPECT_TRUE(untouched(vec, av));
          EXPECT_TRUE(tv.x0 == tp.x0 && tv.y0 == tp.y0 && tv.x1 == tp.x1 && tv.y1 == tp.y1);
          EXPECT_TRUE(std::equal(vec.begin() + long(av), vec.begin() + long(av + n), plain.begin() + long(ap)))
              << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th << ", part " << r.x0 << "," << r.y0 << " to "
              << r.x1 << "," << r.y1 << ", target at pixel " << av << ", " << pixels::level_name(level);
        }
      }
  }
}

TEST(Fit, Mode13hRowsAllLookTheSameHeight) {
  // 200 rows to 480n: 2.4n target rows each. Nearest-neighbour rows would be 2n or 3n tall.
  for (int n : {1, 2, 3}) {
    const Coverage rows = coverage(200, 480 * n, true);
    for (int i = 0; i < 200; ++i) {
      EXPECT_NEAR(rows.of[size_t(i)], 2.4 * n, 0.1 + 0.05 / n) << "row " << i << " at scale " << n;
      EXPECT_GE(rows.pure[size_t(i)], 2 * n - 1) << "row " << i << " at scale " << n;
    }
    // The columns double exactly.
    const Coverage cols = coverage(320, 640 * n, false);
    for (int i = 0; i < 320; ++i) EXPECT_EQ(cols.pure[size_t(i)], 2 * n) << "column " << i;
  }
}

// Drawing the marked blocks of a changed picture over what its old one drew gives what drawing
// all of the new one gives, in the vector and the plain forms, at whole factors (blocks drawn)
// and at others (the map's box drawn); the rectangle returned covers every target pixel that
// changed.
TEST(Fit, DrawingTheMarkedBlocksEqualsDrawingAll) {
  struct Case {
    int sw, sh, tw, th;
  } cases[] = {{640, 480, 640, 480}, {640, 480, 1280, 960}, {640, 480, 2560, 1920},
               {640, 480, 1920, 1440}, {320, 200, 1280, 960}, {640, 480, 800, 600},
               {640, 480, 1440, 1080}, {640, 480, 1366, 1024}};
  const struct { int x, y; } changes[] = {{0, 0}, {15, 0}, {16, 0}, {319, 1}, {320, 1}, {639, 2},
                                          {300, 100}, {301, 100}, {333, 100}, {5, 199}, {639, 479}};
  for (const Case& c : cases)
    for (const pixels::Level level : levels::all()) {
      SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th) + ", " + pixels::level_name(level));
      levels::At in(level);
      vpc::Picture p{c.sw, c.sh, {}};
      fill(p, [](size_t i) { return uint8_t(i * 13 + i / 1001); });
      vpc::Fit fit;
      fit.set(c.sw, c.sh, c.tw, c.th);
      std::vector<uint32_t> marked(size_t(c.tw) * c.th), all(marked.size());
      fit.draw(p, {0, 0, c.sw, c.sh}, marked.data(), size_t(c.tw));
      const std::vector<uint32_t> before = marked;
      vpc::ChangeMap m;
      m.rows.assign(size_t(c.sh), 0);
      for (const auto& at : changes) {
        if (at.x >= c.sw || at.y >= c.sh) continue;
        p.px[size_t(at.y) * c.sw + at.x] ^= 0x77;
        m.rows[size_t(at.y)] |= uint64_t(1) << (at.x / 16);
        m.box.add({at.x / 16 * 16, at.y, std::min(c.sw, at.x / 16 * 16 + 16), at.y + 1});
      }
      const vpc::Rect t = fit.draw_marked(p, m, marked.data(), size_t(c.tw));
      fit.draw(p, {0, 0, c.sw, c.sh}, all.data(), size_t(c.tw));
      EXPECT_TRUE(marked == all);
      int outside = 0;
      for (int y = 0; y < c.th; ++y)
        for (int x = 0; x < c.tw; ++x)
          if (before[size_t(y) * c.tw + x] != all[size_t(y) * c.tw + x])
            outside += x < t.x0 || x >= t.x1 || y < t.y0 || y >= t.y1;
      EXPECT_EQ(outside, 0);
    }
}

TEST(Fit, DrawingWhatChangedEqualsDrawingAll) {
  vpc::Fit fit;
  fit.set(320, 200, 1280, 960);
  vpc::Picture p{320, 200, std::vector<uint32_t>(320 * 200, 0x282828)};
  std::vector<uint32_t> part(1280 * 960), all(1280 * 960);
  fit.draw(p, {0, 0, 320, 200}, part.data(), 1280);
  for (int y = 50; y < 53; ++y)
    for (int x = 100; x < 104; ++x) p.px[size_t(y) * 320 + x] = 0x28FA28;
  const vpc::Rect t = fit.draw(p, {100, 50, 104, 53}, part.data(), 1280);
  fit.draw(p, {0, 0, 320, 200}, all.data(), 1280);
  EXPECT_EQ(part, all);
  EXPECT_GT(t.x0, 0);
  EXPECT_LT(t.x1, 1280);
  EXPECT_LT(t.y1 - t.y0, 20) << "only the rows around the change";
}

}  // namespace
