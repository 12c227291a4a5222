// The band driver of diffuse.cpp, included there once for each register width (so no include
// guard), with BANDS_FN the attribute of that width's functions; V is the width (Rows2, Rows4).
//
// Runs every band from step s0 of the first to step s1 of the last, the rows of one band going
// on to the next band's in turn, and leaves rows at the last band, at step s1. Before, rows
// hold the first band at step s0.
template <class V, bool KEEP>
BANDS_FN void diffusebands(DiffRowSSE* rows, int s0, int s1, const unsigned char* s,
                           unsigned char* w, unsigned char* dst, const unsigned char* tab,
                           const bgra* pal) {
  static_assert(H % BAND == 0, "the last band is full");
  constexpr int BANDS = H / BAND, G = BAND / V::N;
  typename V::Ln fixed{};
  for (int j = 0; j < BAND; j++) {
    fixed.rd[j] = fixed.wr[j] = j * CS;
    fixed.ou[j] = j * OS;
  }
  fixed.hand = (BAND - 1) * CS;
  fixed.handok = fixed.belowok = true;
  const typename V::Reg ones = V::ones();
  for (int g = 0; g < G; g++) fixed.right[g] = fixed.lowleft[g] = ones;

  // The rows' state into the registers, row r of group g in lanes 4r .. 4r + 3.
  typename V::Reg B[G], LM[G];
  for (int g = 0; g < G; g++) {
    alignas(32) int64_t c[V::N], l[V::N], m[V::N];
    int handed[V::N];
    for (int r = 0; r < V::N; r++) {
      const int j = V::N * g + r;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&c[r]), rows[j].c);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&l[r]), rows[j].l);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&m[r]), rows[j].m);
      // Row j's handed-down pixel: the one row j + 1 moves on to in the first step, as the
      // steps before left it (the last row's, for the next band, where there is one).
      handed[r] = j < BAND - 1 || BANDS > 1 ? word(w + 3 * s0 + 3 * W - 3 * LAG + 3 + j * CS) : 0;
    }
    B[g] = V::pack(V::load(c), V::widen(handed));
    LM[g] = V::pack(V::load(l), V::load(m));
  }
  // A band after the first goes on from the step at which its last row is at x = 2: the steps
  // before, in which its rows started one after the other, ran with the band above.
  constexpr int after = W + LAG * (BAND - 1) + 2 - W;
  for (int k = 0; k < BANDS; k++) {
    const bool last = k == BANDS - 1;
    const int t0 = k == 0 ? s0 : after, t1 = last ? s1 : W - 1;
    unsigned char* cb = w + 3 * W * BAND * k + 3 * t0;
    const unsigned char* bb = s + 3 * W * (BAND * k + 1) + 3 * t0;
    unsigned char* ob = dst + W * BAND * k + t0;
    // The band's rows read and write 25 to 37 streams at once, far more than the processor's
    // own prefetch follows, and after the game's pause between frames they are not in the
    // cache: each step asks for what one row will need some way ahead, a row a step in turn;
    // the first pixels of the next band's rows are asked for here.
    if (!last) {
      for (int j = 0; j < BAND; j++) {
        const int y = BAND * (k + 1) + j;
        for (int a = 0; a < AHEAD; a += 64) {
          if (y + 1 < H) __builtin_prefetch(s + 3 * W * (y + 1) + a);
          if (KEEP || j == 0) __builtin_prefetch(w + 3 * W * y + a, 1);
        }
        __builtin_prefetch(dst + W * y, 1);
      }
    }
    int pl = 0;
    for (int t = t0; t < t1; t++, cb += 3, bb += 3, ob++) {
      if (!last || pl < BAND - 1) __builtin_prefetch(bb + fixed.rd[pl] + AHEAD);
      if (KEEP || pl == 0) __builtin_prefetch(cb + fixed.wr[pl] + AHEAD, 1);
      if (pl == BAND - 1) __builtin_prefetch(cb + fixed.hand + 3 * W + AHEAD, 1);
      __builtin_prefetch(ob + fixed.ou[pl] + AHEAD / 3, 1);
      if (++pl == BAND) pl = 0;
      if (last)
        V::template step<true, KEEP, false>(B, LM, cb, bb, ob, tab, pal, fixed);
      else
        V::template step<false, KEEP, false>(B, LM, cb, bb, ob, tab, pal, fixed);
    }
    if (last) break;
    // Row j reaches x = W - 1 at step W - 1 + LAG j, and x = 0 of the next band in the step
    // after; the step after that is an ordinary one.
    typename V::Ln ln = fixed;
    const bool intolast = k + 1 == BANDS - 1;
    for (int j = 0; j < BAND; j++) {
      const int g = j / V::N;
      const typename V::Reg off = V::knock(j % V::N);
      for (int phase = 0; phase < 3; phase++) {
        if (phase == 0) {
          // x = W - 1: nothing to the right; what it reads next is the next band's.
          ln.rd[j] += NEXTCS;
          if (intolast && j == BAND - 1) ln.belowok = false;
          ln.right[g] = off;
        } else if (phase == 1) {
          // x = 0: nothing to the lower left; the last row's pixel below is still the band's.
          ln.right[g] = ones;
          ln.wr[j] += NEXTCS;
          ln.ou[j] += NEXTOS;
          ln.lowleft[g] = off;
        } else {
          ln.lowleft[g] = ones;
          if (j == BAND - 1) {
            ln.hand += NEXTCS;
            ln.handok = !intolast;
          }
        }
        V::template step<false, KEEP, true>(B, LM, cb, bb, ob, tab, pal, ln);
        cb += 3;
        bb += 3;
        ob++;
      }
    }
  }
  // The last band's rows, with what the registers hold.
  for (int j = 0; j < BAND; j++) {
    const int y = H - BAND + j;
    const bool below = y + 1 < H;
    rows[j].start(w + 3 * W * y, below ? w + 3 * W * (y + 1) : nullptr,
                  below ? s + 3 * W * (y + 1) : nullptr, dst + W * y);
  }
  for (int g = 0; g < G; g++) {
    alignas(32) int64_t c[V::N], l[V::N], m[V::N], n[V::N];
    V::spill(B[g], c, n);
    V::spill(LM[g], l, m);
    for (int r = 0; r < V::N; r++) {
      const int j = V::N * g + r;
      DiffRowSSE& q = rows[j];
      q.c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c[r]));
      q.l = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&l[r]));
      q.m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&m[r]));
      // The pixel of the row below finished in the last step, where that row will read it.
      if (j < BAND - 1)
        DiffRowSSE::store4(q.nxt + 3 * (s1 - 1 - LAG * j) - 3,
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&n[r])));
    }
  }
}
