// The computer's move: list black's moves, search, play the first best one into `board` and arm
// the forecast of a proven win.
#include <cstring>

#include "ai/checkAI.h"
#include "ai/fastsearch.h"
#include "platform/ports.h"
#include "rules/board.h"
#include "rules/savegame.h"

namespace {

// The squares a move changed: the black piece's origin (now empty) and its destination.
void find_move(const unsigned char before[8][8], const unsigned char after[8][8], ai_choice& r) {
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      bool was_black = before[x][y] == 1 || before[x][y] == 11;
      bool is_black = after[x][y] == 1 || after[x][y] == 11;
      if (was_black && after[x][y] == 0) { r.from_x = x; r.from_y = y; }
      if (before[x][y] == 0 && is_black) { r.to_x = x; r.to_y = y; }
    }
}

}  // namespace

ai_choice choose_move(const unsigned char pos[8][8], bool full_width) {
  ai_choice r;
  std::memcpy(r.after, pos, sizeof r.after);
  // The tree needs at least black's move and white's reply; the node depth is one byte.
  if (AI_SKILL < 1 || AI_SKILL > 200) return r;
  g_ai_nomem = 0;

  BOARD root{};
  std::memcpy(root.b, pos, sizeof root.b);
  buildboardB(root);
  if (g_ai_nomem) return r;
  r.moves = root.n;

  if (root.n == 1) {
    std::memcpy(r.after, root.c[0].b, sizeof r.after);
    r.chosen = 0;
  } else if (full_width) {
    // makeAImoves expands the root again; the first list goes first.
    root.f();
    root.n = 0;
    makeAImoves(root, 0);
    if (g_ai_nomem) return r;  // makeAImoves has released whatever it built
    r.searched = true;
    r.value = root.s;
    for (unsigned i = 0; i < root.n; ++i)
      if (root.c[i].s == root.s) {
        r.chosen = static_cast<int>(i);
        break;
      }
  } else {
    fast_result f = fast_root_search(pos);
    if (!f.ok) {
      root.f();
      return r;
    }
    r.searched = true;
    r.value = f.value;
    r.chosen = f.chosen;
  }

  if (r.chosen >= 0) std::memcpy(r.after, root.c[r.chosen].b, sizeof r.after);
  if (r.searched && r.value >= SGAMEEND) {
    r.forecast = true;
    r.signal = static_cast<int16_t>(SGAMEEND + AI_SKILL - r.value - 2);
  }
  root.f();
  if (r.chosen >= 0) find_move(pos, r.after, r);
  r.ok = true;
  return r;
}

void compumove_with(bool full_width) {
  unsigned char start[8][8];
  std::memcpy(start, board, sizeof start);
  ai_choice r = choose_move(start, full_width);
  if (!r.ok) return;
  if (r.chosen >= 0) {
    // The timer redraw reads `board`: keep it off until the whole position is in place.
    disable();
    std::memcpy(board, r.after, sizeof board);
    enable();
  }
  if (r.forecast) {
    g_signal = r.signal;
    g_s_dura = 100;
  }
}

void compumove() { compumove_with(false); }
void compumove_fullwidth() { compumove_with(true); }
