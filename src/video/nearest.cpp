// The palette in memory, the nearest-colour table and its fast exact build, and colour ramps.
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

#include "video/gengcpp.h"

_BGRA palette8[256];
unsigned char* nearesttab;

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

int axismin(int v, int lo, int hi) {
  int t = v < lo ? lo - v : v > hi ? v - hi : 0;
  return t * t;
}
int axismax(int v, int lo, int hi) {
  int a = v - lo, b = hi - v;
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  int t = a > b ? a : b;
  return t * t;
}

// Box of the grid in table units: r6 [r0, r1), g6 [g0, g1), b5 [b0, b1).
void fillbox(int r0, int r1, int g0, int g1, int b0, int b1, const std::vector<Cand>& in,
             unsigned char* tab) {
  int Rlo = r0 * 4, Rhi = (r1 - 1) * 4, Glo = g0 * 4, Ghi = (g1 - 1) * 4, Blo = b0 * 8,
      Bhi = (b1 - 1) * 8;
  // Keep only the colours that can be nearest somewhere in the box (ties kept: <=).
  int bestmax = 1 << 30;
  for (const Cand& c : in) {
    int m = axismax(c.r, Rlo, Rhi) + axismax(c.g, Glo, Ghi) + axismax(c.b, Blo, Bhi);
    if (m < bestmax) bestmax = m;
  }
  std::vector<Cand> cand;
  cand.reserve(in.size());
  for (const Cand& c : in) {
    int m = axismin(c.r, Rlo, Rhi) + axismin(c.g, Glo, Ghi) + axismin(c.b, Blo, Bhi);
    if (m <= bestmax) cand.push_back(c);
  }
  int nr = r1 - r0, ng = g1 - g0, nb = b1 - b0;
  if (cand.size() > 4 && (nr > 4 || ng > 4 || nb > 2)) {
    int rm = nr > 4 ? r0 + nr / 2 : r1, gm = ng > 4 ? g0 + ng / 2 : g1,
        bm = nb > 2 ? b0 + nb / 2 : b1;
    const int rs[3] = {r0, rm, r1}, gs[3] = {g0, gm, g1}, bs[3] = {b0, bm, b1};
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 2; k++)
          if (rs[i] < rs[i + 1] && gs[j] < gs[j + 1] && bs[k] < bs[k + 1])
            fillbox(rs[i], rs[i + 1], gs[j], gs[j + 1], bs[k], bs[k + 1], cand, tab);
    return;
  }
  const int n = (int)cand.size();
  for (int r6 = r0; r6 < r1; r6++)
    for (int g6 = g0; g6 < g1; g6++)
      for (int b5 = b0; b5 < b1; b5++) {
        int R = r6 * 4, G = g6 * 4, B = b5 * 8;
        int best = 1 << 30, first = 0, last = 0;
        for (int k = 0; k < n; k++) {
          const Cand& c = cand[k];
          int dr = R - c.r, dg = G - c.g, db = B - c.b;
          int d = dr * dr + dg * dg + db * db;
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

void buildnearesttab(const _BGRA* pal, unsigned char* tab) {
  // Identical colours are one candidate that remembers its first and last index.
  std::vector<Cand> uniq;
  uniq.reserve(256);
  for (int k = 0; k < 256; k++) {
    bool seen = false;
    for (Cand& c : uniq)
      if (c.r == pal[k].r && c.g == pal[k].g && c.b == pal[k].b) {
        c.last = k;
        seen = true;
        break;
      }
    if (!seen) uniq.push_back({pal[k].r, pal[k].g, pal[k].b, k, k});
  }
  fillbox(0, 64, 0, 64, 0, 32, uniq, tab);
}

void Shade_Pal(int s, int e, _BGR* pal, int r1, int g1, int b1, int r2, int g2, int b2) {
  if (e < s) return;
  if (e == s) {
    // One entry: the ramp's start (the step 1 / 0 would give no colour at all).
    pal[s].r = (unsigned char)r1;
    pal[s].g = (unsigned char)g1;
    pal[s].b = (unsigned char)b1;
    return;
  }
  float k = 1.0f / (float)(e - s);
  for (int i = 0; i <= e - s; i++) {
    float t = (float)i * k;
    float fr = t * (float)(r2 - r1) + (float)r1;
    float fg = t * (float)(g2 - g1) + (float)g1;
    float fb = t * (float)(b2 - b1) + (float)b1;
    pal[s + i].r = (unsigned char)(int)fr;
    pal[s + i].g = (unsigned char)(int)fg;
    pal[s + i].b = (unsigned char)(int)fb;
  }
}
