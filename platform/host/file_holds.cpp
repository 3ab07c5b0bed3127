// Holds and share modes as open file description locks on two bytes behind
// any file's end (see host/file_holds.h).

#include "host/file_holds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "host/beneath.h"
#include "win16/filehold.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

constexpr off_t kDenyWriteByte = static_cast<off_t>(1) << 62;
constexpr off_t kDenyReadByte = kDenyWriteByte + 1;

struct Hold {
  int fd = -1;          // the locking descriptor; -1 for a file nobody may write anyway
  int count = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  pid_t pid = 0;        // the process that took it (a forked child adopts it)
};

std::map<std::string, Hold>& Holds() {
  static std::map<std::string, Hold> holds;
  return holds;
}

std::map<int, int>& ShareLocks() {  // handle descriptor -> locking descriptor
  static std::map<int, int> locks;
  return locks;
}

void SetError(int* dos_error, int value) {
  if (dos_error) *dos_error = value;
}

// A forked child shares its parent's holds: its copies of the locking
// descriptors refer to the same open file descriptions, which hold the
// locks, so the child (a death test, a process about to end) may still write
// what its parent held. It lets them go like its own (DesktopClose), which
// closes only its copies and leaves the parent's locks in place.
// Returns this process's id.
pid_t AdoptInherited() {
  const pid_t self = ::getpid();
  for (auto& [path, hold] : Holds()) hold.pid = self;
  return self;
}

bool Lock(int fd, short type, off_t byte) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description has a lock at `byte` that
// conflicts with a lock of `type`.
bool Conflicts(int fd, short type, off_t byte) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;  // no locks on this file system
  return fl.l_type != F_UNLCK;
}

bool HeldHere(const struct stat& st, pid_t self) {
  for (const auto& [path, hold] : Holds()) {
    if (hold.pid == self && hold.dev == st.st_dev && hold.ino == st.st_ino) return true;
  }
  return false;
}

// Opens the file a hold or a share lock is taken on, beneath its drive's
// folder like every other open of a DOS name.
int OpenForLock(const HostPath& path, int flags) {
  if (!path.bounded()) return ::open(path.rel.c_str(), flags | O_CLOEXEC);
  return OpenBeneath(path.root, path.rel, flags, 0);
}

}  // namespace

bool HostHoldFile(const HostPath& host_path, int* dos_error) {
  const std::string path = host_path.Full();
  const pid_t self = AdoptInherited();
  auto& holds = Holds();
  auto it = holds.find(path);
  if (it != holds.end()) {
    ++it->second.count;
    return true;
  }
  int fd = OpenForLock(host_path, O_RDWR);
  bool writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = OpenForLock(host_path, O_RDONLY);
  if (fd < 0) {
    SetError(dos_error, errno == ENOENT ? DOSERR_FILE_NOT_FOUND : DOSERR_ACCESS_DENIED);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  Hold hold;
  hold.count = 1;
  hold.dev = st.st_dev;
  hold.ino = st.st_ino;
  hold.pid = self;
  if (writable) {
    if (!Lock(fd, F_WRLCK, kDenyWriteByte)) {
      bool busy = errno == EAGAIN || errno == EACCES;
      ::close(fd);
      SetError(dos_error, busy ? DOSERR_SHARING_VIOLATION : DOSERR_ACCESS_DENIED);
      // A file system without locks cannot refuse anybody: held all the same.
      if (busy) return false;
      fd = -1;
    }
  } else {
    // Nobody may write it on the host: holding it keeps nothing out.
    ::close(fd);
    fd = -1;
  }
  hold.fd = fd;
  holds[path] = hold;
  return true;
}

bool HostReleaseFileIfHeld(const HostPath& host_path) {
  AdoptInherited();
  auto& holds = Holds();
  auto it = holds.find(host_path.Full());
  if (it == holds.end()) return false;
  if (--it->second.count > 0) return true;
  if (it->second.fd >= 0) ::close(it->second.fd);
  holds.erase(it);
  return true;
}

void HostReleaseFile(const HostPath& host_path) { HostReleaseFileIfHeld(host_path); }

bool HostIsHeld(const HostPath& host_path) {
  AdoptInherited();
  return Holds().count(host_path.Full()) != 0;
}

void HostReleaseAllFiles() {
  AdoptInherited();
  for (auto& [path, hold] : Holds()) {
    if (hold.fd >= 0) ::close(hold.fd);
  }
  Holds().clear();
}

int HostHeldFileCount() {
  AdoptInherited();
  int n = 0;
  for (const auto& [path, hold] : Holds()) n += hold.count;
  return n;
}

bool HostShareAdmits(int fd, bool writing, int* dos_error) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return true;
  return HostShareAdmits(fd, st, writing, dos_error);
}

bool HostShareAdmits(int fd, const struct stat& st, bool writing, int* dos_error) {
  if (!S_ISREG(st.st_mode)) return true;
  if (HeldHere(st, AdoptInherited())) return true;
  bool refused = writing ? Conflicts(fd, F_WRLCK, kDenyWriteByte)
                         : Conflicts(fd, F_RDLCK, kDenyReadByte);
  if (refused) SetError(dos_error, DOSERR_SHARING_VIOLATION);
  return !refused;
}

bool HostShareLock(int fd, const HostPath& path, HostShare share, int* dos_error) {
  if (share == HostShare::kCompat) return true;
  int lock_fd = OpenForLock(path, O_RDWR);
  if (lock_fd < 0) lock_fd = OpenForLock(path, O_RDONLY);
  if (lock_fd < 0) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  bool ok = true;
  if (share == HostShare::kDenyWrite) ok = Lock(lock_fd, F_RDLCK, kDenyWriteByte);
  if (share == HostShare::kExclusive) {
    ok = Lock(lock_fd, F_WRLCK, kDenyWriteByte) && Lock(lock_fd, F_WRLCK, kDenyReadByte);
  }
  if (share == HostShare::kDenyRead) ok = Lock(lock_fd, F_WRLCK, kDenyReadByte);
  if (!ok && (errno == EAGAIN || errno == EACCES)) {
    ::close(lock_fd);
    SetError(dos_error, DOSERR_SHARING_VIOLATION);
    return false;
  }
  // Other failures (a file system without locks, a read-only file that
  // cannot carry a write lock) leave the handle open without the lock.
  auto& locks = ShareLocks();
  auto old = locks.find(fd);
  if (old != locks.end()) ::close(old->second);
  locks[fd] = lock_fd;
  return true;
}

void HostShareForget(int fd) {
  auto& locks = ShareLocks();
  auto it = locks.find(fd);
  if (it == locks.end()) return;
  ::close(it->second);
  locks.erase(it);
}

}  // namespace win16
