// The scan-out: video memory decoded through the mode in force and the DAC, as a monitor shows it.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/internal.h"

namespace vpc {
namespace {

void widen_dac(uint8_t lut[256][3]) {
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac(i);
    lut[i][0] = dac_to_8(e.r);
    lut[i][1] = dac_to_8(e.g);
    lut[i][2] = dac_to_8(e.b);
  }
}

void decode_row(const uint8_t* src, int bpp, int n, const uint8_t lut[256][3], uint8_t* out) {
  switch (bpp) {
    case 32:
      for (int x = 0; x < n; ++x, src += 4, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
      }
      break;
    case 24:
      for (int x = 0; x < n; ++x, src += 3, out += 3) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
      }
      break;
    case 16:
    case 15:
      for (int x = 0; x < n; ++x, src += 2, out += 3) {
        const unsigned v = unsigned(src[0]) | unsigned(src[1]) << 8;
        const unsigned r = bpp == 16 ? v >> 11 : (v >> 10) & 31;
        const unsigned g = bpp == 16 ? (v >> 5) & 63 : (v >> 5) & 31;
        const unsigned b = v & 31;
        out[0] = uint8_t(r << 3 | r >> 2);
        out[1] = bpp == 16 ? uint8_t(g << 2 | g >> 4) : uint8_t(g << 3 | g >> 2);
        out[2] = uint8_t(b << 3 | b >> 2);
      }
      break;
    default:
      for (int x = 0; x < n; ++x, ++src, out += 3) std::memcpy(out, lut[*src], 3);
      break;
  }
}

}  // namespace

void scan_out(Picture& out) {
  const VideoState s = video_state();
  uint8_t lut[256][3];
  widen_dac(lut);
  const uint8_t* vram = video_memory();
  if (s.kind == VideoKind::vga13) {
    out.width = 320;
    out.height = 200;
    out.rgb.resize(320 * 200 * 3);
    for (int y = 0; y < 200; ++y) decode_row(vram + y * 320, 8, 320, lut, &out.rgb[size_t(y) * 960]);
    return;
  }
  out.width = 640;
  out.height = 480;
  out.rgb.assign(640 * 480 * 3, 0);
  if (s.kind != VideoKind::vbe) return;
  const int bytes = s.bpp <= 8 ? 1 : s.bpp <= 16 ? 2 : s.bpp <= 24 ? 3 : 4;
  const size_t pitch = size_t(s.width) * bytes;
  const int w = s.width < 640 ? s.width : 640, h = s.height < 480 ? s.height : 480;
  for (int y = 0; y < h; ++y) {
    if ((y + 1) * pitch > kVideoMemorySize) break;
    decode_row(vram + y * pitch, s.bpp, w, lut, &out.rgb[size_t(y) * 1920]);
  }
}

Picture scan_out() {
  Picture p;
  scan_out(p);
  return p;
}

void scan_out_display(Picture& out) {
  scan_out(out);
  if (out.width == 640) return;
  Picture small = std::move(out);
  out.width = 640;
  out.height = 480;
  out.rgb.resize(640 * 480 * 3);
  for (int y = 0; y < 480; ++y) {
    const uint8_t* src = &small.rgb[size_t(y * 200 / 480) * 960];
    uint8_t* dst = &out.rgb[size_t(y) * 1920];
    for (int x = 0; x < 320; ++x) {
      std::memcpy(dst + x * 6, src + x * 3, 3);
      std::memcpy(dst + x * 6 + 3, src + x * 3, 3);
    }
  }
}

bool write_picture(const Picture& p, const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  const bool bmp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  if (!bmp) {
    std::fprintf(f.get(), "P6\n%d %d\n255\n", p.width, p.height);
    if (std::fwrite(p.rgb.data(), 1, p.rgb.size(), f.get()) != p.rgb.size()) return false;
    return std::fflush(f.get()) == 0;
  }
  // A bottom-up 24-bit BMP, rows padded to four bytes.
  const uint32_t row = uint32_t(p.width) * 3, pad = (4 - row % 4) % 4;
  const uint32_t data = (row + pad) * uint32_t(p.height), size = 54 + data;
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  h[26] = 1;
  h[28] = 24;
  put32(34, data);
  if (std::fwrite(h, 1, 54, f.get()) != 54) return false;
  std::vector<uint8_t> line(row + pad, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    const uint8_t* s = &p.rgb[size_t(y) * row];
    for (int x = 0; x < p.width; ++x) {
      line[x * 3] = s[x * 3 + 2];
      line[x * 3 + 1] = s[x * 3 + 1];
      line[x * 3 + 2] = s[x * 3];
    }
    if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size()) return false;
  }
  return std::fflush(f.get()) == 0;
}

}  // namespace vpc
