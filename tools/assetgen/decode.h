// checkers-assets decode / decode8: any picture the game reads, rewritten as a plain 24-bit BMP.
#pragma once

// argv[0] is the subcommand, then IN and OUT (host paths). Exit status: 0 written, 2 bad usage,
// unreadable input or an OUT that cannot be written (OUT is then not left behind).
int assets_decode(int argc, char** argv);
// The same through the index reader: index i becomes the grey pixel (i, i, i).
int assets_decode8(int argc, char** argv);
