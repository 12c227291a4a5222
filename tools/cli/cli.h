// The command-line convention of every program of the game: GNU long options through
// getopt_long (--opt=value and --opt value alike), --help and -h, --version, and every usage
// error as one line "PROGRAM: message" on standard error with exit status 2.
#pragma once
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

constexpr int kUsageStatus = 2;

// One line "PROGRAM: message" on standard error; returns the usage status.
inline int usage_error(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return kUsageStatus;
}

// --version's answer.
inline int version(const char* program) {
  return std::printf("%s %s\n", program, CHECKERS_VERSION) < 0 || std::fflush(stdout) != 0 ? kUsageStatus : 0;
}

// --help's answer, on standard output.
inline int help(const char* text) { return std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 ? kUsageStatus : 0; }

// The next option, as getopt_long gives it, with the convention's messages instead of its own:
// an unknown option, a missing value or a value given to an option that takes none prints the
// error and gives -2. `shortopts` lists the short options as getopt does (a leading '+' stops at
// the first argument that is no option).
inline int next(const char* program, int argc, char** argv, const char* shortopts, const option* longopts) {
  std::string letters = shortopts;
  // ':' first (after a '+') makes a missing value ':' rather than '?'.
  letters.insert(letters.size() > 0 && letters[0] == '+' ? 1 : 0, ":");
  opterr = 0;
  const int c = getopt_long(argc, argv, letters.c_str(), longopts, nullptr);
  if (c != '?' && c != ':') return c;
  // The argument getopt stopped at: the last one it took.
  const std::string arg = optind >= 1 && optind <= argc ? argv[optind - 1] : "";
  const bool is_long = arg.rfind("--", 0) == 0;
  const std::string name = is_long ? arg.substr(0, arg.find('=')) : std::string("-") + char(optopt);
  if (c == ':') {
    usage_error(program, "option '" + name + "' needs a value (see " + program + " --help)");
  } else if (is_long && arg.find('=') != std::string::npos && optopt != 0) {
    usage_error(program, "option '" + name + "' takes no value (see " + program + " --help)");
  } else {
    usage_error(program, "unknown option '" + (is_long ? name : std::string("-") + char(optopt)) + "' (see " +
                             program + " --help)");
  }
  return -2;
}

}  // namespace cli
