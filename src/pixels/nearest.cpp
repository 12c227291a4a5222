// The nearest-colour table of a palette, built fast and exact.
//
// Forms: plain only (candidates pruned per box of the grid, then scanned in order of distance,
// stopping early). A 128-bit scan of four grid colours at a time measured only 7 % faster on a
// whole table, too little for a second form.
//
// The table's rule (best distance kept in single precision, each distance a double square
// root, strict comparison, start at 336.0) picks, among the entries at the smallest integer
// squared distance D, the first one when the float nearest sqrt(D) is not above it, and the
// last one when it was rounded up (each later tie then compares below the stored best). Two
// different integer D are always far more than a float step apart, so no other entry can win;
// D >= 336^2 means no entry passes and index 0 stays. The build below finds the smallest D and
// its first and last entries with the candidates pruned per box of the grid.
#include <cmath>
#include <cstring>
#include <vector>

#include "pixels/pixels.h"

namespace pixels {

namespace {

struct Cand {
  int r, g, b;
  int first, last;  // lowest and highest palette index of this colour
};

// The squared distance below which an entry can pass the 336.0 start.
constexpr int DLIMIT = 336 * 336;

bool roundsup(int d2) {
  double d = std::sqrt((double)d2);
  return (double)(float)d > d;
}

// Squared distance along one axis from v to the nearest and to the farthest of [lo, hi],
// without branches (the pruning runs them for every candidate of every box).
inline int axismin(int v, int lo, int hi) {
  int a = lo - v, b = v - hi;
  a = a > 0 ? a : 0;
  b = b > 0 ? b : 0;
  int t = a + b;
  return t * t;
}
inline int axismax(int v, int lo, int hi) {
  int a = v - lo, b = hi - v;
  int t = a > b ? a : b;  // v - lo and hi - v cannot both be negative
  return t * t;
}

// Candidate lists, one per level of the box subdivision (no allocation while building).
struct Cands {
  Cand c[256];
  int mind[256];
  int n;
};


// Fills every grid colour of the box from the candidate list `in`, which holds every colour
// that can be nearest somewhere in the box. Box in table units: r6 [r0, r1), g6 [g0, g1),
// b5 [b0, b1).
void fillbox(int r0, int r1, int g0, int g1, int b0, int b1, const Cands& in, Cands* next,
             unsigned char* tab) {
  const int Rlo = r0 * 4, Rhi = (r1 - 1) * 4, Glo = g0 * 4, Ghi = (g1 - 1) * 4, Blo = b0 * 8,
            Bhi = (b1 - 1) * 8;
  // Keep only the colours that can be nearest somewhere in the box (ties kept: <=).
  int bestmax = 1 << 30;
  for (int k = 0; k < in.n; k++) {
    const Cand& c = in.c[k];
    int m = axismax(c.r, Rlo, Rhi) + axismax(c.g, Glo, Ghi) + axismax(c.b, Blo, Bhi);
    bestmax = m < bestmax ? m : bestmax;
  }
  Cands& out = *next;
  out.n = 0;
  for (int k = 0; k < in.n; k++) {
    const Cand& c = in.c[k];
    int m = axismin(c.r, Rlo, Rhi) + axismin(c.g, Glo, Ghi) + axismin(c.b, Blo, Bhi);
    out.c[out.n] = c;
    out.mind[out.n] = m;
    out.n += m <= bestmax;
  }
  const int nr = r1 - r0, ng = g1 - g0, nb = b1 - b0;
  if (out.n > 4 && (nr > 4 || ng > 4 || nb > 2)) {
    const int rm = nr > 4 ? r0 + nr / 2 : r1, gm = ng > 4 ? g0 + ng / 2 : g1,
              bm = nb > 2 ? b0 + nb / 2 : b1;
    const int rs[3] = {r0, rm, r1}, gs[3] = {g0, gm, g1}, bs[3] = {b0, bm, b1};
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 2; k++)
          if (rs[i] < rs[i + 1] && gs[j] < gs[j + 1] && bs[k] < bs[k + 1])
            fillbox(rs[i], rs[i + 1], gs[j], gs[j + 1], bs[k], bs[k + 1], out, next + 1, tab);
    return;
  }
  // One colour left, at one index, and within reach everywhere in the box: it is the answer.
  if (out.n == 1 && out.c[0].first == out.c[0].last && bestmax < DLIMIT) {
    const unsigned char v = (unsigned char)out.c[0].first;
    for (int r6 = r0; r6 < r1; r6++)
      for (int g6 = g0; g6 < g1; g6++) std::memset(tab + ((r6 << 11) | (g6 << 5) | b0), v, nb);
    return;
  }
  // Scan in order of the distance to the box, so that a grid colour stops at the first
  // candidate that cannot reach its best distance (ties still seen: the test is strict).
  const int n = out.n;
  int order[256];
  for (int k = 0; k < n; k++) order[k] = k;
  for (int k = 1; k < n; k++) {
    int v = order[k], j = k;
    while (j > 0 && out.mind[order[j - 1]] > out.mind[v]) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = v;
  }
  Cand sorted[256];
  int mind[256];
  for (int k = 0; k < n; k++) {
    sorted[k] = out.c[order[k]];
    mind[k] = out.mind[order[k]];
  }
  for (int r6 = r0; r6 < r1; r6++)
    for (int g6 = g0; g6 < g1; g6++)
      for (int b5 = b0; b5 < b1; b5++) {
        const int R = r6 * 4, G = g6 * 4, B = b5 * 8;
        int best = 1 << 30, first = 0, last = 0;
        for (int k = 0; k < n && mind[k] <= best; k++) {
          const Cand& c = sorted[k];
          const int dr = R - c.r, dg = G - c.g, db = B - c.b;
          const int d = dr * dr + dg * dg + db * db;
          if (d < best) {
            best = d;
            first = c.first;
            last = c.last;
          } else if (d == best) {
            if (c.first < first) first = c.first;
            if (c.last > last) last = c.last;
          }
        }
        unsigned char idx = 0;
        if (best < DLIMIT) idx = (unsigned char)(first != last && roundsup(best) ? last : first);
        tab[(r6 << 11) | (g6 << 5) | b5] = idx;
      }
}

}  // namespace

void nearest_table(const bgra* pal, unsigned char* tab) {
  // Identical colours are one candidate that remembers its first and last index.
  // The subdivision halves a box at most 6 times (64 -> 1), so 8 levels are enough.
  std::vector<Cands> levels(8);
  Cands& top = levels[0];
  top.n = 0;
  for (int k = 0; k < 256; k++) {
    bool seen = false;
    for (int u = 0; u < top.n && !seen; u++) {
      Cand& c = top.c[u];
      if (c.r == pal[k].r && c.g == pal[k].g && c.b == pal[k].b) {
        c.last = k;
        seen = true;
      }
    }
    if (!seen) top.c[top.n++] = {pal[k].r, pal[k].g, pal[k].b, k, k};
  }
  fillbox(0, 64, 0, 64, 0, 32, top, &levels[1], tab);
}

}  // namespace pixels
