// Storage of the long-lived pictures; start-up allocates the shading table, loading fills the
// pictures, and the exit frees them all.
#include "screens/images.h"

#include <cstdlib>

#include "screens/sprites.h"
#include "video/gengcpp.h"

// These globals own heap pictures shared by the screens. initpictures creates only the shading
// table, the loading sequence fills the rest, and closepictures releases everything, even after a
// load that stopped halfway.
_BGR* redbmp;
_BGR* bluebmp;
_BGR* blackbmp;
_BGR* whitebmp;
_BGR* blackKbmp;
_BGR* whiteKbmp;
unsigned char* blackmsk;
unsigned char* whitemsk;
unsigned char* blackKmsk;
unsigned char* whiteKmsk;

_BGR* logo[40];
_BGR* menu[20];
_BGR* g_new[20];
_BGR* g_load[20];
_BGR* g_save[20];
_BGR* g_deck[20];
_BGR* g_about[20];
_BGR* g_exit[20];

unsigned char* disteffect;

namespace {
// Takes the pointer by reference so the global itself becomes null; freeing null does nothing, so
// unloaded entries and repeated calls are fine.
template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}
}  // namespace

void initpictures() {
  shadetable_dropped();
  // If this allocation fails, disteffect stays null and initdisteffect returns without filling it.
  disteffect = static_cast<unsigned char*>(std::calloc(256 * 960, 1));
}

void closepictures() {
  release(blackbmp);
  release(blackmsk);
  release(whitebmp);
  release(whitemsk);
  release(blackKbmp);
  release(blackKmsk);
  release(whiteKbmp);
  release(whiteKmsk);
  release(redbmp);
  release(bluebmp);
  for (auto& p : logo) release(p);
  for (int i = 0; i < 20; i++) {
    release(menu[i]);
    release(g_new[i]);
    release(g_load[i]);
    release(g_save[i]);
    release(g_deck[i]);
    release(g_about[i]);
    release(g_exit[i]);
  }
  shadetable_dropped();
  release(disteffect);
}
