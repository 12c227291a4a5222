// checkers-engine: reads a saved position (black to move) and prints the computer's answer; or,
// with --white-moves, white's legal moves in it; or, with --perft, the count of its move sequences.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/checkAI.h"
#include "cli.h"
#include "ai/fastsearch.h"
#include "platform/newfile.h"
#include "rules/board.h"

namespace {

const char* const USAGE =
    "usage: checkers-engine [--skill N] [--type T] [--full-width] [--write OUT] FILE\n"
    "       checkers-engine --white-moves FILE\n"
    "       checkers-engine --perft N FILE\n"
    "       checkers-engine --help | --version";
const char* const HELP =
    "Answers a position in the Save.csg format (64 bytes, black to move) as the computer would:\n"
    "the move, the search's value, the forecast of a proven win, and the board after the move.\n"
    "  --skill N      the search depth setting, 1 to 10 (default 2): N+1 half-moves ahead\n"
    "  --type T       the personality: 0 default, 1 aggressive, 2 fuzzy (default 0)\n"
    "  --full-width   the plain full-width search (the same move, slower)\n"
    "  --write OUT    also write the position after the move to OUT, in the same format\n"
    "  --white-moves  print white's legal moves in the position instead, one a line as\n"
    "                 'move (x,y)->(x,y)', in the order the harness's player takes them\n"
    "  --perft N      count the legal move sequences N half-moves long (1 to 30), black\n"
    "                 first; a side without a move ends its line and counts nothing. Prints\n"
    "                 'nodes COUNT', 'seconds S' and 'nodes/s RATE'\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "Exit status: 0 on success, 2 for bad usage or an unreadable or short position file.\n";

const char kProgram[] = "checkers-engine";

// A usage error or a position that cannot be read or written: one line, status 2.
int fail(const std::string& message) { return cli::usage_error(kProgram, message); }

// A whole decimal number within [lo, hi].
bool parse_int(const char* text, int lo, int hi, int* out) {
  // Callers pass null when the option is the last argument, so a missing value fails like a
  // malformed one.
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Codes ten above 1 and 2 print as capitals; a value outside the known five shows as '?' instead
// of stopping the output.
char square_char(unsigned char c) {
  switch (c) {
    case 0: return '.';
    case 1: return 'b';
    case 11: return 'B';
    case 2: return 'w';
    case 12: return 'W';
    default: return '?';
  }
}

}  // namespace

int main(int argc, char** argv) {
  int skill = 2, type = 0;
  bool full_width = false;
  const char* out_path = nullptr;
  const char* in_path = nullptr;
  bool list_white = false;
  int perft_depth = -1;

  enum { kSkill = 256, kType, kFullWidth, kWrite, kWhiteMoves, kPerft, kVersion };
  const option options[] = {{"skill", required_argument, nullptr, kSkill},
                            {"type", required_argument, nullptr, kType},
                            {"full-width", no_argument, nullptr, kFullWidth},
                            {"write", required_argument, nullptr, kWrite},
                            {"white-moves", no_argument, nullptr, kWhiteMoves},
                            {"perft", required_argument, nullptr, kPerft},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, kVersion},
                            {nullptr, 0, nullptr, 0}};
  for (int c; (c = cli::next(kProgram, argc, argv, "h", options)) != -1;) {
    switch (c) {
      case 'h': return cli::help((std::string(USAGE) + "\n" + HELP).c_str());
      case kVersion: return cli::version(kProgram);
      case kSkill:
        if (!parse_int(optarg, 1, 10, &skill)) return fail("--skill needs a number from 1 to 10, not '" + std::string(optarg) + "'");
        break;
      case kType:
        if (!parse_int(optarg, 0, 2, &type)) return fail("--type needs 0, 1 or 2, not '" + std::string(optarg) + "'");
        break;
      case kFullWidth: full_width = true; break;
      case kWhiteMoves: list_white = true; break;
      case kPerft:
        if (!parse_int(optarg, 1, 30, &perft_depth)) return fail("--perft needs a number from 1 to 30, not '" + std::string(optarg) + "'");
        break;
      case kWrite:
        if (!*optarg) return fail("--write needs a file name");
        out_path = optarg;
        break;
      default: return cli::kUsageStatus;
    }
  }
  if (optind == argc) return fail("no position file (see checkers-engine --help)");
  if (argc - optind > 1) return fail("one position file only, not also '" + std::string(argv[optind + 1]) + "'");
  in_path = argv[optind];
  if (list_white && out_path) return fail("--white-moves writes no position");
  if (perft_depth >= 0 && (out_path || list_white)) return fail("--perft only counts; it takes no --write or --white-moves");

  unsigned char pos[8][8];
  struct stat st;
  if (stat(in_path, &st) == 0 && S_ISDIR(st.st_mode)) return fail(std::string(in_path) + " is a directory, not a file");
  std::FILE* f = std::fopen(in_path, "rb");
  if (!f) return fail(std::string("cannot open ") + in_path + ": " + std::strerror(errno));
  size_t got = std::fread(pos, 1, sizeof pos, f);
  std::fclose(f);
  if (got < sizeof pos) return fail(std::string(in_path) + " is shorter than 64 bytes");

  if (list_white) {
    for (const WhiteMove& m : white_moves(pos)) std::printf("move (%d,%d)->(%d,%d)\n", m.fx, m.fy, m.tx, m.ty);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }

  if (perft_depth >= 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t nodes = perft(pos, perft_depth);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
    std::printf("seconds %.6f\n", seconds);
    std::printf("nodes/s %.0f\n", seconds > 0 ? double(nodes) / seconds : 0.0);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }

  AI_SKILL = skill;
  calcBOARD = calcboard_of_type(type);
  ai_choice r = choose_move(pos, full_width);
  if (!r.ok) return fail("out of memory during the search");

  if (r.chosen >= 0)
    std::printf("move (%d,%d)->(%d,%d)\n", r.from_x, r.from_y, r.to_x, r.to_y);
  else
    std::printf("move none\n");
  if (r.searched) std::printf("value %d\n", r.value); else std::printf("value -\n");
  if (r.forecast) std::printf("forecast %d\n", r.signal); else std::printf("forecast -\n");
  std::printf("board");
  for (int i = 0; i < 64; ++i) std::printf(" %d", (&r.after[0][0])[i]);
  std::printf("\n");
  // The diagram: rows from the top, columns from the left, as on the screen.
  std::printf("   01234567\n");
  for (int y = 0; y < 8; ++y) {
    std::printf("%d  ", y);
    for (int x = 0; x < 8; ++x) std::putchar(square_char(r.after[x][y]));
    std::printf("\n");
  }

  if (out_path) {
    newfile_result w = newfile_write(out_path, r.after, sizeof r.after);
    if (w != NEWFILE_OK) return fail(std::string("cannot write ") + out_path + ": " + newfile_strerror(w));
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
