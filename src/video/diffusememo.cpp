// Error diffusion redone only where a frame differs from the one diffused before it.
//
// A pixel's final value (the one its palette index is looked up from) depends on its source
// pixel, on the final values of the three pixels above it (their errors are its lower shares)
// and on the final value of the pixel to its left (the right share). So where the source did
// not change, a row can only differ from one column left of where the row above began to
// differ, and once past every changed input a pixel that comes out as before ends the row's
// changes. Rows below the last changed source row whose final values all came out as before
// end the frame's.
#include "video/diffusememo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "video/gengcpp.h"

namespace {
constexpr int W = 640, H = 480;

inline int clampbyte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline unsigned char indexof(const unsigned char* p, const unsigned char* tab) {
  return tab[((p[2] >> 2) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3)];
}

// The error a final pixel p (blue, green, red) leaves to its neighbours.
inline void errorof(const unsigned char* p, const unsigned char* tab, const _BGRA* pal, int e[3]) {
  const _BGRA& c = pal[indexof(p, tab)];
  e[0] = p[0] - c.b;
  e[1] = p[1] - c.g;
  e[2] = p[2] - c.r;
}

// First and last differing pixel of two rows, or lo > hi when they are alike: the ends found
// eight bytes at a time (a row is 240 words), then the byte within the word.
void differing(const unsigned char* a, const unsigned char* b, int& lo, int& hi) {
  lo = W;
  hi = -1;
  if (std::memcmp(a, b, 3 * W) == 0) return;
  int i = 0, j = 3 * W - 1;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  auto diff = [&](int at) {
    uint64_t u, v;
    std::memcpy(&u, a + at, 8);
    std::memcpy(&v, b + at, 8);
    return u ^ v;
  };
  uint64_t d;
  while (!(d = diff(i))) i += 8;
  i += __builtin_ctzll(d) / 8;
  int k = 3 * W - 8;
  while (!(d = diff(k))) k -= 8;
  j = k + 7 - __builtin_clzll(d) / 8;
#else
  while (a[i] == b[i]) i++;
  while (a[j] == b[j]) j--;
#endif
  lo = i / 3;
  hi = j / 3;
}

void remember(DiffuseMemo& m, const _BGR* src, const _BGR* work, const unsigned char* dst,
              const unsigned char* tab, const _BGRA* pal) {
  m.src.assign(src, src + W * H);
  m.pal.assign(pal, pal + 256);
  m.tab.assign(tab, tab + NEARESTTAB_SIZE);
  m.work = work;
  m.dst = dst;
  m.valid = true;
}
}  // namespace

void convertdiffuse_since(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                          const _BGRA* pal, DiffuseMemo& memo) {
  const bool same_tables = memo.valid && memo.work == work && memo.dst == dst &&
                           std::memcmp(memo.pal.data(), pal, 256 * sizeof(_BGRA)) == 0 &&
                           std::memcmp(memo.tab.data(), tab, NEARESTTAB_SIZE) == 0;
  if (!same_tables) {
    convertdiffuse(src, work, dst, tab, pal);
    remember(memo, src, work, dst, tab, pal);
    memo.whole = 0;
    return;
  }
  const unsigned char* s = &src[0].b;
  unsigned char* before = &memo.src[0].b;
  // A screen that changes much in one frame (an animation over the whole screen) mostly does
  // so in the next frames too: for a few frames the source is neither compared nor kept, and
  // the last of them keeps it again, so that a screen that went still is found so from then on.
  constexpr int kWholeFrames = 8;
  // Until then the working frame is not read either, so only the indices are made.
  if (memo.whole > 0) {
    if (--memo.whole > 0) return convertdiffuse_indices(src, work, dst, tab, pal);
    convertdiffuse(src, work, dst, tab, pal);
    std::memcpy(before, s, 3 * W * H);
    return;
  }
  // Much changed, or (below) the change carried on through much of the frame: the full
  // diffusion, many rows at a time, is then the faster way to the same result. Stopping part
  // way loses nothing, since it reads nothing the pixels redone so far hold.
  auto full = [&] {
    convertdiffuse(src, work, dst, tab, pal);
    std::memcpy(before, s, 3 * W * H);
  };
  constexpr long kBudget = W * H / 8;  // pixels redone one by one before the full pass pays
  // Where the source changed, row by row, until so much has that the full pass pays.
  static thread_local short slo[H], shi[H];
  int first = H, last = -1;
  long span = 0;
  for (int y = 0; y < H; y++) {
    int lo, hi;
    differing(s + 3 * W * y, before + 3 * W * y, lo, hi);
    slo[y] = (short)lo;
    shi[y] = (short)hi;
    if (lo <= hi) {
      first = std::min(first, y);
      last = y;
      span += hi - lo + 1;
      if (span > kBudget) {
        convertdiffuse_indices(src, work, dst, tab, pal);
        memo.whole = kWholeFrames - 1;
        return;
      }
    }
  }
  if (last < 0) return;
  // A change that runs on far costs the pixels redone until the budget is spent and then the
  // full pass; every change is tried all the same, since the animated menu's changes end within
  // the budget about half the time, and a try that fails costs far less than the full pass.
  long redone = 0;
  unsigned char* w = &work[0].b;
  int plo = W, phi = -1;  // the columns of the row above whose final value changed
  for (int y = first; y < H; y++) {
    int lo = std::max(0, std::min<int>(slo[y], plo - 1));
    const int hi = std::min(W - 1, std::max<int>(shi[y], phi + 1));
    if (lo > hi) {
      if (y >= last) break;
      plo = W;
      phi = -1;
      continue;
    }
    const unsigned char* sr = s + 3 * W * y;
    unsigned char* wr = w + 3 * W * y;
    const unsigned char* up = y > 0 ? wr - 3 * W : nullptr;
    unsigned char* out = dst + W * y;
    // Errors of the row above at x - 1, x and x + 1, and of this row at x - 1 (pixels left of
    // lo are as they were, so their errors are read from their kept final values).
    int ea[3] = {0, 0, 0}, eb[3] = {0, 0, 0}, ec[3] = {0, 0, 0}, el[3] = {0, 0, 0};
    if (up) {
      if (lo > 0) errorof(up + 3 * (lo - 1), tab, pal, ea);
      errorof(up + 3 * lo, tab, pal, eb);
      if (lo + 1 < W) errorof(up + 3 * (lo + 1), tab, pal, ec);
    }
    if (lo > 0) errorof(wr + 3 * (lo - 1), tab, pal, el);
    int nlo = W, nhi = -1;
    for (int x = lo; x < W; x++) {
      unsigned char* q = wr + 3 * x;
      bool same = true;
      for (int c = 0; c < 3; c++) {
        int v = sr[3 * x + c];
        if (up) {
          if (x > 0) v = clampbyte(v + (ea[c] >> 4));
          v = clampbyte(v + ((3 * eb[c]) >> 4));
          if (x < W - 1) v = clampbyte(v + ((5 * ec[c]) >> 4));
        }
        if (x > 0) v = clampbyte(v + ((7 * el[c]) >> 4));
        if (q[c] != v) {
          q[c] = (unsigned char)v;
          same = false;
        }
      }
      const unsigned char i = indexof(q, tab);
      out[x] = i;
      if (!same) {
        nlo = std::min(nlo, x);
        nhi = x;
      } else if (x >= hi) {
        break;  // every later pixel of the row has its inputs as before
      }
      el[0] = q[0] - pal[i].b;
      el[1] = q[1] - pal[i].g;
      el[2] = q[2] - pal[i].r;
      if (up) {
        std::memcpy(ea, eb, sizeof ea);
        std::memcpy(eb, ec, sizeof eb);
        if (x + 2 < W) errorof(up + 3 * (x + 2), tab, pal, ec);
      }
    }
    plo = nlo;
    phi = nhi;
    if (plo > phi && y >= last) break;
    redone += W - lo;
    if (redone > kBudget) return full();
  }
  for (int y = first; y <= last; y++)
    if (slo[y] <= shi[y]) std::memcpy(before + 3 * W * y, s + 3 * W * y, 3 * W);
}
