// The scan-out: video memory decoded through the mode in force and the DAC, as a monitor shows it;
// and the hand-over of frames from the thread that writes video memory to the display.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/internal.h"
#include "platform/newfile.h"
#include "pixels/pixels.h"

namespace vpc {
namespace {

int pixel_bytes(int bpp) { return bpp <= 8 ? 1 : bpp <= 16 ? 2 : bpp <= 24 ? 3 : 4; }

void widen_dac(uint8_t lut[256][3]) {
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac(i);
    lut[i][0] = dac_to_8(e.r);
    lut[i][1] = dac_to_8(e.g);
    lut[i][2] = dac_to_8(e.b);
  }
}

// Decodes rows [y0, y1), columns [x0, x1), of pixels laid out `stride` bytes a row.
void decode_rows(const uint8_t* base, size_t stride, int bpp, const uint8_t lut[256][3], const Rect& r,
                 Picture& out) {
  const int bytes = pixel_bytes(bpp);
  uint32_t words[256];
  if (bpp <= 8) pixels::dac_words(lut, words);
  for (int y = r.y0; y < r.y1; ++y)
    pixels::decode_row(base + size_t(y) * stride + size_t(r.x0) * bytes, bpp, r.x1 - r.x0, words,
                       &out.px[size_t(y) * out.width + r.x0]);
}

// The picture's size and the layout of its bytes in video memory for the mode in force.
struct Layout {
  int width = 640, height = 480, bpp = 8;
  size_t pitch = 0;  // bytes a row in video memory; 0: nothing shows (text mode)
  int rows = 0, cols = 0;  // rows and columns that video memory holds for the picture
};

Layout layout(const VideoState& s) {
  Layout l;
  if (s.kind == VideoKind::vga13) {
    l.width = 320;
    l.height = 200;
    l.pitch = 320;
    l.rows = 200;
    l.cols = 320;
    return l;
  }
  if (s.kind != VideoKind::vbe) return l;
  l.bpp = s.bpp;
  l.pitch = size_t(s.width) * pixel_bytes(s.bpp);
  l.cols = s.width < 640 ? s.width : 640;
  l.rows = s.height < 480 ? s.height : 480;
  // A mode larger than video memory shows the rows that exist.
  if (l.pitch && size_t(l.rows) * l.pitch > kVideoMemorySize) l.rows = int(kVideoMemorySize / l.pitch);
  return l;
}

}  // namespace

void Rect::add(const Rect& r) {
  if (r.empty()) return;
  if (empty()) {
    *this = r;
    return;
  }
  x0 = std::min(x0, r.x0);
  y0 = std::min(y0, r.y0);
  x1 = std::max(x1, r.x1);
  y1 = std::max(y1, r.y1);
}

void scan_out(Picture& out) {
  const VideoState s = video_state();
  uint8_t lut[256][3];
  widen_dac(lut);
  const Layout l = layout(s);
  out.width = l.width;
  out.height = l.height;
  out.px.assign(size_t(l.width) * l.height, 0);
  if (l.pitch) decode_rows(video_memory(), l.pitch, l.bpp, lut, {0, 0, l.cols, l.rows}, out);
}

Picture scan_out() {
  Picture p;
  scan_out(p);
  return p;
}

void scan_out_display(Picture& out) {
  scan_out(out);
  if (out.width == 640 && out.height == 480) return;
  Fit fit;
  fit.set(out.width, out.height, 640, 480);
  std::vector<uint32_t> px(640 * 480);
  fit.draw(out, {0, 0, out.width, out.height}, px.data(), 640);
  out.width = 640;
  out.height = 480;
  out.px = std::move(px);
}

// ---- The hand-over ----

namespace {

constexpr int kBlock = ChangeMap::kBlock;
// A picture is at most 640 pixels wide: the blocks of a row fit one word.
static_assert(640 <= 64 * kBlock);

std::atomic<bool> wanted{false};
std::mutex latch_mutex;
Frame latched;     // the latest frame handed over
Rect latched_new;  // what changed in it since the display last took it
// Since the display last took the frame: per row, the blocks of kBlock columns whose colours
// can have changed (their bytes did, or the DAC entry of one of their pixels); and whether the
// whole picture is new (a mode set), whatever the marks say.
std::vector<uint64_t> latched_marks;
bool latched_whole = false;

// A row is at most 640 pixels of 4 bytes; bit k of word w of its Differing is set where byte
// 64 w + k of the row differed (one word more, always 0, so that a block can be read across
// the last word).
constexpr size_t kRowWords = 640 * 4 / 64;
using Differing = uint64_t[kRowWords + 1];

// From what differed in a row of n bytes (not all alike), pixels of P bytes: [a, b) spans the
// bytes that differed, and the result marks the blocks of kBlock pixels in which a byte that
// makes a colour did (all but the fourth byte of each pixel of 32 bits).
uint64_t differing_blocks(const Differing& d, size_t n, int P, size_t& a, size_t& b) {
  size_t first = 0, last = (n - 1) / 64;
  while (!d[first]) ++first;
  while (!d[last]) --last;
  a = first * 64 + unsigned(__builtin_ctzll(d[first]));
  b = last * 64 + unsigned(64 - __builtin_clzll(d[last]));
  const size_t B = size_t(kBlock) * P;  // 16 to 64 bits
  const uint64_t shown = P == 4 ? 0x7777777777777777u : ~uint64_t(0);
  const uint64_t width = B == 64 ? ~uint64_t(0) : (uint64_t(1) << B) - 1;
  uint64_t marks = 0;
  int k = int(a / B);
  for (size_t o = size_t(k) * B; o < b; o += B, ++k) {
    const size_t w = o / 64, s = o % 64;
    uint64_t v = d[w] >> s;
    if (s) v |= d[w + 1] << (64 - s);
    marks |= uint64_t((v & width & shown) != 0) << k;
  }
  return marks;
}

// Copies the visible part of video memory into `latched`; true when anything changed.
bool latch_locked(const VideoState& s, const uint8_t lut[256][3]) {
  const Layout l = layout(s);
  const Rect all{0, 0, l.width, l.height};
  const bool eight = l.bpp <= 8;
  const size_t row = l.pitch ? size_t(l.cols) * pixel_bytes(l.bpp) : 0;
  const bool fresh = latched.state.generation != s.generation || latched.width != l.width ||
                     latched.height != l.height || latched.bpp != l.bpp || latched.row_bytes != row ||
                     latched.bytes.size() != row * size_t(l.rows);
  const bool colours = eight && std::memcmp(latched.lut, lut, sizeof latched.lut) != 0;
  if (fresh) {
    latched.state = s;
    latched.width = l.width;
    latched.height = l.height;
    latched.bpp = l.bpp;
    latched.row_bytes = row;
    latched.bytes.resize(row * size_t(l.rows));
    for (int y = 0; y < l.rows; ++y) std::memcpy(&latched.bytes[y * row], video_memory() + y * l.pitch, row);
    std::memcpy(latched.lut, lut, sizeof latched.lut);
    latched_marks.assign(size_t(l.height), 0);
    latched_whole = true;
    latched_new.add(all);
    return true;
  }
  // Row by row: a row that differs is brought up to date and compared at once; its blocks that
  // differ are marked, the span of bytes that differ widens the rectangle.
  const int bytes = pixel_bytes(l.bpp);
  Rect changed;
  Differing d;
  for (int y = 0; y < l.rows; ++y) {
    const uint8_t* src = video_memory() + y * l.pitch;
    uint8_t* dst = &latched.bytes[y * row];
    if (std::memcmp(src, dst, row) == 0) continue;
    pixels::copy_noting(src, dst, row, d, kRowWords + 1);
    size_t a, b;
    latched_marks[size_t(y)] |= differing_blocks(d, row, bytes, a, b);
    changed.add({int(a) / bytes, y, int(b + bytes - 1) / bytes, y + 1});
  }
  if (colours) {
    // The pixels of the entries that changed show other colours: their blocks are marked too.
    bool other[256];
    for (int i = 0; i < 256; ++i) other[i] = std::memcmp(latched.lut[i], lut[i], 3) != 0;
    for (int y = 0; y < l.rows; ++y) {
      const uint8_t* p = &latched.bytes[y * row];
      uint64_t m = 0;
      for (size_t x = 0; x < row; ++x) m |= uint64_t(other[p[x]]) << (x / kBlock);
      latched_marks[size_t(y)] |= m;
    }
    changed = all;
  }
  latched.state = s;
  std::memcpy(latched.lut, lut, sizeof latched.lut);
  latched_new.add(changed);
  return !changed.empty();
}

// Forgets what changed, for the display has taken it.
void taken_locked() {
  latched_new = Rect{};
  std::fill(latched_marks.begin(), latched_marks.end(), 0);
  latched_whole = false;
}

}  // namespace

void request_frame() { wanted.store(true, std::memory_order_release); }
bool frame_requested() { return wanted.load(std::memory_order_acquire); }

Rect take_frame(Frame& f) {
  std::lock_guard<std::mutex> lock(latch_mutex);
  Rect r = latched_new;
  taken_locked();
  if (r.empty()) return r;
  const bool same = f.width == latched.width && f.height == latched.height && f.bpp == latched.bpp &&
                    f.row_bytes == latched.row_bytes && f.bytes.size() == latched.bytes.size();
  f.state = latched.state;
  std::memcpy(f.lut, latched.lut, sizeof f.lut);
  if (!same) {
    f.width = latched.width;
    f.height = latched.height;
    f.bpp = latched.bpp;
    f.row_bytes = latched.row_bytes;
    f.bytes = latched.bytes;
    return {0, 0, f.width, f.height};
  }
  if (!f.row_bytes) return r;
  const int bytes = pixel_bytes(f.bpp);
  const int rows = int(f.bytes.size() / f.row_bytes);
  for (int y = r.y0; y < std::min(r.y1, rows); ++y) {
    const size_t at = y * f.row_bytes + size_t(r.x0) * bytes;
    const size_t n = std::min(size_t(r.x1 - r.x0) * bytes, f.row_bytes - size_t(r.x0) * bytes);
    std::memcpy(&f.bytes[at], &latched.bytes[at], n);
  }
  return r;
}

namespace {

// The part video memory holds of the part c of a frame's picture (the rest shows black).
Rect held(const Frame& f, const Rect& c) {
  if (!f.row_bytes) return {c.x0, c.y0, c.x0, c.y0};
  const int bytes = pixel_bytes(f.bpp);
  const int rows = int(f.bytes.size() / f.row_bytes), cols = int(f.row_bytes) / bytes;
  return {c.x0, c.y0, std::max(c.x0, std::min(c.x1, cols)), std::max(c.y0, std::min(c.y1, rows))};
}

// Decodes the blocks `marks` marks of a frame into `out`, already of its picture's size, a run
// of marked blocks at a time; with `changes`, marks the same blocks there.
void decode_marked(const Frame& f, const std::vector<uint64_t>& marks, Picture& out, ChangeMap* changes) {
  const int bytes = pixel_bytes(f.bpp);
  const int cols = f.row_bytes ? int(f.row_bytes) / bytes : 0;
  const size_t block = size_t(kBlock) * bytes;
  uint32_t words[256];
  if (f.bpp <= 8) pixels::dac_words(f.lut, words);
  for (size_t y = 0; y < marks.size(); ++y) {
    // The blocks of the next row are asked for while this row decodes: they were written on the
    // thread that handed them over, and the runs are too short for the processor to see a stream.
    if (y + 1 < marks.size())
      for (uint64_t n = marks[y + 1]; n; n &= n - 1) {
        const uint8_t* p = f.bytes.data() + (y + 1) * f.row_bytes + unsigned(__builtin_ctzll(n)) * block;
        __builtin_prefetch(p);
        __builtin_prefetch(p + block - 1);
      }
    uint64_t m = marks[y];
    if (!m) continue;
    if (changes) {
      changes->rows[y] = m;
      const int lo = __builtin_ctzll(m) * kBlock, hi = (64 - __builtin_clzll(m)) * kBlock;
      changes->box.add({lo, int(y), std::min(hi, f.width), int(y) + 1});
    }
    const uint8_t* src = f.bytes.data() + y * f.row_bytes;
    uint32_t* o = &out.px[y * size_t(out.width)];
    ChangeMap::runs(m, [&](int b0, int b1) {
      const int x0 = b0 * kBlock, x1 = std::min(cols, b1 * kBlock);
      if (x0 < x1) pixels::decode_row(src + size_t(x0) * bytes, f.bpp, x1 - x0, words, o + x0);
    });
  }
}

}  // namespace

Rect take_decoded(Picture& out, ChangeMap* changes) {
  // The display asks for the next frame after it has taken this one, so a writing thread
  // seldom finds the latch held while it decodes.
  std::lock_guard<std::mutex> lock(latch_mutex);
  Rect r = latched_new;
  if (changes) {
    changes->box = Rect{};
    changes->rows.assign(size_t(std::max(latched.height, 0)), 0);
  }
  if (r.empty()) {
    taken_locked();
    return r;
  }
  const bool whole = latched_whole || out.width != latched.width || out.height != latched.height ||
                     out.px.size() != size_t(latched.width) * latched.height;
  if (whole) {
    r = {0, 0, latched.width, latched.height};
    decode_frame(latched, r, out);
    if (changes && !r.empty()) {
      const int blocks = (latched.width + kBlock - 1) / kBlock;
      for (uint64_t& m : changes->rows) m = blocks >= 64 ? ~uint64_t(0) : (uint64_t(1) << blocks) - 1;
      changes->box = r;
    }
  } else {
    decode_marked(latched, latched_marks, out, changes);
  }
  taken_locked();
  return r;
}

void decode_frame(const Frame& f, const Rect& r, Picture& out) {
  if (out.width != f.width || out.height != f.height || out.px.size() != size_t(f.width) * f.height) {
    out.width = f.width;
    out.height = f.height;
    out.px.assign(size_t(f.width) * f.height, 0);
  }
  Rect c{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, f.width), std::min(r.y1, f.height)};
  if (c.empty()) return;
  // What video memory holds for the picture is decoded; black where it holds nothing (text
  // mode, a smaller mode).
  const Rect d = held(f, c);
  if (!d.empty()) decode_rows(f.bytes.data(), f.row_bytes, f.bpp, f.lut, d, out);
  for (int y = c.y0; y < c.y1; ++y) {
    const int from = y < d.y1 ? d.x1 : c.x0;
    if (from < c.x1) std::fill_n(&out.px[size_t(y) * out.width + from], c.x1 - from, 0u);
  }
}

namespace detail {

void hand_over() {
  if (!wanted.load(std::memory_order_acquire)) return;
  const VideoState s = video_state();
  uint8_t lut[256][3];
  widen_dac(lut);
  bool changed;
  {
    std::lock_guard<std::mutex> lock(latch_mutex);
    changed = latch_locked(s, lut);
    wanted.store(false, std::memory_order_release);
  }
  const Backend* b = backend();
  if (changed && b && b->frame_ready) b->frame_ready();
}

void reset_hand_over() {
  std::lock_guard<std::mutex> lock(latch_mutex);
  latched = Frame{};
  latched_new = Rect{};
  latched_marks.clear();
  latched_whole = false;
  wanted = false;
}

}  // namespace detail

namespace {
// Binary PPM (R, G, B), or BMP (B, G, R) when `bmp`.
bool write_picture_to(const Picture& p, bool bmp, FILE* f) {
  if (!bmp) {
    std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    std::vector<uint8_t> line(size_t(p.width) * 3);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const uint32_t v = p.at(x, y);
        line[x * 3] = uint8_t(v >> 16);
        line[x * 3 + 1] = uint8_t(v >> 8);
        line[x * 3 + 2] = uint8_t(v);
      }
      if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
    }
    return std::fflush(f) == 0;
  }
  // A bottom-up 24-bit BMP, rows padded to four bytes.
  const uint32_t row = uint32_t(p.width) * 3, pad = (4 - row % 4) % 4;
  const uint32_t data = (row + pad) * uint32_t(p.height), size = 54 + data;
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  h[26] = 1;
  h[28] = 24;
  put32(34, data);
  if (std::fwrite(h, 1, 54, f) != 54) return false;
  std::vector<uint8_t> line(row + pad, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t v = p.at(x, y);
      line[x * 3] = uint8_t(v);
      line[x * 3 + 1] = uint8_t(v >> 8);
      line[x * 3 + 2] = uint8_t(v >> 16);
    }
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
  }
  return std::fflush(f) == 0;
}
}  // namespace

// Written whole and put in place in one step, like every file the machine writes.
bool write_picture(const Picture& p, const std::string& path) {
  const bool bmp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  std::string dir, name;
  newfile_split(path, &dir, &name);
  newfile nf;
  if (name.empty() || !newfile_open(&nf, dir)) return false;
  const bool ok = write_picture_to(p, bmp, nf.f) && newfile_replace(&nf, name) == NEWFILE_OK;
  newfile_close(&nf);
  return ok;
}

}  // namespace vpc
