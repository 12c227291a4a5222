// The VGA ports of the virtual PC: the DAC (0x3C7, 0x3C8, 0x3C9) and input status 1 (0x3DA).
#include <atomic>
#include <mutex>

#include "platform/internal.h"
#include "platform/ports.h"

namespace vpc {
namespace {

// Entries as 0x00RRGGBB so that the scan-out on another thread reads whole entries.
std::atomic<uint32_t> entries[256];
std::mutex port_mutex;
int write_index = 0, write_step = 0, read_index = 0, read_step = 0;
uint8_t pending[3];
std::atomic<uint64_t> status_count{0};

uint32_t pack(DacEntry e) { return uint32_t(e.r & 63) << 16 | uint32_t(e.g & 63) << 8 | (e.b & 63); }

// The timing of the mode in force: refresh rate, and the share of each frame in vertical blank.
struct Timing {
  int64_t hz, blank_lines, total_lines;
};
Timing timing() {
  // Mode 13h and text mode run the VGA's 70 Hz timing (449 lines, 400 shown); the VBE modes
  // 60 Hz (525 lines, 480 shown).
  if (detail::video_kind() == VideoKind::vbe) return {60, 45, 525};
  return {70, 49, 449};
}

}  // namespace

DacEntry dac(int index) {
  const uint32_t v = entries[index & 255].load(std::memory_order_relaxed);
  return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

void set_dac(int index, DacEntry e) { entries[index & 255].store(pack(e), std::memory_order_relaxed); }

bool retrace_at(int64_t t) {
  const Timing m = timing();
  const int64_t u = t * m.hz, f = kTicksPerSecond;
  return u % f >= f - f * m.blank_lines / m.total_lines;
}

int64_t next_retrace_edge(int64_t t) {
  const Timing m = timing();
  const int64_t u = t * m.hz, f = kTicksPerSecond;
  const int64_t frame = u / f * f, start = f - f * m.blank_lines / m.total_lines;
  const int64_t edge = u % f >= start ? frame + f : frame + start;
  return (edge + m.hz - 1) / m.hz;  // the first tick at or after the edge
}

uint64_t status_reads() { return status_count.load(); }

int refresh_rate() { return int(timing().hz); }

namespace detail {

void reset_dac() {
  // The BIOS's start-up colours: the sixteen text colours, a grey ramp, the rest black.
  static const uint8_t text[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    DacEntry e{0, 0, 0};
    if (i < 16) e = {text[i][0], text[i][1], text[i][2]};
    else if (i < 32) e = {uint8_t((i - 16) * 63 / 15), uint8_t((i - 16) * 63 / 15), uint8_t((i - 16) * 63 / 15)};
    set_dac(i, e);
  }
  std::lock_guard<std::mutex> lock(port_mutex);
  write_index = write_step = read_index = read_step = 0;
  status_count = 0;
}

}  // namespace detail
}  // namespace vpc

int outp(uint16_t port, int value) {
  using namespace vpc;
  detail::note_other();
  std::lock_guard<std::mutex> lock(port_mutex);
  switch (port) {
    case 0x3C7:
      read_index = value & 255;
      read_step = 0;
      break;
    case 0x3C8:
      write_index = value & 255;
      write_step = 0;
      break;
    case 0x3C9:
      // The entry changes when its third value arrives; then the index moves on.
      pending[write_step++] = uint8_t(value & 63);
      if (write_step == 3) {
        set_dac(write_index, {pending[0], pending[1], pending[2]});
        write_index = (write_index + 1) & 255;
        write_step = 0;
      }
      break;
    default:
      break;
  }
  return value;
}

uint8_t inportb(uint16_t port) {
  using namespace vpc;
  if (port == 0x3DA) {
    ++status_count;
    // The second read in a row is a wait for the next edge of the retrace bit: wait there
    // instead of spinning.
    int64_t t = now();
    if (detail::note_poll(detail::Poll::status_port) >= 2) {
      const int64_t edge = next_retrace_edge(t);
      detail::idle(Idle::retrace_wait, edge);
      t = now();
      // Woken late, past the following edge: the read is taken as made right at the edge.
      if (t >= next_retrace_edge(edge)) t = edge;
    }
    return retrace_at(t) ? 0x09 : 0x00;  // bit 3 retrace, bit 0 not displaying
  }
  detail::note_other();
  if (port == 0x3C9) {
    std::lock_guard<std::mutex> lock(port_mutex);
    const DacEntry e = dac(read_index);
    const uint8_t v = read_step == 0 ? e.r : read_step == 1 ? e.g : e.b;
    if (++read_step == 3) {
      read_step = 0;
      read_index = (read_index + 1) & 255;
    }
    return v;
  }
  if (port == 0x3C8) {
    std::lock_guard<std::mutex> lock(port_mutex);
    return uint8_t(write_index);
  }
  return 0xFF;
}
