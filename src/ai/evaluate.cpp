// The three static evaluations of a position, from black's side, and the selector in force.
// They run on every leaf of the search, so they count pieces on the position's bitboards.
#include "ai/bitboard.h"
#include "ai/checkAI.h"
#include "ai/evaluation.h"

void (*calcBOARD)(BOARD& p) = calcBOARD1;

void (*calcboard_of_type(int ai_type))(BOARD& p) {
  switch (ai_type) {
    case 0: return calcBOARD1;
    case 1: return calcBOARD2;
    case 2: return calcBOARD0;
    default: return nullptr;
  }
}

int bb::evaluation_index(void (*calc)(BOARD&)) {
  if (calc == calcBOARD0) return 0;
  if (calc == calcBOARD1) return 1;
  if (calc == calcBOARD2) return 2;
  return -1;
}

namespace {

// A node's squares as an evaluation reads them: in memory order where SSE2 compares them (the
// evaluations' constants transposed to match), else in the search's bit order.
#if defined(__SSE2__)
constexpr bool MEMORY_ORDER = true;
bb::position squares_of(const BOARD& p) {
  bb::position q{{0, 0, 0, 0}, 0};
  uint64_t empty;
  bb::memory_masks(&p.b[0][0], q.piece, &empty);
  return q;
}
#else
constexpr bool MEMORY_ORDER = false;
bb::position squares_of(const BOARD& p) { return bb::from_squares(&p.b[0][0]); }
#endif

}  // namespace

void calcBOARD1(BOARD& p) { p.s = int16_t(bb::evaluate1<MEMORY_ORDER>(squares_of(p))); }
void calcBOARD0(BOARD& p) { p.s = int16_t(bb::evaluate0<MEMORY_ORDER>(squares_of(p))); }
void calcBOARD2(BOARD& p) { p.s = int16_t(bb::evaluate2<MEMORY_ORDER>(squares_of(p))); }
