// Reference forms of the conversions and the nearest-colour table: one pixel at a time, with
// no tables or vector code, so that they are easy to check by eye; the fast forms in the game
// must match them bit for bit (tests, benchmarks).
#pragma once
#include "media/bgr.h"

void convert24to32_literal(const _BGR* b1, _BGRA* b2, unsigned long l);
void convert24to16_literal(const _BGR* src, unsigned short* dst);
void convertdiffuse_literal(const _BGR* src, _BGR* work, unsigned char* dst,
                            const unsigned char* tab, const _BGRA* pal);
void convertdither_literal(const _BGR* src, unsigned char* dst, const unsigned char* tab);
void convertreduce_literal(const _BGR* src, unsigned char* dst, const unsigned char* tab);
void buildnearesttab_literal(const _BGRA* pal, unsigned char* tab);
