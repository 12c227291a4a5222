// A fixture that runs a test once per instruction-set form the processor can run, down to the
// portable one, and puts the detected form back afterwards.
#pragma once
#include <gtest/gtest.h>

#include "video/cpu.h"

class EachForm : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    saved = video_isa;
    if (GetParam() > video_isa) GTEST_SKIP() << "the processor lacks this instruction set";
    video_isa = GetParam();
  }
  void TearDown() override { video_isa = saved; }
  int saved = 0;
};
