// Child processes for tests: a function run in a forked child, and a command run through the
// shell with its output collected.
#pragma once
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch.h"

// A wait status as the shell reports it: the exit status, or 128 plus the signal that ended
// the process.
inline int exit_status(int st) {
  if (st == -1) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
}

// Runs `body` (returning an exit status) in a child process and gives its exit status, or 128
// plus the signal that ended it. An alarm turns a child that hangs into SIGALRM.
template <class Body>
int inchild(Body body, unsigned seconds = 30) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    alarm(seconds);
    int status = body();
    _exit(status);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return exit_status(st);
}

// In a child: makes the process a user for whom permission bits count. Root (who may write
// any file) becomes nobody, which needs the working directory open to all; anyone else stays.
inline bool dropprivileges() {
  if (geteuid() != 0) return true;
  const gid_t nogroup = 65534;
  return setgroups(1, &nogroup) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// A string as one word for the shell.
inline std::string shellquote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What a command did: its exit status (as exit_status gives it) and what it wrote.
struct CommandResult {
  int status = -1;
  std::string out, err;
};

// Runs a shell command with standard input from /dev/null (unless the command redirects it)
// and collects its standard output and error.
inline CommandResult run_command(const std::string& command) {
  CommandResult r;
  const ScratchDir dir(ScratchDir::Enter::no, "checkers-run");
  if (!dir.ok()) return r;
  const std::string out = dir.file("out"), err = dir.file("err");
  const std::string full = "(" + command + ") >" + shellquote(out) + " 2>" + shellquote(err) + " </dev/null";
  r.status = exit_status(std::system(full.c_str()));
  r.out = readtext(out);
  r.err = readtext(err);
  return r;
}
