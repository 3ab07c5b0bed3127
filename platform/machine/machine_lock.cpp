// flock(2) on MACHINE.LCK in the machine folder, one per machine and
// process.

#include "machine/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace win16 {
namespace {

struct Held {
  int fd = -1;
  pid_t pid = 0;  // a forked child inherits the table, not the right to the lock
};

std::map<std::string, Held>& Locks() {
  static std::map<std::string, Held> locks;
  return locks;
}

// One spelling per folder, so that "m" and "./m/" are the same machine.
std::string Key(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(dir, ec);
  if (ec) p = std::filesystem::absolute(dir, ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

bool MachineLockHeld(const std::string& dir) {
  auto it = Locks().find(Key(dir));
  return it != Locks().end() && it->second.pid == ::getpid();
}

bool MachineLockTake(const std::string& dir, std::string* error) {
  std::string key = Key(dir);
  auto& locks = Locks();
  auto it = locks.find(key);
  if (it != locks.end()) {
    if (it->second.pid == ::getpid()) {
      *error = "the machine " + dir + " is in use by another desktop of this process";
      return false;
    }
    // Inherited over fork: the parent's lock, not ours. Our copy of the
    // descriptor is closed; the parent keeps its own.
    ::close(it->second.fd);
    locks.erase(it);
  }
  std::string path = key + "/" + kMachineLockName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EROFS || errno == EACCES)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    *error = err == EWOULDBLOCK
                 ? "the machine " + dir + " is in use by another process (one Windows runs per machine)"
                 : "cannot lock " + path + ": " + std::strerror(err);
    return false;
  }
  locks[key] = Held{fd, ::getpid()};
  return true;
}

void MachineLockLet(const std::string& dir) {
  auto& locks = Locks();
  auto it = locks.find(Key(dir));
  if (it == locks.end()) return;
  if (it->second.pid == ::getpid()) ::flock(it->second.fd, LOCK_UN);
  ::close(it->second.fd);
  locks.erase(it);
}

}  // namespace win16
