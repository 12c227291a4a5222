// Bit masks of the squares of a position that hold given codes, eight squares per word, so that
// the hot loops of the search visit pieces instead of all 64 squares.
#pragma once
#include <cstdint>
#include <cstring>

namespace sqmask {

constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t HIGH = 0x8080808080808080ull;
constexpr uint64_t ONES = 0x0101010101010101ull;

// High bit of every byte of w that is zero (exact per byte, no borrow between bytes).
inline uint64_t zero_bytes(uint64_t w) { return ~(((w & LOW7) + LOW7) | w | LOW7); }

// The eight high bits of a byte mask packed into one byte, byte k to bit k.
inline uint64_t pack(uint64_t high_bits) { return ((high_bits >> 7) * 0x0102040810204080ull) >> 56; }

// Bit 8x + y set when square (x, y) (memory index 8x + y) holds code a or code b.
inline uint64_t holding(const unsigned char* q, unsigned char a, unsigned char b) {
  uint64_t m = 0;
  for (int x = 0; x < 8; ++x) {
    uint64_t w;
    std::memcpy(&w, q + 8 * x, 8);
    m |= pack(zero_bytes(w ^ (ONES * a)) | zero_bytes(w ^ (ONES * b))) << (8 * x);
  }
  return m;
}

// Bit 8x + y set when square (x, y) is not empty.
inline uint64_t occupied(const unsigned char* q) {
  uint64_t m = 0;
  for (int x = 0; x < 8; ++x) {
    uint64_t w;
    std::memcpy(&w, q + 8 * x, 8);
    m |= pack(~zero_bytes(w) & HIGH) << (8 * x);
  }
  return m;
}

// Swaps the roles of x and y: bit 8x + y moves to bit 8y + x, so that walking the set bits
// upwards visits squares by rows from the top and, within a row, from the left.
inline uint64_t transpose(uint64_t m) {
  uint64_t t;
  t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
  m = m ^ t ^ (t << 7);
  t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
  m = m ^ t ^ (t << 14);
  t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
  m = m ^ t ^ (t << 28);
  return m;
}

inline int lowest(uint64_t m) { return __builtin_ctzll(m); }

}  // namespace sqmask
