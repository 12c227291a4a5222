// The program's spine: start-up, the frame loop of the game screen, and the closing screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/checkAI.h"
#include "input/mouse.h"
#include "media/bmp.h"
#include "media/chkFONT.h"
#include "platform/conio.h"
#include "platform/dosfile.h"
#include "platform/dostime.h"
#include "platform/itoa.h"
#include "platform/run.h"
#include "platform/uclock.h"
#include "rules/board.h"
#include "rules/savegame.h"
#include "screens/endgame.h"
#include "screens/human.h"
#include "screens/images.h"
#include "screens/keypoll.h"
#include "screens/loading.h"
#include "screens/menu.h"
#include "screens/newgame.h"
#include "screens/sprites.h"
#include "screens/startchecks.h"
#include "video/config.h"
#include "video/gengcpp.h"

namespace {
constexpr int kFrameBytes = 640 * 480 * sizeof(_BGR);
const char kFont[] = "qorV\\chkr.rff";
const char kClosing[] = "QORV\\demo.ckr";
const char kClosingPalette[] = "QORV\\check5.pal";

// The message in the middle of the board, with a black shadow one pixel up and to the left.
void shadowtext(const char* s) {
  const _BGR rgbblack = {0, 0, 0};
  const _BGR rgbwhite = {255, 255, 255};
  outtextxys(239, 239, s, bbuffer, rgbblack);
  outtextxys(240, 240, s, bbuffer, rgbwhite);
}

// The screens' share of the exit, then the video's: the pictures, then text mode.
void shutdown() {
  closepictures();
  closeall();
}

// A missing picture found once graphics are up: back to text mode, one line, status 1.
int failmissing(const char* name) {
  shutdown();
  return startup_missing(name);
}

// The closing screen: its picture for at least 4 seconds, then until Esc or a left click in
// its marked area.
int closingscreen() {
  loadpalette(kClosingPalette);
  int w = 0, h = 0;
  _BGR* tmp = loadBMP(kClosing, &w, &h);
  if (tmp != nullptr && (w != 640 || h != 480)) {
    std::free(tmp);
    tmp = nullptr;
  }
  // Checked at start-up; only a file removed since then ends here.
  if (tmp == nullptr) return failmissing(kClosing);
  std::memcpy(bbuffer, tmp, kFrameBytes);
  showbuffer(1);
  const uclock_t until = uclock() + 4772720;
  while (uclock() < until) {
  }
  setmousepos(320, 240);
  char opn = 'A';
  do {
    std::memcpy(bbuffer, tmp, kFrameBytes);
    showmouse();
    if (mouseb == 1 && mousex >= 64 && mousex <= 384 && mousey >= 264 && mousey <= 448) opn = 27;
    showbuffer(1);
    opn = static_cast<char>(pollkey(opn));
  } while (opn != 27);
  std::free(tmp);
  shutdown();
  return 0;
}
}  // namespace

int game_main() {
  // 1. The configuration, then every file whose absence would leave a screen undrawable.
  if (load_settings() != 0) return startup_noconfig();
  if (const char* missing = startup_checkfiles(kFont, kClosing)) return startup_missing(missing);

  // 2-4. Video, mouse and buffers; the intro, the credits and the long-lived pictures; the font.
  initall();
  initpictures();
  if (const char* missing = loading()) return failmissing(missing);
  loadfont(kFont);

  // 5-8. The grey table, the random seed, the default personality, the first position.
  initsturation();
  std::srand(static_cast<unsigned>(dos_time(nullptr)));
  AI_TYPE = 0;
  calcBOARD = calcBOARD1;
  newgame(0);

  // 9. The frame loop, until Esc or the menu's exit.
  char opn = 1;
  char str[50];
  char tmpstr[20];
  while (opn != 27) {
    // 1-5. Board, menu (which may run a command or a modal screen), cursor, the human's move.
    std::memset(bbuffer, 0, kFrameBytes);
    showboard();
    if (checkmenu() == 0) break;
    showmouse();
    checkhuman();

    // 6. The forecast of a proven win, for 100 frames.
    if (g_s_dura > 0) {
      std::snprintf(str, sizeof str, "YOU WILL LOST IN ");
      itoa(g_signal, tmpstr, 10);
      std::strncat(str, tmpstr, sizeof str - std::strlen(str) - 1);
      shadowtext(str);
      g_s_dura--;
    }

    // 7-8. The piece count; a side without pieces fades the frame to grey under the result.
    unsigned char wht = 0, blk = 0;
    count_pieces(board, &wht, &blk);
    if (wht == 0 || blk == 0) {
      if (flg_ani == 0) {
        g_s_dura = 0;
        ani_clk_t = uclock();
        flg_ani = 1;
      }
      animateSAT();
      shadowtext(wht == 0 ? "YOU LOOSE" : "YOU WIN");
    }

    // 9-10. Present after a retrace; Esc leaves, F10 takes a screenshot.
    showbuffer(1);
    opn = static_cast<char>(pollkey(opn));
  }
  return closingscreen();
}
