// Search-tree nodes: the capture tests and the two successor generators, in their fixed order.
#include <cstdlib>
#include <cstring>

#include "ai/bitboard.h"
#include "ai/checkAI.h"

int g_ai_nomem = 0;
void* (*ai_alloc)(std::size_t bytes) = std::malloc;

void BOARD::f() {
  if (n != 0) std::free(c);
}

namespace {

template <bool White>
void build(BOARD& p) {
  p.n = 0;
  bb::move moves[bb::LIST_SIZE];
  const int n = bb::generate<White>(bb::from_squares(&p.b[0][0]), moves);
  if (n == 0) return;
  // A damaged position can hold more pieces than a game ever does; the list is sized by the
  // count, never by a guess.
  BOARD* c = static_cast<BOARD*>(ai_alloc(size_t(n) * sizeof(BOARD)));
  if (!c) {
    p.c = nullptr;
    g_ai_nomem = 1;
    return;
  }
  // Each successor starts as a copy of the whole node, then its squares move.
  for (int k = 0; k < n; ++k) {
    BOARD& q = c[k];
    const bb::move& m = moves[k];
    std::memcpy(&q, &p, sizeof q);
    unsigned char* sq = &q.b[0][0];
    sq[bb::byte_of(m.from)] = 0;
    if (m.over != 255) sq[bb::byte_of(m.over)] = 0;
    sq[bb::byte_of(m.to)] = bb::CODE_OF[m.code];
  }
  p.c = c;
  p.n = static_cast<uint16_t>(n);
}

}  // namespace

int Wmustdie(const BOARD& p) { return bb::must_capture<false>(bb::from_squares(&p.b[0][0])); }
int Bmustdie(const BOARD& p) { return bb::must_capture<true>(bb::from_squares(&p.b[0][0])); }

void buildboardW(BOARD& p) { build<true>(p); }
void buildboardB(BOARD& p) { build<false>(p); }
