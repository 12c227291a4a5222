// Linux calls the browser's C library lacks, included into every unit of the web build; web.cpp
// defines them.
#pragma once
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifdef __cplusplus
extern "C" {
#endif
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags);
#ifdef __cplusplus
}
#endif
