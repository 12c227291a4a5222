// The computer opponent: search-tree nodes, move generation, evaluation, the search and the move
// it plays. The redraw that runs while it thinks is the screens' (screens/redraw.h).
#pragma once
#include <cstddef>
#include <cstdint>

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// One node of the search tree. `b` has the layout and codes of `board`; `c` is an array of `n`
// successors in one heap block, meaningful only while `n` > 0.
struct BOARD {
  unsigned char b[8][8];
  uint16_t n;
  int16_t s;
  BOARD* c;

  // Square in row i, column j, i.e. b[j][i]. Off the board the result is OFFBOARD, which is no
  // piece code and not empty, so no test ever walks off the edge.
  unsigned char v(int i, int j) const {
    return (static_cast<unsigned>(i) < 8u && static_cast<unsigned>(j) < 8u) ? b[j][i] : OFFBOARD;
  }
  // Releases the successor array when there is one; leaves `n` and `c` as they are.
  void f();

  static constexpr unsigned char OFFBOARD = 255;
};

// 1 when black has a capture in the node's position (a white piece must die), else 0.
int Wmustdie(const BOARD& p);
// 1 when white has a capture in the node's position, else 0.
int Bmustdie(const BOARD& p);

// Give the node all white (W) or black (B) successors in generation order: rows top to bottom,
// columns left to right, per piece the fixed move table. Set `n`; when `n` > 0 allocate `c`.
// When the array cannot be allocated, `n` is set to 0, `c` to null and `g_ai_nomem` to 1.
void buildboardW(BOARD& p);
void buildboardB(BOARD& p);

// Set by a generator whose successor array could not be allocated; the search then gives up
// and `compumove` leaves `board` unchanged. Cleared by each search.
extern int g_ai_nomem;
// The allocator of successor arrays (std::malloc by default); tests replace it to simulate
// exhaustion. Arrays are released with std::free.
extern void* (*ai_alloc)(std::size_t bytes);

// Evaluation weights.
constexpr int16_t SCHECKER = 100;
constexpr int16_t SKING = 125;
constexpr int16_t EDGERANK = 7;
constexpr int16_t BACKRANK = 10;
constexpr int16_t FOURRANK = 12;
constexpr int16_t SCORNER1 = 3;

// The three evaluation functions; each stores the score of the node's position in its `s`
// (positive favours black).
void calcBOARD0(BOARD& p);
void calcBOARD1(BOARD& p);
void calcBOARD2(BOARD& p);
// The evaluation in force; the search calls only through it. Starts as calcBOARD1.
extern void (*calcBOARD)(BOARD& p);
// The evaluation of a personality: 0 calcBOARD1, 1 calcBOARD2, 2 calcBOARD0; null otherwise.
void (*calcboard_of_type(int ai_type))(BOARD& p);

// Search depth setting 1 .. 10 (the tree reaches AI_SKILL + 1 half-moves), 2 at load.
extern int AI_SKILL;
// Personality 0 .. 2 chosen on the new-game screen, 0 at load.
extern int AI_TYPE;
// Base score of a decided position.
extern int16_t SGAMEEND;
// Start value of the minimum and maximum scans.
extern int16_t AI_INFINITY;
// Running minimum and maximum of one scan.
extern int16_t gamma_min, gamma_max;

// The full-width minimax: gives node p, standing at depth d (0 = black to move at the root), its
// value in p.s. On return p holds no successor array, except at depth 0.
void makeAImoves(BOARD& p, unsigned char d);
// The scans over a node's successors in array order. The l-forms evaluate each successor with
// calcBOARD first; the others use the scores the recursion has set.
int16_t lmin_board_scr(BOARD& p);
int16_t lmax_board_scr(BOARD& p);
int16_t min_board_scr(BOARD& p);
int16_t max_board_scr(BOARD& p);

// What the computer's move does with a position, black to move, at the present AI_SKILL and
// calcBOARD. `ok` is false only when memory ran out; then nothing was chosen.
struct ai_choice {
  bool ok = false;
  int moves = 0;            // black's legal moves at the root
  bool searched = false;    // false when the only legal move was played unsearched
  int16_t value = 0;        // root value (when searched)
  int chosen = -1;          // index of the played successor in generation order, -1 for none
  unsigned char after[8][8] = {};  // the resulting position (unchanged when no move)
  bool forecast = false;    // a proven win armed the forecast
  int16_t signal = 0;       // the forecast number
  int from_x = -1, from_y = -1, to_x = -1, to_y = -1;  // the played move, -1 for none
};

// Decides black's move in `pos`. full_width chooses the full-width search instead of the fast
// exact one, which must equal it; both give the same answer. Main thread only: the search keeps its tables
// and the scan globals in static storage. AI_SKILL outside 1 .. 200 gives ok = false.
ai_choice choose_move(const unsigned char pos[8][8], bool full_width);

// Leaf evaluations made by the full-width search since load (for benchmarks), and the nodes it
// expanded (listed the successors of) since load, so that its tree can be compared node for node.
extern uint64_t g_fullwidth_leaves;
extern uint64_t g_fullwidth_nodes;

// Plays black's reply in `board` and arms the forecast; a position without black moves, or one
// whose search ran out of memory, leaves `board` unchanged.
void compumove();
// The same with the search of choose_move's `full_width`.
void compumove_with(bool full_width);
// compumove with the full-width search, which the fast search must equal: the same move, but
// a thinking time that grows with the depth setting (seconds at depth 9 or 10).
void compumove_fullwidth();

// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
