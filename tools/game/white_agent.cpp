// The harness's player of white: picks each move among white's legal moves and makes it as a
// drag with the virtual mouse, then reports how the game ended.
#include "white_agent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/checkAI.h"
#include "rules/board.h"
#include "screens/redraw.h"

namespace {
// The fade takes about 4.3 s; the agent leaves a little after it so the grey frame is seen.
constexpr int64_t kLinger = vpc::kTicksPerSecond * 9 / 2;
}  // namespace

bool parse_white(const std::string& v, bool* random, uint32_t* seed) {
  if (v == "first") {
    *random = false;
    *seed = 0;
    return true;
  }
  if (v.rfind("random:", 0) != 0 || v.size() == 7) return false;
  const std::string num = v.substr(7);
  if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 9) return false;
  *random = true;
  *seed = static_cast<uint32_t>(std::strtoul(num.c_str(), nullptr, 10));
  return true;
}

bool parse_count(const std::string& v, int* n) {
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  *n = std::atoi(v.c_str());
  return true;
}

WhiteAgent::WhiteAgent(bool random, uint32_t seed) : random_(random), state_(seed * 2654435761u + 1) {}

void WhiteAgent::finish(const char* outcome) {
  outcome_ = outcome;
  ended_at_ = vpc::now();
  const char* how = outcome_ == "won"       ? "white won"
                    : outcome_ == "lost"    ? "white lost"
                    : outcome_ == "no-move" ? "unfinished: white has no move"
                                            : "unfinished: move limit reached";
  std::fprintf(stderr, "checkers-headless: game over: %s after %d half-moves\n", how, halfmoves_);
}

void WhiteAgent::press() {
  // Count the computer's reply: the position differs from the one our move left.
  if (have_expected_ && std::memcmp(expected_, board, sizeof expected_) != 0) halfmoves_++;
  have_expected_ = false;

  unsigned char w = 0, k = 0;
  count_pieces(board, &w, &k);
  if (w == 0) return finish("lost");
  if (k == 0) return finish("won");
  if (halfmoves_ >= limit_) return finish("move-limit");
  const std::vector<WhiteMove> moves = white_moves(board);
  if (moves.empty()) return finish("no-move");

  size_t pick = 0;
  if (random_) {
    state_ = state_ * 1103515245u + 12345u;
    pick = (state_ >> 8) % moves.size();
  }
  move_ = moves[pick];
  std::memcpy(expected_, board, sizeof expected_);
  const unsigned char c = expected_[move_.fx][move_.fy];
  expected_[move_.fx][move_.fy] = 0;
  expected_[move_.tx][move_.ty] = (c == 2 && move_.tx == 0) ? 12 : c;
  if (std::abs(move_.tx - move_.fx) == 2)
    expected_[(move_.fx + move_.tx) / 2][(move_.fy + move_.ty) / 2] = 0;
  have_expected_ = true;
  halfmoves_++;

  vpc::mouse_move_to(move_.fx * 60 + 30, move_.fy * 60 + 30);
  vpc::mouse_set_buttons(1);
  phase_ = 1;
}

void WhiteAgent::idle(vpc::Idle why) {
  // The redraw of the computer's turn polls the mouse too; the agent waits for its turn.
  if (sig_wait.load() != 0) return;
  if (why == vpc::Idle::key_wait) {
    // A pause that waits for a key gets one, as a player would press it.
    vpc::key_push(' ');
    return;
  }
  if (!outcome_.empty()) {
    // Leave the game and then the closing screen through Esc once the end has been seen.
    if (why == vpc::Idle::key_poll && vpc::now() - ended_at_ >= kLinger && vpc::keys_waiting() == 0)
      vpc::key_push(27);
    return;
  }
  if (why != vpc::Idle::mouse_poll) return;
  if (delay_ > 0) {
    delay_--;
    return;
  }
  switch (phase_) {
    case 0:
      press();
      break;
    case 1:
      vpc::mouse_move_to(move_.tx * 60 + 30, move_.ty * 60 + 30);
      phase_ = 2;
      break;
    default:
      vpc::mouse_set_buttons(0);
      phase_ = 0;
      break;
  }
}
