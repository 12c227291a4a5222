// BMP files: the two readers, the header record and the screenshot writer.
#pragma once
#include <cstdio>
#include "media/bgr.h"

// The 54-byte file and info header, little-endian and packed as stored.
#pragma pack(push, 1)
struct BMPFULLINFO {
  char identifier[2];  // "BM"
  unsigned int filesize;
  unsigned int reserved;
  unsigned int offset;      // file position of the pixel data
  unsigned int headersize;  // size of the info part, 40
  unsigned int width;
  unsigned int height;  // positive: rows stored bottom-up
  unsigned short planes;
  unsigned short bits;  // 1, 4, 8 or 24
  unsigned int compress;  // 0 none; non-zero: RLE8 / RLE4 for 8 and 4 bits
  unsigned int bmpdata;   // size of the pixel data
  unsigned int hori_res;
  unsigned int vert_res;
  unsigned int colores;  // palette entries in use
  unsigned int impcolores;
};
#pragma pack(pop)
static_assert(sizeof(BMPFULLINFO) == 54, "BMPFULLINFO is the 54 stored bytes");

// The palette of the last 1-, 4- or 8-bit file read; scratch space of the readers.
extern _BGRA STANPALET[256];

// What the readers refuse (null result): no "BM", an info header shorter than 40 bytes, a
// top-down file (negative height), a width or height of 0, more than BMP_MAX_PIXELS pixels,
// a file that cannot be opened or has no complete header; loadBMP8 also refuses 24 bits.
// Depths other than 1, 4, 8 and 24 give an all-zero picture of the header's size.
constexpr unsigned long BMP_MAX_PIXELS = 64000000UL;

// Reads a BMP file (a DOS name) into a new array of width x height pixels, top row first;
// the caller frees it with free(). *w and *h get the header's width and height whenever the
// header was read, even when the result is null.
_BGR* loadBMP(const char* fname, int* w, int* h);
// The same, giving each pixel's stored palette index (1, 4 and 8 bits only).
unsigned char* loadBMP8(const char* fname, int* w, int* h);

// The readers on an open stream positioned at the start of a BMP file; the stream stays open.
_BGR* freadBMP(FILE* f, int* w, int* h);
unsigned char* freadBMP8(FILE* f, int* w, int* h);

// Fills a header for a w x h picture at b bits per pixel, rows padded to 4 bytes.
void initbmpinfo(BMPFULLINFO* bfi, unsigned long w, unsigned long h, unsigned short b);
// Writes an uncompressed 24-bit file of w x h pixels (top row first in memory) with the
// header of initbmpinfo. Returns 0 on success, -1 when a write failed.
int fwriteBMP24(FILE* f, const _BGR* pixels, int w, int h);

// Writes bbuffer (640 x 480) to the first free name of check0.bmp, check1.bmp, ...; never
// overwrites a file and never leaves a partial file under such a name. Failures are silent.
void screenshot();
// The number probed first by the next screenshot.
extern int screenshotcounter;
