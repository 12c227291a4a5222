// The long-lived pictures of the game screen: loaded once at start-up, freed at exit.
#pragma once
#include "media/bgr.h"

// Board squares and pieces, 60 x 60; masks are 60 x 60 weight maps (255 transparent).
extern _BGR* redbmp;   // squares with x + y odd
extern _BGR* bluebmp;  // squares with x + y even
extern _BGR* blackbmp;
extern _BGR* whitebmp;
extern _BGR* blackKbmp;
extern _BGR* whiteKbmp;
extern unsigned char* blackmsk;
extern unsigned char* whitemsk;
extern unsigned char* blackKmsk;
extern unsigned char* whiteKmsk;

// Menu column frames: the logo 160 x 32, the title and the buttons 128 x 32.
extern _BGR* logo[40];
extern _BGR* menu[20];
extern _BGR* g_new[20];
extern _BGR* g_load[20];
extern _BGR* g_save[20];
extern _BGR* g_deck[20];
extern _BGR* g_about[20];
extern _BGR* g_exit[20];

// Shading table, 256 rows of 960 bytes: entry [v][k] = v * 1024 / (k + 1024).
extern unsigned char* disteffect;

// Right after initall: the shading table, zeroed until the loading screen computes it.
void initpictures();
// Right before closeall: frees every picture above and the shading table (each pointer null
// afterwards; one never loaded is null already).
void closepictures();
