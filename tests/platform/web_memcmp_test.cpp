// The web build's memcmp against a byte-by-byte reference: every length around the 16- and
// 64-byte steps, unaligned starts, and a single differing byte at each place that a step's
// boundary or the tail could miss, in both directions (0x00 against 0xFF catches a signed
// comparison).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

int reference(const unsigned char* a, const unsigned char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int sign(int v) { return (v > 0) - (v < 0); }

// Called through a pointer, so that the compiler cannot put its own comparison in its place.
int (*volatile compare)(const void*, const void*, size_t) = std::memcmp;

TEST(WebMemcmp, AgreesWithTheByteByByteComparisonEverywhere) {
  std::vector<unsigned char> a(400), b(400);
  for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<unsigned char>(i * 37 + 11);
  const size_t lengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 257, 300};
  const struct { unsigned char mine, other; } pairs[] = {{0x00, 0xFF}, {0xFF, 0x00}, {0x7F, 0x80}, {0x41, 0x42}};
  for (size_t offa = 0; offa < 17; offa += 3)
    for (size_t offb = 0; offb < 17; offb += 4)
      for (size_t n : lengths) {
        const unsigned char* pa = a.data() + offa;
        unsigned char* pb = b.data() + offb;
        std::vector<unsigned char> keep(pb, pb + n);
        std::memcpy(pb, pa, n);
        ASSERT_EQ(compare(pa, pb, n), 0) << "equal, n " << n << " at +" << offa << " +" << offb;
        const size_t places[] = {0, 1, 15, 16, 17, 47, 63, 64, 65, n / 2, n - 2, n - 1};
        for (size_t at : places) {
          if (at >= n) continue;
          for (const auto& p : pairs) {
            std::vector<unsigned char> la(pa, pa + n), lb(pb, pb + n);
            la[at] = p.mine;
            lb[at] = p.other;
            // A later difference the other way round must not change the answer.
            if (at + 1 < n) {
              la[n - 1] = at + 1 == n - 1 ? la[n - 1] : 0x00;
              lb[n - 1] = at + 1 == n - 1 ? lb[n - 1] : 0xFF;
            }
            EXPECT_EQ(sign(compare(la.data(), lb.data(), n)), reference(la.data(), lb.data(), n))
                << "n " << n << ", byte " << at << " " << int(p.mine) << " against " << int(p.other);
          }
        }
        std::copy(keep.begin(), keep.end(), pb);
      }
}

}  // namespace
