// Test helpers for the virtual PC: a fixture that starts every test with a machine just switched
// on under the null backend and leaves it so, and a video BIOS mode set.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dpmi.h"
#include "platform/null/null_backend.h"
#include "platform/vpc.h"

// On the virtual clock: what a test sees does not depend on how fast or busy the host is.
class FreshPc : public ::testing::Test {
 protected:
  void SetUp() override {
    vpc_null_install(vpc::ClockKind::virtual_time);
    vpc::reset();
  }
  void TearDown() override {
    vpc::reset();
    vpc::set_backend(nullptr);
  }
};

// Interrupt 10h with AX and BX: 4F02h sets a VBE mode, 0013h mode 13h, 0003h text mode.
inline void set_mode(uint16_t ax, uint16_t bx = 0) {
  __dpmi_regs r{};
  r.x.ax = ax;
  r.x.bx = bx;
  __dpmi_int(0x10, &r);
}
