// Fitting a scanned-out picture to a window: whole factors crisp, the rest a one-pixel blend.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pixels/pixels.h"
#include "platform/vpc.h"

namespace vpc {
namespace {

// Two source rows' fitted columns in two rows of scratch, kept in turn: the target rows of a
// blended fit show source rows a and a + 1, and the rows below the same or the next ones, so a
// row asked for again is still there. at(sy, keep, fit) gives row sy's, calling fit(sy, row) to
// fill one that is not kept, over the one not holding `keep`.
class KeptRows {
 public:
  KeptRows(std::vector<uint32_t>& scratch, size_t width) {
    scratch.resize(2 * width);
    kept_[0] = scratch.data();
    kept_[1] = scratch.data() + width;
  }
  template <class F>
  const uint32_t* at(int sy, int keep, F&& fit) {
    for (int k = 0; k < 2; ++k)
      if (held_[k] == sy) return kept_[k];
    const int k = held_[0] == keep ? 1 : held_[1] == keep ? 0 : held_[0] < held_[1] ? 0 : 1;
    fit(sy, kept_[k]);
    held_[k] = sy;
    return kept_[k];
  }

 private:
  uint32_t* kept_[2];
  int held_[2] = {-1, -1};
};

}  // namespace

// Per target pixel j, the position it samples in the source: with k the whole factor, each
// source pixel covers t / n target pixels; those inside it by more than half a target pixel
// show it alone, the ones on a border blend the two neighbours by how far they lie across.
std::vector<Fit::Tap> Fit::axis(int n, int t) {
  std::vector<Tap> taps(size_t(std::max(t, 0)));
  if (n <= 0) return taps;
  const int k = std::max(1, t / n);
  const double range = 0.5 - 0.5 / k;
  for (int j = 0; j < t; ++j) {
    const double u = (j + 0.5) * n / t;  // in source pixels
    const double i = std::floor(u), centre = u - i - 0.5;
    const double f = (centre - std::clamp(centre, -range, range)) * k + 0.5;
    const double pos = i + f - 0.5;  // between the centres of source pixels a and a + 1
    int a = int(std::floor(pos));
    int w = int(std::lround((pos - a) * 256));
    if (w >= 256) {
      ++a;
      w = 0;
    }
    if (a < 0) {
      a = 0;
      w = 0;
    }
    if (a >= n - 1) {
      a = n - 1;
      w = 0;
    }
    taps[size_t(j)] = {a, w ? a + 1 : a, w};
  }
  return taps;
}

void Fit::set(int sw, int sh, int tw, int th) {
  if (sw == sw_ && sh == sh_ && tw == target_width() && th == target_height()) return;
  sw_ = sw;
  sh_ = sh;
  xs_ = axis(sw, tw);
  ys_ = axis(sh, th);
  // A whole factor k makes target column j source column j / k alone.
  whole_ = sw > 0 && tw % sw == 0 ? tw / sw : 0;
  for (int j = 0; j < tw && whole_; ++j) {
    const Tap& t = xs_[size_t(j)];
    if (t.w || t.a != j / whole_) whole_ = 0;
  }
  whole_y_ = sh > 0 && th % sh == 0 ? th / sh : 0;
  for (int j = 0; j < th && whole_y_; ++j) {
    const Tap& t = ys_[size_t(j)];
    if (t.w || t.a != j / whole_y_) whole_y_ = 0;
  }
  // Blended columns: the target columns that read each block of source columns.
  groups_ = whole_ ? std::vector<pixels::ColGroup>() : pixels::plan_groups(xs_, sw);
  block_cols_.clear();
  for (int x = 0; !whole_ && x < sw; x += ChangeMap::kBlock) {
    int first, last;
    span(xs_, x, std::min(sw, x + ChangeMap::kBlock), first, last);
    block_cols_.push_back({first, last});
  }
}

// The target pixels [first, last) whose taps read a source pixel in [from, to).
void Fit::span(const std::vector<Tap>& taps, int from, int to, int& first, int& last) {
  first = int(taps.size());
  last = 0;
  for (int j = 0; j < int(taps.size()); ++j) {
    const Tap& t = taps[size_t(j)];
    if ((t.a >= from && t.a < to) || (t.w && t.b >= from && t.b < to)) {
      first = std::min(first, j);
      last = j + 1;
    }
  }
}

Rect Fit::draw_marked(const Picture& src, const ChangeMap& c, uint32_t* out, size_t pitch) const {
  if (src.width != sw_ || src.height != sh_ || c.box.empty()) return {};
  if (c.rows.size() != size_t(sh_) || sw_ > 64 * ChangeMap::kBlock) return draw(src, c.box, out, pitch);
  constexpr int B = ChangeMap::kBlock;
  const Rect& b = c.box;
  if (!whole_) {
    // Blended columns: each target row draws the target columns of the blocks marked in the
    // source rows it shows; where most of the box is marked, the box is drawn whole.
    size_t marked = 0;
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, sh_); ++y) marked += size_t(__builtin_popcountll(c.rows[size_t(y)]));
    const size_t blocks = block_cols_.size() * size_t(std::max(0, std::min(b.y1, sh_) - std::max(b.y0, 0)));
    if (2 * marked > blocks) return draw(src, c.box, out, pitch);
    int y0, y1, x0, x1;
    span(ys_, b.y0, b.y1, y0, y1);
    span(xs_, b.x0, b.x1, x0, x1);
    KeptRows kept(scratch_, xs_.size());
    bool streamed = false;
    // Each source row's columns are fitted once, for the blocks marked in it and in the rows
    // beside it: every target row that shows it shows it with one of those, and mixes or copies
    // the two fitted rows only in its own blocks.
    auto fit = [&](int sy, uint32_t* into) {
      const uint64_t m = c.rows[size_t(sy)] | (sy > 0 ? c.rows[size_t(sy - 1)] : 0) |
                         (sy + 1 < sh_ ? c.rows[size_t(sy + 1)] : 0);
      const uint32_t* r = &src.px[size_t(sy) * sw_];
      ChangeMap::runs(m, [&](int b0, int b1) {
        const int t0 = block_cols_[size_t(b0)].first, t1 = block_cols_[size_t(b1 - 1)].second;
        if (t0 < t1) cols().alone(r, t0, t1, into, 0, 1, streamed);
      });
    };
    for (int y = y0; y < y1; ++y) {
      const Tap& ty = ys_[size_t(y)];
      const uint64_t m = c.rows[size_t(ty.a)] | (ty.w ? c.rows[size_t(ty.b)] : 0);
      if (!m) continue;
      const uint32_t* ha = kept.at(ty.a, -1, fit);
      const uint32_t* hb = ty.w ? kept.at(ty.b, ty.a, fit) : nullptr;
      uint32_t* row = out + size_t(y) * pitch;
      ChangeMap::runs(m, [&](int b0, int b1) {
        const int t0 = block_cols_[size_t(b0)].first, t1 = block_cols_[size_t(b1 - 1)].second;
        if (t0 >= t1) return;
        if (!hb) return pixels::copy_row(ha + t0, t1 - t0, row + t0, streamed);
        pixels::mix_rows(ha + t0, hb + t0, ty.w, t1 - t0, row + t0, streamed);
      });
    }
    pixels::fence(streamed);
    if (y0 >= y1 || x0 >= x1) return {};
    return {x0, y0, x1, y1};
  }
  // Calls f(x0, x1) for each run of blocks m marks, in target columns.
  auto runs = [&](uint64_t m, auto&& f) {
    ChangeMap::runs(m, [&](int b0, int b1) {
      const int x0 = b0 * B, x1 = std::min(sw_, b1 * B);
      if (x0 < x1) f(x0 * whole_, x1 * whole_);
    });
  };
  bool streamed = false;
  if (whole_y_) {
    // Each source pixel is a whole_ x whole_y_ block of the target: only the marked blocks of
    // columns are drawn, a run of them at a time.
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, sh_); ++y) {
      const uint32_t* ra = &src.px[size_t(y) * sw_];
      uint32_t* row = out + size_t(y) * whole_y_ * pitch;
      runs(c.rows[size_t(y)], [&](int x0, int x1) { cols().alone(ra, x0, x1, row, pitch, whole_y_, streamed); });
    }
    pixels::fence(streamed);
    return {std::max(b.x0, 0) * whole_, std::max(b.y0, 0) * whole_y_, std::min(b.x1, sw_) * whole_,
            std::min(b.y1, sh_) * whole_y_};
  }
  // Whole columns, blended rows (mode 13h's 2.4 rows a row): each target row draws the blocks
  // marked in the source rows it shows.
  int y0, y1;
  span(ys_, b.y0, b.y1, y0, y1);
  for (int y = y0; y < y1; ++y) {
    const Tap& ty = ys_[size_t(y)];
    const uint32_t* ra = &src.px[size_t(ty.a) * sw_];
    const uint32_t* rb = &src.px[size_t(ty.b) * sw_];
    uint32_t* row = out + size_t(y) * pitch;
    const uint64_t m = c.rows[size_t(ty.a)] | (ty.w ? c.rows[size_t(ty.b)] : 0);
    if (ty.w) runs(m, [&](int x0, int x1) { cols().blended(ra, rb, ty.w, x0, x1, row); });
    else runs(m, [&](int x0, int x1) { cols().alone(ra, x0, x1, row, pitch, 1, streamed); });
  }
  pixels::fence(streamed);
  if (y0 >= y1) return {};
  return {std::max(b.x0, 0) * whole_, y0, std::min(b.x1, sw_) * whole_, y1};
}

Rect Fit::draw(const Picture& src, const Rect& r, uint32_t* out, size_t pitch) const {
  if (src.width != sw_ || src.height != sh_ || r.empty()) return {};
  Rect t;
  span(xs_, r.x0, r.x1, t.x0, t.x1);
  span(ys_, r.y0, r.y1, t.y0, t.y1);
  if (t.empty()) return {};
  if (!whole_) return draw_blended(src, t, out, pitch);
  const Tap* previous = nullptr;
  bool streamed = false;
  for (int y = t.y0; y < t.y1; ++y) {
    const Tap& ty = ys_[size_t(y)];
    uint32_t* row = out + size_t(y) * pitch;
    // Target rows that sample the same source rows alike are copies of the one above.
    if (previous && previous->a == ty.a && previous->b == ty.b && previous->w == ty.w) {
      std::memcpy(row + t.x0, row - pitch + t.x0, size_t(t.x1 - t.x0) * 4);
      continue;
    }
    previous = &ty;
    const uint32_t* ra = &src.px[size_t(ty.a) * sw_];
    const uint32_t* rb = &src.px[size_t(ty.b) * sw_];
    if (!ty.w) {
      // A row of one source row: only the columns can blend. At a whole factor of 1, 2 or 4 the
      // rows below that sample it alike are written with it.
      int rows = 1;
      if (cols().together()) {
        for (; y + rows < t.y1; ++rows) {
          const Tap& below = ys_[size_t(y + rows)];
          if (below.a != ty.a || below.b != ty.b || below.w != ty.w) break;
        }
      }
      cols().alone(ra, t.x0, t.x1, row, pitch, rows, streamed);
      y += rows - 1;
      continue;
    }
    cols().blended(ra, rb, ty.w, t.x0, t.x1, row);
  }
  pixels::fence(streamed);
  return t;
}

// Blended columns (a window of a size that is no whole multiple): each source row's target
// columns [t.x0, t.x1) are fitted once, into one of the kept rows, and a target row is its two
// source rows' fitted columns mixed, or one of them copied.
Rect Fit::draw_blended(const Picture& src, const Rect& t, uint32_t* out, size_t pitch) const {
  KeptRows kept(scratch_, xs_.size());
  bool streamed = false;
  auto fit = [&](int sy, uint32_t* into) { cols().alone(&src.px[size_t(sy) * sw_], t.x0, t.x1, into, 0, 1, streamed); };
  const size_t n = size_t(t.x1 - t.x0);
  for (int y = t.y0; y < t.y1; ++y) {
    const Tap& ty = ys_[size_t(y)];
    uint32_t* row = out + size_t(y) * pitch + t.x0;
    const uint32_t* a = kept.at(ty.a, -1, fit) + t.x0;
    if (!ty.w) {
      pixels::copy_row(a, int(n), row, streamed);
      continue;
    }
    const uint32_t* b = kept.at(ty.b, ty.a, fit) + t.x0;
    pixels::mix_rows(a, b, ty.w, int(n), row, streamed);
  }
  // The whole target is written past the cache, like the whole factors' (see whole_rows_sse).
  pixels::fence(streamed);
  return t;
}

}  // namespace vpc
