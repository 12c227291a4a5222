// The harness's player of white: picks each move among white's legal moves and makes it as a
// drag with the virtual mouse, then reports how the game ended.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "rules/board.h"  // white_moves, the moves the player chooses among

class WhiteAgent : public HeadlessAgent {
 public:
  // `random` false plays the first legal move, else a seeded random one.
  WhiteAgent(bool random, uint32_t seed);
  void idle(vpc::Idle why) override;
  // How the game ended ("" while it runs): "won", "lost", "no-move", "move-limit".
  const std::string& outcome() const { return outcome_; }
  int halfmoves() const { return halfmoves_; }

  // The player leaves the first `polls` mouse polls to the script (a new game, a loaded position).
  void set_delay(int polls) { delay_ = polls; }

  // The game stops, unfinished, once this many half-moves are played.
  void set_limit(int halfmoves) { limit_ = halfmoves; }

  static constexpr int kMaxHalfmoves = 200;

 private:
  void press();
  void finish(const char* outcome);
  bool random_;
  uint32_t state_;
  int phase_ = 0;  // 0 choose and press, 1 carry to the target, 2 release
  WhiteMove move_{};
  unsigned char expected_[8][8] = {};  // the position after our move, before the reply
  bool have_expected_ = false;
  int halfmoves_ = 0;
  std::string outcome_;
  int64_t ended_at_ = -1;
  int delay_ = 0;
  int limit_ = kMaxHalfmoves;
};

// Parses "first" or "random:SEED". False for anything else.
bool parse_white(const std::string& v, bool* random, uint32_t* seed);
// Parses a count 0 .. 100000000.
bool parse_count(const std::string& v, int* n);
