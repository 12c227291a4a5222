// White's move rule has one home (white_moves) and two users that must agree with it and with
// the search's generator: the drop check accepts exactly the moves white_moves lists, and each
// accepted drop leaves the position the generator's successor for that move gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ai/checkAI.h"
#include "rules/board.h"

namespace {

using Position = std::vector<unsigned char>;  // 64 bytes, board's layout

Position of(const unsigned char b[8][8]) { return Position(&b[0][0], &b[0][0] + 64); }

// The generator's successors, each with the white move it makes (read off the squares a white
// piece left and reached).
struct Successor {
  WhiteMove move;
  Position after;
};
std::vector<Successor> generator_successors(const unsigned char pos[8][8]) {
  BOARD p{};
  std::memcpy(p.b, pos, sizeof p.b);
  buildboardW(p);
  std::vector<Successor> out;
  for (unsigned i = 0; i < p.n; i++) {
    WhiteMove m{-1, -1, -1, -1};
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++) {
        const unsigned char a = pos[x][y], b = p.c[i].b[x][y];
        if (is_white_piece(a) && b == 0) m.fx = x, m.fy = y;
        if (a == 0 && is_white_piece(b)) m.tx = x, m.ty = y;
      }
    out.push_back({m, of(p.c[i].b)});
  }
  if (p.n > 0) p.f();
  return out;
}

bool less(const WhiteMove& a, const WhiteMove& b) {
  return std::tie(a.fx, a.fy, a.tx, a.ty) < std::tie(b.fx, b.fy, b.tx, b.ty);
}

std::string name(const WhiteMove& m) {
  return "(" + std::to_string(m.fx) + "," + std::to_string(m.fy) + ")->(" + std::to_string(m.tx) + "," +
         std::to_string(m.ty) + ")";
}

std::string diagram(const unsigned char b[8][8]) {
  std::string s;
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      const unsigned char c = b[x][y];
      s += c == 0 ? '.' : c == 1 ? 'b' : c == 11 ? 'B' : c == 2 ? 'w' : c == 12 ? 'W' : '?';
    }
    s += '\n';
  }
  return s;
}

// Positions a game can reach with white to move: seeded random games from the start, both
// sides choosing among the generator's successors.
std::vector<Position> reachable_positions(size_t count) {
  std::mt19937 rng(2026);
  std::vector<Position> out;
  while (out.size() < count) {
    BOARD p{};
    set_start_position(p.b);
    for (int ply = 0; ply < 120 && out.size() < count; ply++) {
      const bool white = ply % 2 == 0;
      if (white) out.push_back(of(p.b));
      if (white) buildboardW(p);
      else buildboardB(p);
      if (p.n == 0) break;
      const BOARD next = p.c[rng() % p.n];
      p.f();
      std::memcpy(p.b, next.b, sizeof p.b);
      p.n = 0;
      p.c = nullptr;
    }
  }
  return out;
}

TEST(WhiteMoves, AreTheGeneratorsMovesOnAnyPosition) {
  std::mt19937 rng(7);
  const unsigned char codes[] = {0, 0, 0, 1, 2, 11, 12};
  for (int n = 0; n < 3000; n++) {
    unsigned char pos[8][8] = {};
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++)
        if ((x + y) % 2 == 0) pos[x][y] = codes[rng() % sizeof codes];
    std::vector<WhiteMove> a = white_moves(pos), b;
    for (const Successor& s : generator_successors(pos)) b.push_back(s.move);
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    ASSERT_EQ(a, b) << "position " << n << "\n" << diagram(pos);
  }
}

// Every drag of every white piece onto every square, as the game makes it: the piece lifted,
// then the drop. A man that reached column 0 is crowned afterwards by the game screen's scan,
// which the generator's successor already shows.
TEST(WhiteMoves, TheDropCheckAcceptsExactlyThemAndLeavesTheSuccessor) {
  const std::vector<Position> positions = reachable_positions(4000);
  size_t captures = 0, kings = 0;
  for (size_t n = 0; n < positions.size(); n++) {
    unsigned char pos[8][8];
    std::memcpy(pos, positions[n].data(), 64);
    const std::vector<WhiteMove> legal = white_moves(pos);
    const std::vector<Successor> successors = generator_successors(pos);
    for (const WhiteMove& m : legal) captures += (m.fx - m.tx) * (m.fx - m.tx) == 4;
    for (int fx = 0; fx < 8; fx++)
      for (int fy = 0; fy < 8; fy++) {
        const unsigned char piece = pos[fx][fy];
        if (!is_white_piece(piece)) continue;
        kings += piece == 12;
        for (int tx = 0; tx < 8; tx++)
          for (int ty = 0; ty < 8; ty++) {
            const WhiteMove m{fx, fy, tx, ty};
            const bool listed = std::find(legal.begin(), legal.end(), m) != legal.end();
            std::memcpy(board, pos, 64);
            board[fx][fy] = 0;
            unsigned char lifted[8][8];
            std::memcpy(lifted, board, 64);
            const int accepted = humandrop(fx, fy, tx, ty, piece);
            ASSERT_EQ(accepted, listed ? 1 : 0)
                << "position " << n << ", drop " << name(m) << (listed ? " is legal" : " is not legal") << "\n"
                << diagram(pos);
            if (!accepted) {
              ASSERT_EQ(of(board), of(lifted)) << "a refused drop changed the board: " << name(m) << "\n" << diagram(pos);
              continue;
            }
            if (tx == 0 && board[tx][ty] == 2) board[tx][ty] = 12;
            const auto s = std::find_if(successors.begin(), successors.end(),
                                        [&](const Successor& c) { return c.move == m; });
            ASSERT_NE(s, successors.end()) << name(m);
            ASSERT_EQ(of(board), s->after) << "position " << n << ", drop " << name(m) << "\n" << diagram(pos);
          }
      }
  }
  // The positions reach the cases that matter: compulsory captures and kings.
  EXPECT_GT(captures, 100u);
  EXPECT_GT(kings, 100u);
}

}  // namespace
