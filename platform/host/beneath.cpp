// Opening host files beneath a drive's folder (see host/beneath.h).

#include "host/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#if __has_include(<linux/openat2.h>) && defined(SYS_openat2)
#include <linux/openat2.h>
#define WIN16_HAVE_OPENAT2 1
#endif

namespace win16 {
namespace {

bool g_force_fallback = false;
int g_openat2 = -1;  // -1 not asked yet, 1 the kernel has it, 0 it has not (or a filter refuses it)

// Closes a descriptor without disturbing errno.
void CloseKeep(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

int Refuse() {
  errno = ENOENT;
  return -1;
}

std::vector<std::string> Split(const std::string& rel, bool* climbs) {
  std::vector<std::string> parts;
  *climbs = false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string part = rel.substr(start, end - start);
    if (part == "..") *climbs = true;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool IsInside(const std::string& real_root, const std::string& real) {
  if (real == real_root) return true;
  if (real_root == "/") return true;
  return real.size() > real_root.size() && real.compare(0, real_root.size(), real_root) == 0 &&
         real[real_root.size()] == '/';
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return "";
  return buffer;
}

// A symbolic link met on the walk: followed when its real path lies in the
// folder. `real` receives that path.
int FollowInside(const std::string& real_root, const std::string& link, int flags, mode_t mode,
                 std::string* real) {
  *real = RealPath(link);
  if (real->empty() || !IsInside(real_root, *real)) return Refuse();
  return ::open(real->c_str(), flags | O_CLOEXEC, mode);
}

// The walk for kernels without openat2: every component is opened with
// O_NOFOLLOW from the one before, so nothing but a link can lead out, and
// a link is looked at before it is followed.
int WalkBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode) {
  bool climbs = false;
  std::vector<std::string> parts = Split(rel, &climbs);
  if (climbs) return Refuse();
  std::string walked = RealPath(root);
  if (walked.empty()) return -1;
  const std::string real_root = walked;
  int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  if (parts.empty()) {
    int fd = ::openat(dir, ".", flags | O_CLOEXEC, mode);
    CloseKeep(dir);
    return fd;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    struct stat st;
    if (next >= 0) {
      walked += "/" + parts[i];
    } else if (::fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      std::string real;
      next = FollowInside(real_root, walked + "/" + parts[i], O_PATH | O_DIRECTORY, 0, &real);
      walked = real;
    } else {
      errno = err;
    }
    CloseKeep(dir);
    if (next < 0) return -1;
    dir = next;
  }
  const std::string& last = parts.back();
  struct stat st;
  int fd;
  if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    std::string real;
    fd = FollowInside(real_root, walked + "/" + last, flags, mode, &real);
  } else {
    fd = ::openat(dir, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  }
  CloseKeep(dir);
  return fd;
}

}  // namespace

void BeneathForceFallback(bool on) { g_force_fallback = on; }

int OpenBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode) {
  if (root.empty()) return Refuse();
  // The folder itself: nothing below it to resolve, so it is opened by its
  // own name as the walk's first step would open it.
  if ((rel.empty() || rel == ".") && !(flags & O_NOFOLLOW))
    return ::open(root.c_str(), flags | O_CLOEXEC, mode);
#ifdef WIN16_HAVE_OPENAT2
  if (!g_force_fallback && g_openat2 < 0) {
    // Asked once, on the folder itself: a kernel without openat2 says
    // ENOSYS, a system-call filter may say EPERM; either way the walk is
    // taken from then on.
    int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct open_how probe = {};
    probe.flags = O_PATH | O_CLOEXEC;
    probe.resolve = RESOLVE_BENEATH;
    long fd = ::syscall(SYS_openat2, dir, ".", &probe, sizeof probe);
    g_openat2 = fd >= 0 ? 1 : 0;
    if (fd >= 0) ::close(static_cast<int>(fd));
    ::close(dir);
  }
  if (!g_force_fallback && g_openat2 == 1) {
    int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* name = rel.empty() ? "." : rel.c_str();
    long fd;
    int tries = 0;
    do {
      // EAGAIN: a rename elsewhere raced the lookup; the kernel asks again.
      fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN && ++tries < 8);
    CloseKeep(dir);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EXDEV || errno == ELOOP) return Refuse();  // the way leads out
    if (errno != ENOSYS) return -1;
    g_openat2 = 0;
  }
#endif
  return WalkBeneath(root, rel, flags, mode);
}

}  // namespace win16
