// Error diffusion that redoes only what a frame changed since the frame diffused before it.
#pragma once
#include <vector>

#include "media/bgr.h"

// What the last diffusion through it was made from, and where it left its results. The working
// frame and the indices it wrote must be left as they are between calls for it to hold.
struct DiffuseMemo {
  std::vector<_BGR> src;
  std::vector<_BGRA> pal;
  std::vector<unsigned char> tab;
  const _BGR* work = nullptr;
  const unsigned char* dst = nullptr;
  bool valid = false;
  // Frames still to be diffused whole without looking for what changed, after a frame that
  // changed much (src is brought up to date by the last of them).
  int whole = 0;
};

// The same dst as convertdiffuse gives for src, and the same work whenever memo.whole is 0
// afterwards (in the few frames after one that changed much, work is only room to work in);
// when memo holds the call before on the same work and dst, only the pixels whose input or
// carried error differ are redone.
void convertdiffuse_since(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                          const _BGRA* pal, DiffuseMemo& memo);
