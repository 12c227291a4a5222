// itoa: an integer in any base from 2 to 36, negative only in base 10.
#include "platform/itoa.h"

#include <cstdint>

char* itoa(int value, char* string, int radix) {
  if (radix < 2 || radix > 36) {
    string[0] = '\0';
    return string;
  }
  // Other bases show the bit pattern, the way the DOS C libraries do.
  const bool negative = radix == 10 && value < 0;
  uint32_t u = negative ? 0u - uint32_t(value) : uint32_t(value);
  char tmp[33];
  int n = 0;
  do {
    const unsigned d = u % unsigned(radix);
    tmp[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
    u /= unsigned(radix);
  } while (u);
  char* p = string;
  if (negative) *p++ = '-';
  while (n) *p++ = tmp[--n];
  *p = '\0';
  return string;
}
