// The release wait of savegame and loadgame, polling the mouse driver.
#include "input/mouse.h"
#include "rules/settings.h"

static void pollwhileheld() {
  while (mouseb == 1) getmousestat(&mousex, &mousey, &mouseb);
}

void (*settings_releasewait)() = pollwhileheld;
