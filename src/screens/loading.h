// The start-up sequence: intro and credits pictures, every long-lived image, the shading table.
#pragma once

// Frame file names, "CData\<stem><nn>.frm" with nn = entry + 1 in two digits.
extern char logof[40][30];
extern char menuf[20][30];
extern char newf[20][30];
extern char loadf[20][30];
extern char savef[20][30];
extern char deckf[20][30];
extern char aboutf[20][30];
extern char exitf[20][30];

// Fills the name tables above (loading does it first; tests may call it alone).
void initnametables();

// Fills the shading table disteffect (256 x 960): entry [v][k] = v * 1024 / (k + 1024).
void initdisteffect();

// Runs the sequence. Returns null when every picture loaded with the size its users draw, or
// the name of the first one that did not; the game must then not draw from the pictures.
const char* loading();

// The start-up pause: a key when keypause is set, else 2 seconds.
void loadingpause();
