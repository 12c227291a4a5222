// Storage of the long-lived pictures; loading fills them, closeall frees them.
#include "screens/images.h"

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
