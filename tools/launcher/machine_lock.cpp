// machine_lock.cpp - flock(2) on LAUNCHER.LCK in the machine folder.
#include "launcher/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace launcher {

MachineLock::~MachineLock() { Release(); }

bool MachineLock::Acquire(const std::string& machine_dir) {
  Release();
  std::string path = machine_dir + "/LAUNCHER.LCK";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error_ = errno == EWOULDBLOCK ? "the machine " + machine_dir + " is in use by another launcher"
                                  : "cannot lock " + path + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void MachineLock::Release() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }
}

}  // namespace launcher
