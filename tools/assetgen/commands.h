// The subcommands of checkers-assets; each returns the exit status.
#pragma once
#include <string>

// Writes every asset into DIR (creating DIR/QORV and DIR/CData), rewriting only files whose
// bytes differ; other files in DIR are never touched.
int assets_generate(const std::string& dir);
// Reads every asset back through the game's readers; names each missing or wrong file.
int assets_check(const std::string& dir);
// Writes a contact sheet of every picture in DIR as a 24-bit BMP.
int assets_sheet(const std::string& dir, const std::string& out);

// Writes the program's icon as DIR/hicolor/NxN/apps/checkers.png, N from 16 to 256.
int assets_icons(const std::string& dir);
// Writes the icon at SIZE x SIZE pixels (1 to 1024) as the PNG file OUT.
int assets_icon(const std::string& size, const std::string& out);
