// The human's move: dragging a white piece with the mouse, crowning, and the computer's reply
// after a legal move; the drop check itself is one of the rules (rules/board.h).
#include "screens/human.h"

#include <cstring>

#include "ai/checkAI.h"
#include "input/mouse.h"
#include "rules/board.h"
#include "screens/images.h"
#include "screens/menu.h"
#include "screens/redraw.h"
#include "screens/sprites.h"
#include "video/gengcpp.h"

void (*humanreply)() = compumove;

namespace {
// One frame of the held button: board, menu, the lifted piece under the pointer, cursor.
// Returns 0 when the menu's exit was clicked.
int dragframe(_BGR* sprite, unsigned char* mask) {
  std::memset(bbuffer, 0, 640 * 480 * sizeof(_BGR));
  showboard();
  if (checkmenu() == 0) return 0;
  if (sprite != nullptr) showbmp3(mousex - 30, mousey - 30, sprite, mask, 60, 60);
  showmouse();
  showbuffer(1);
  return 1;
}
}  // namespace

void checkhuman() {
  bool move = false;
  // 1. A left press on the board, as polled by the frame just before.
  if (mouseb == 1 && mousex <= 479 && mousey <= 479) {
    const int x = mousex / 60;
    const int y = mousey / 60;
    const unsigned char code = board[x][y];
    // The held range keeps the pointer on the board until release.
    mousespace(0, 0, 477, 447);
    if (code == 2 || code == 12) {
      // 2. The drag: the piece lives only under the pointer until the drop.
      board[x][y] = 0;
      _BGR* sprite = code == 2 ? whitebmp : whiteKbmp;
      unsigned char* mask = code == 2 ? whitemsk : whiteKmsk;
      while (mouseb == 1) {
        if (dragframe(sprite, mask) == 0) break;
      }
      const int x2 = mousex / 60;
      const int y2 = mousey / 60;
      if (humandrop(x, y, x2, y2, code)) {
        move = true;
      } else {
        board[x][y] = code;
      }
    } else {
      // 3. Any other square: only wait for the release.
      while (mouseb == 1) {
        if (dragframe(nullptr, nullptr) == 0) break;
      }
    }
    // 4. Back to the normal range.
    mousespace(0, 0, 607, 447);
  }
  // 5. Crowning, on every call: also a man found on column 0 after a load.
  for (int y = 0; y < 8; y++)
    if (board[0][y] == 2) board[0][y] = 12;
  // 6. The computer's reply, with the screen kept alive meanwhile.
  if (move) {
    preparecompumove();
    humanreply();
    endcompumove();
  }
}
