// The VGA ports of the virtual PC: DAC programming and the retrace bit of the status register.
#include <gtest/gtest.h>

#include "freshpc.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/vpc.h"

namespace {

class Vga : public FreshPc {};

TEST_F(Vga, DacTakesSixBitTriplesWithAutoIncrement) {
  outp(0x3C8, 254);
  const int values[] = {1, 2, 3, 63, 64 + 5, 255};  // entry 254, then 255; high bits dropped
  for (int v : values) outp(0x3C9, v);
  EXPECT_EQ(vpc::dac(254).r, 1);
  EXPECT_EQ(vpc::dac(254).g, 2);
  EXPECT_EQ(vpc::dac(254).b, 3);
  EXPECT_EQ(vpc::dac(255).r, 63);
  EXPECT_EQ(vpc::dac(255).g, 5);
  EXPECT_EQ(vpc::dac(255).b, 63);
  // The index wraps from 255 to 0.
  for (int v : {7, 8, 9}) outp(0x3C9, v);
  EXPECT_EQ(vpc::dac(0).r, 7);
  EXPECT_EQ(vpc::dac(0).b, 9);
  // Reading back through 0x3C7 / 0x3C9.
  outp(0x3C7, 254);
  EXPECT_EQ(inportb(0x3C9), 1);
  EXPECT_EQ(inportb(0x3C9), 2);
  EXPECT_EQ(inportb(0x3C9), 3);
  EXPECT_EQ(inportb(0x3C9), 63);
}

TEST_F(Vga, DacWidensSixBitsLikeItsConverter) {
  struct Case {
    uint8_t in, out;
  } cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
  for (const Case& c : cases) EXPECT_EQ(vpc::dac_to_8(c.in), c.out) << int(c.in);
}

TEST_F(Vga, RetraceBitFollowsTheRefreshOfTheMode) {
  struct Case {
    uint16_t ax, bx;
    int hz;
  } cases[] = {{0x4F02, 0x4112, 60}, {0x0013, 0, 70}, {0x0003, 0, 70}};
  for (const Case& c : cases) {
    set_mode(c.ax, c.bx);
    // Over one second of clock values: exactly `hz` starts of a retrace, evenly spread.
    int starts = 0;
    int64_t t = 0, last_start = -1;
    bool prev = vpc::retrace_at(0);
    while (t < vpc::kTicksPerSecond) {
      const int64_t e = vpc::next_retrace_edge(t);
      ASSERT_GT(e, t);
      ASSERT_EQ(vpc::retrace_at(e - 1), prev) << "state is constant up to the edge";
      ASSERT_NE(vpc::retrace_at(e), prev) << "and changes at it";
      prev = !prev;
      if (prev && e < vpc::kTicksPerSecond) {
        ++starts;
        if (last_start >= 0) {
          EXPECT_NEAR(double(e - last_start), double(vpc::kTicksPerSecond) / c.hz, 1.0);
        }
        last_start = e;
      }
      t = e;
    }
    EXPECT_EQ(starts, c.hz) << std::hex << c.ax;
  }
}

TEST_F(Vga, PollingForARetraceWaitsForItsEdges) {
  set_mode(0x4F02, 0x4112);
  // The game's wait: while the bit is set, then until it is set again. The virtual PC waits
  // through the poll and wakes at the edge, so the loop sees few reads and ends right at the
  // start of the retrace.
  for (int frame = 0; frame < 3; ++frame) {
    const uint64_t before = vpc::status_reads();
    const int64_t start = vpc::now();
    while (inportb(0x3DA) & 8) {
    }
    while (!(inportb(0x3DA) & 8)) {
    }
    int64_t rise = vpc::next_retrace_edge(start);
    if (vpc::retrace_at(start)) rise = vpc::next_retrace_edge(rise);
    EXPECT_EQ(rise, vpc::now());
    EXPECT_LE(vpc::status_reads() - before, 6u);
  }
}

}  // namespace
