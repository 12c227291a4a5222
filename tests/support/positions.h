// Test positions written as diagrams: one string per row from the top, one character per column
// from the left: '.' empty, b black man, B black king, w white man, W white king, ? code 7.
#pragma once
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct test_position {
  unsigned char b[8][8];
};

inline test_position diagram(const std::vector<std::string>& rows) {
  if (rows.size() != 8) throw std::invalid_argument("a diagram has 8 rows");
  test_position p;
  std::memset(p.b, 0, sizeof p.b);
  for (int y = 0; y < 8; ++y) {
    if (rows[y].size() != 8) throw std::invalid_argument("a row has 8 squares");
    for (int x = 0; x < 8; ++x) {
      switch (rows[y][x]) {
        case '.': break;
        case 'b': p.b[x][y] = 1; break;
        case 'B': p.b[x][y] = 11; break;
        case 'w': p.b[x][y] = 2; break;
        case 'W': p.b[x][y] = 12; break;
        case '?': p.b[x][y] = 7; break;
        default: throw std::invalid_argument("unknown square character");
      }
    }
  }
  return p;
}

// A position from a list of (x, y, code) pieces.
struct piece { int x, y, code; };
inline test_position pieces(const std::vector<piece>& list) {
  test_position p;
  std::memset(p.b, 0, sizeof p.b);
  for (const piece& q : list) p.b[q.x][q.y] = static_cast<unsigned char>(q.code);
  return p;
}
