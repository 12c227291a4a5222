// A FAT file system for a test: a fresh image, mounted through the kernel's vfat on a loop
// device where it can be, else through fusefat; unmounted and checked by fsck.fat at the end.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child.h"
#include "scratch.h"

class FatMount {
 public:
  FatMount() : dir_("checkers-fat") {
    if (!dir_.ok()) {
      why_ = "no scratch directory";
      return;
    }
    image_ = dir_.file("fat.img");
    mnt_ = dir_.file("mnt");
    const std::string mkfs = tool("mkfs.vfat");
    if (mkfs.empty()) {
      why_ = "mkfs.vfat (dosfstools) is not installed";
      return;
    }
    if (mkdir(mnt_.c_str(), 0777) != 0) {
      why_ = "cannot make the mount point";
      return;
    }
    const std::string image = shellquote(image_);
    const CommandResult made = run_command("truncate -s 32M " + image + " && " + shellquote(mkfs) + " " +
                                           image);
    if (made.status != 0) {
      why_ = "mkfs.vfat failed: " + made.err;
      return;
    }
    // The kernel's driver may be a module not loaded yet: root tries it anyway.
    if (geteuid() == 0) {
      const CommandResult m =
          run_command("mount -t vfat -o loop " + shellquote(image_) + " " + shellquote(mnt_));
      if (m.status == 0) {
        how_ = Kind::loop;
        return;
      }
      why_ = "loop mount failed: " + m.err;
    }
    mountfuse();
  }
  ~FatMount() { unmount(); }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  bool ok() const { return how_ != Kind::none; }
  // Why there is no FAT file system, for the message of a skipped test.
  const std::string& why() const { return why_; }
  // The mounted file system's top directory.
  const std::string& path() const { return mnt_; }
  const char* kind() const { return how_ == Kind::loop ? "vfat on a loop device" : "fusefat"; }

  // Unmounts and checks the image; empty when fsck.fat finds nothing wrong, else its report.
  std::string unmount_and_check() {
    if (!unmount()) return "the file system could not be unmounted";
    const std::string fsck = tool("fsck.fat");
    if (fsck.empty()) return "fsck.fat (dosfstools) is not installed";
    const CommandResult c = run_command(shellquote(fsck) + " -n " + shellquote(image_));
    return c.status == 0 ? "" : "fsck.fat -n says:\n" + c.out + c.err;
  }

 private:
  enum class Kind { none, loop, fuse };

  // A program in the search path or in the system directories, which a user's path may lack.
  static std::string tool(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t from = 0;
    while (from <= path.size()) {
      size_t colon = path.find(':', from);
      if (colon == std::string::npos) colon = path.size();
      const std::string dir = path.substr(from, colon - from);
      const std::string full = (dir.empty() ? "." : dir) + "/" + name;
      if (access(full.c_str(), X_OK) == 0) return full;
      from = colon + 1;
    }
    return "";
  }

  // True once something else is mounted on the mount point.
  bool mounted() const {
    struct stat top, point;
    return stat(dir_.path().c_str(), &top) == 0 && stat(mnt_.c_str(), &point) == 0 &&
           top.st_dev != point.st_dev;
  }

  // fusefat in the foreground as a child of ours, so that its end, waited for, means the image
  // is written; it ends with the test process too.
  void mountfuse() {
    const std::string fusefat = tool("fusefat");
    std::string missing;
    if (fusefat.empty()) missing = "fusefat is not installed";
    else if (tool("fusermount").empty()) missing = "fusermount (fuse) is not installed";
    else if (access("/dev/fuse", R_OK | W_OK) != 0) missing = "/dev/fuse cannot be opened by this user";
    if (!missing.empty()) {
      why_ += (why_.empty() ? "" : "; ") + missing;
      return;
    }
    const std::string log = dir_.file("fusefat.log");
    std::fflush(nullptr);
    const pid_t parent = getpid();
    fuse_ = fork();
    if (fuse_ < 0) return;
    if (fuse_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execl(fusefat.c_str(), "fusefat", "-f", "-o", "rw+", image_.c_str(), mnt_.c_str(), (char*)nullptr);
      _exit(127);
    }
    // Mounting takes the daemon a moment; it is given a minute, and ending is failure.
    for (int i = 0; i < 6000 && !mounted(); i++) {
      if (waitpid(fuse_, nullptr, WNOHANG) == fuse_) {
        fuse_ = 0;
        why_ += (why_.empty() ? "" : "; ") + std::string("fusefat did not mount: ") + readtext(log);
        return;
      }
      usleep(10000);
    }
    if (!mounted()) {
      why_ += (why_.empty() ? "" : "; ") + std::string("fusefat did not mount within a minute");
      kill(fuse_, SIGTERM);
      waitpid(fuse_, nullptr, 0);
      fuse_ = 0;
      return;
    }
    how_ = Kind::fuse;
  }

  bool unmount() {
    if (how_ == Kind::none) return true;
    bool done;
    if (how_ == Kind::loop) {
      done = run_command("umount " + shellquote(mnt_)).status == 0;
    } else {
      done = run_command("fusermount -u " + shellquote(mnt_)).status == 0;
      if (!done) kill(fuse_, SIGTERM);
      waitpid(fuse_, nullptr, 0);
      fuse_ = 0;
    }
    if (!done) run_command("umount -l " + shellquote(mnt_));
    how_ = Kind::none;
    return done;
  }

  ScratchDir dir_;
  std::string image_, mnt_, why_;
  Kind how_ = Kind::none;
  pid_t fuse_ = 0;
};
