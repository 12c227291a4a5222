// A virtual X server for one test. Xvfb picks a free display itself and names it once it
// accepts clients; it ends with the test, even when the test process is killed (a ctest
// timeout), so no server is left behind, and a game on it loses its display and ends too.
// It never resets: a server resets when its last client leaves, and drops a client that
// connected meanwhile before answering it, so a game started just after an xdotool call
// would find no display.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testx {

class VirtualX {
 public:
  explicit VirtualX(const char* screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t parent = getpid();
    const std::string fd = std::to_string(fds[1]);  // before the fork: the child only execs
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the test died before the line above
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Bounded only against a server that never comes up; a busy host may take long.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 60000) == 1) {
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') {
        display_ = ":" + number;
        break;
      }
      number += c;
    }
    close(fds[0]);
  }
  ~VirtualX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;

  // ":N", or empty when no server came up.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testx
