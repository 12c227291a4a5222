// Median cut with k-means refinement, and the nearest-colour table of the 8-bit modes.
#include "palette.h"

#include <algorithm>
#include <cmath>

namespace ag {

// Fits 256 colours to a weighted colour set and builds the lookup table that maps colours onto
// them. fit_palette() condenses the set with histogram(), divides the bins into boxes by median
// cut and lets k-means settle the centres. Boxes are index ranges into one shared bins vector, so
// sorting within a box leaves the other boxes valid. nearest_table() works from a finished
// palette, and mean_error() needs that table and the same palette together to measure a picture.
void ColourSet::add(const Image& img, float w) {
  key.reserve(key.size() + img.px.size());
  weight.reserve(weight.size() + img.px.size());
  for (const Col& c : img.px) add(c, w);
}

namespace {

struct Bin {
  float r, g, b, w;  // mean colour and total weight
};

// Collapses the samples into the cells of the game's nearest-colour grid (6, 6 and 5 bits),
// each holding its weighted mean: no finer distinction survives the game's table anyway.
std::vector<Bin> histogram(const ColourSet& set) {
  std::vector<std::pair<uint32_t, size_t>> order(set.key.size());
  for (size_t i = 0; i < set.key.size(); ++i) {
    uint32_t k = set.key[i];
    // Keeps the top 6, 6 and 5 bits, laid out as in the nearest-colour table: 0xFF8040 gives 63,
    // 32 and 8, so q = 129024 + 1024 + 8 = 130056.
    uint32_t q = ((k >> 18) & 63) << 11 | ((k >> 10) & 63) << 5 | ((k >> 3) & 31);
    order[i] = {q, i};
  }
  // Brings samples of one cell together. The index as second key keeps them in input order, so the
  // floating-point sums below are repeatable.
  std::sort(order.begin(), order.end());
  std::vector<Bin> bins;
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    double r = 0, g = 0, b = 0, w = 0;
    for (; j < order.size() && order[j].first == order[i].first; ++j) {
      uint32_t k = set.key[order[j].second];
      double wt = set.weight[order[j].second];
      r += wt * ((k >> 16) & 255);
      g += wt * ((k >> 8) & 255);
      b += wt * (k & 255);
      w += wt;
    }
    // Cells whose weights sum to zero are dropped, which also avoids dividing by zero.
    if (w > 0) bins.push_back({(float)(r / w), (float)(g / w), (float)(b / w), (float)w});
    i = j;
  }
  return bins;
}

// A run of bins with its weighted squared error summed over the three channels; axis is the
// channel that contributes the most.
struct Box {
  size_t lo, hi;  // bins[lo, hi)
  double sse;
  int axis;
};

float chan(const Bin& b, int a) { return a == 0 ? b.r : (a == 1 ? b.g : b.b); }

// Gets each channel's squared error from running sums as q - m * m / w. Two bins of weight 1 at 10
// and 20 give 500 - 900 / 2 = 50.
Box make_box(std::vector<Bin>& bins, size_t lo, size_t hi) {
  double w = 0, m[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  for (size_t i = lo; i < hi; ++i)
    for (int a = 0; a < 3; ++a) {
      double v = chan(bins[i], a);
      m[a] += bins[i].w * v;
      q[a] += bins[i].w * v * v;
    }
  for (size_t i = lo; i < hi; ++i) w += bins[i].w;
  Box b{lo, hi, 0, 0};
  double best = -1;
  for (int a = 0; a < 3; ++a) {
    double var = w > 0 ? q[a] - m[a] * m[a] / w : 0;
    b.sse += var;
    if (var > best) {
      best = var;
      b.axis = a;
    }
  }
  // A single bin cannot be split, so a rounding residue must not make it look worth picking.
  if (hi - lo < 2) b.sse = 0;
  return b;
}

}  // namespace

std::array<Entry, 256> fit_palette(const ColourSet& set, const std::vector<C8>& fixed) {
  std::vector<Bin> bins = histogram(set);
  int free_n = 256 - (int)fixed.size();
  // 1. Median cut: always split the box with the largest weighted squared error, along its
  //    axis of largest variance, at the weighted median.
  std::vector<Box> boxes;
  if (!bins.empty()) boxes.push_back(make_box(bins, 0, bins.size()));
  while ((int)boxes.size() < free_n) {
    size_t pick = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].sse > boxes[pick].sse) pick = i;
    Box b = boxes[pick];
    // The largest error is zero, so no box can usefully be split; the palette then has fewer
    // colours than free entries.
    if (b.sse <= 0) break;
    int a = b.axis;
    std::sort(bins.begin() + b.lo, bins.begin() + b.hi, [a](const Bin& x, const Bin& y) {
      float cx = chan(x, a), cy = chan(y, a);
      // Bins equal on the axis are ordered by a mix of all channels, because std::sort does not
      // preserve the order of equals.
      if (cx != cy) return cx < cy;
      return x.r + 2 * x.g + 3 * x.b < y.r + 2 * y.g + 3 * y.b;
    });
    double total = 0, run = 0;
    for (size_t i = b.lo; i < b.hi; ++i) total += bins[i].w;
    // cut stays between b.lo + 1 and b.hi - 1, so both halves hold at least one bin even if the
    // last one outweighs the rest: weights 1, 1, 6 split into {1, 1} and {6}.
    size_t cut = b.lo + 1;
    for (size_t i = b.lo; i < b.hi - 1; ++i) {
      run += bins[i].w;
      cut = i + 1;
      if (run >= total / 2) break;
    }
    boxes[pick] = make_box(bins, b.lo, cut);
    boxes.push_back(make_box(bins, cut, b.hi));
  }
  // 2. Centres: fixed colours, then each box's weighted mean.
  std::vector<std::array<double, 3>> cen;
  for (C8 c : fixed) cen.push_back({(double)c.r, (double)c.g, (double)c.b});
  for (const Box& b : boxes) {
    double w = 0, r = 0, g = 0, bl = 0;
    for (size_t i = b.lo; i < b.hi; ++i) {
      w += bins[i].w;
      r += bins[i].w * bins[i].r;
      g += bins[i].w * bins[i].g;
      bl += bins[i].w * bins[i].b;
    }
    if (w > 0) cen.push_back({r / w, g / w, bl / w});
  }
  // 3. K-means rounds; fixed centres take part in the assignment but do not move.
  size_t nf = fixed.size();
  for (int round = 0; round < 8 && cen.size() > nf; ++round) {
    std::vector<std::array<double, 4>> acc(cen.size(), {0, 0, 0, 0});
    for (const Bin& b : bins) {
      size_t best = 0;
      double bd = 1e30;
      for (size_t k = 0; k < cen.size(); ++k) {
        double dr = b.r - cen[k][0], dg = b.g - cen[k][1], db = b.b - cen[k][2];
        double d = dr * dr + dg * dg + db * db;
        if (d < bd) {
          bd = d;
          best = k;
        }
      }
      // Bins won by a fixed colour are summed under it and so do not pull on the free centres.
      acc[best][0] += b.w * b.r;
      acc[best][1] += b.w * b.g;
      acc[best][2] += b.w * b.b;
      acc[best][3] += b.w;
    }
    // Starting at nf holds the fixed colours still. A centre that won no bins keeps its place.
    for (size_t k = nf; k < cen.size(); ++k)
      if (acc[k][3] > 0)
        for (int a = 0; a < 3; ++a) cen[k][a] = acc[k][a] / acc[k][3];
  }
  // 4. Free entries sorted by brightness so that the file reads sensibly; unused ones black.
  std::sort(cen.begin() + nf, cen.end(), [](const auto& x, const auto& y) {
    double lx = 0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2];
    double ly = 0.299 * y[0] + 0.587 * y[1] + 0.114 * y[2];
    if (lx != ly) return lx < ly;
    // Equal brightness falls back to comparing red, then green, then blue, which makes the order
    // definite.
    return x < y;
  });
  std::array<Entry, 256> pal{};
  for (size_t k = 0; k < cen.size() && k < 256; ++k) {
    auto q = [](double v) { return (uint8_t)std::lround(std::min(255.0, std::max(0.0, v))); };
    // Centres hold red, green, blue while Entry starts with blue, hence the reversed indices.
    pal[k] = {q(cen[k][2]), q(cen[k][1]), q(cen[k][0]), 0};
  }
  return pal;
}

std::vector<uint8_t> nearest_table(const std::array<Entry, 256>& pal) {
  std::vector<uint8_t> t(131072);
  for (int r6 = 0; r6 < 64; ++r6)
    for (int g6 = 0; g6 < 64; ++g6)
      for (int b5 = 0; b5 < 32; ++b5) {
        // Each cell is judged by its lowest corner, so white is looked up as (252, 252, 248).
        int R = r6 * 4, G = g6 * 4, B = b5 * 8;
        float best = 336.0f;
        int bi = 0;
        for (int k = 0; k < 256; ++k) {
          double dr = R - pal[k].r, dg = G - pal[k].g, db = B - pal[k].b;
          double d = std::sqrt(dr * dr + dg * dg + db * db);
          if (d < best) {
            best = (float)d;
            bi = k;
          }
        }
        t[(r6 << 11) | (g6 << 5) | b5] = (uint8_t)bi;
      }
  return t;
}

// The table is indexed with the reduced bits, but the distance is taken from the full 8-bit pixel,
// so the loss from that reduction counts too. An empty picture gives 0.
double mean_error(const std::vector<uint8_t>& table, const std::array<Entry, 256>& pal,
                  const Image& img) {
  double sum = 0;
  for (const Col& c : img.px) {
    int r = to8(c.r), g = to8(c.g), b = to8(c.b);
    const Entry& e = pal[table[((r >> 2) << 11) | ((g >> 2) << 5) | (b >> 3)]];
    double dr = r - e.r, dg = g - e.g, db = b - e.b;
    sum += std::sqrt(dr * dr + dg * dg + db * db);
  }
  return img.px.empty() ? 0 : sum / img.px.size();
}

}  // namespace ag
