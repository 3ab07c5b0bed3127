// Host file operations with fault points, and errno -> DOS error codes.

#include "host/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/beneath.h"
#include "host/change_log.h"
#include "host/disk_cache.h"
#include "host/faults.h"
#include "host/file_holds.h"
#include "win16/filehold.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

void SetError(int* dos_error, int value) {
  if (dos_error) *dos_error = value;
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR: return DOSERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY: return DOSERR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_FILES;
    default: return DOSERR_ACCESS_DENIED;
  }
}

// The DOS read-only attribute is the host's write permission bits; they are
// looked at directly because a privileged host user may write anyway.
// `fd`, when not -1, is the file already opened (O_PATH is enough): the
// check asks about that file through its descriptor, so the path is not
// walked a second time outside the open's bound. The descriptor is asked
// directly; a host that cannot do that (an old kernel, or a sandbox that
// refuses the call) is asked through its /proc link to the same file.
bool IsReadOnly(const std::string& path, int fd, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  if (fd < 0) return ::access(path.c_str(), W_OK) != 0;
  if (::faccessat(fd, "", W_OK, AT_EMPTY_PATH) == 0) return false;
  if (errno == EACCES || errno == EROFS || errno == ETXTBSY) return true;
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::access(self, W_OK) != 0;
}

// Opens a path with open(2)'s flags: beneath its bound when it has one.
int OpenPath(const HostPath& path, int flags, mode_t mode) {
  if (!path.bounded()) return ::open(path.rel.c_str(), flags | O_CLOEXEC, mode);
  return OpenBeneath(path.root, path.rel, flags, mode);
}

// The directory that holds the path, opened O_PATH, for the *at calls that
// act on its last component (that component itself is not followed).
// -1 with errno; a drive's folder itself has no entry to act on.
int OpenParent(const HostPath& path) {
  if (path.bounded() && path.rel.empty()) {
    errno = EACCES;
    return -1;
  }
  return OpenPath(path.Parent(), O_PATH | O_DIRECTORY, 0);
}

// Fails a change on a write-protected drive.
bool Protected(const HostPath& path, int* dos_error) {
  if (!path.write_error) return false;
  SetError(dos_error, path.write_error);
  return true;
}

void UnlinkQuiet(const HostPath& path) {
  int dir = OpenParent(path);
  if (dir < 0) return;
  ::unlinkat(dir, path.Base().c_str(), 0);
  ::close(dir);
}

}  // namespace

std::string HostPath::Full() const {
  if (!bounded()) return rel;
  return rel.empty() ? root : HostJoin(root, rel);
}

HostPath HostPath::Child(const std::string& name) const {
  HostPath child = *this;
  child.rel = rel.empty() && bounded() ? name : HostJoin(rel, name);
  return child;
}

HostPath HostPath::Parent() const {
  HostPath parent = *this;
  size_t slash = rel.find_last_of('/');
  if (bounded()) {
    parent.rel = slash == std::string::npos ? "" : rel.substr(0, slash);
  } else {
    std::string dir = HostDirName(rel);
    parent.rel = dir.empty() ? "." : dir;
  }
  return parent;
}

std::string HostPath::Base() const { return HostBaseName(rel); }

bool HostStat(const HostPath& path, HostFileInfo* info) {
  WriteBehindFlush();
  struct stat st;
  *info = HostFileInfo{};
  bool read_only = false;
  if (path.bounded()) {
    int fd = OpenPath(path, O_PATH, 0);
    if (fd < 0) return false;
    int r = ::fstat(fd, &st);
    if (r == 0) read_only = IsReadOnly(path.Full(), fd, st);
    ::close(fd);
    if (r != 0) return false;
  } else if (::stat(path.rel.c_str(), &st) != 0) {
    return false;
  } else {
    read_only = IsReadOnly(path.Full(), -1, st);
  }
  info->exists = true;
  info->is_dir = S_ISDIR(st.st_mode);
  info->size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  info->mtime = static_cast<int64_t>(st.st_mtime);
  info->read_only = read_only;
  return true;
}

int HostOpen(const HostPath& path, HostAccess access, bool create, int* dos_error) {
  WriteBehindFlush();
  if (FaultCheck(TEST_FAULT_OPEN)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return -1;
  }
  if ((access != HostAccess::kRead || create) && Protected(path, dos_error)) return -1;
  int flags = O_CLOEXEC;
  switch (access) {
    case HostAccess::kRead: flags |= O_RDONLY; break;
    case HostAccess::kWrite: flags |= O_WRONLY; break;
    case HostAccess::kReadWrite: flags |= O_RDWR; break;
  }
  // A file is truncated only once the holds of other processes let it be
  // written (host/file_holds.h).
  if (create) flags |= O_CREAT;
  if (access != HostAccess::kRead) {
    HostFileInfo info;
    if (HostStat(path, &info) && info.read_only && !info.is_dir) {
      SetError(dos_error, DOSERR_ACCESS_DENIED);
      return -1;
    }
  }
  if ((access != HostAccess::kRead || create) && !ChangeAhead(path, ChangeKind::kModify)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return -1;
  }
  // Opened without waiting: a named pipe or a device on a drive is no file,
  // and opening one for reading would wait until someone writes to it.
  int fd = OpenPath(path, flags | O_NONBLOCK, 0666);
  if (fd < 0) {
    SetError(dos_error, errno == ENXIO ? DOSERR_ACCESS_DENIED : DosErrorFromErrno(errno));
    return -1;
  }
  // One fstat serves every check below: the descriptor stays the same file,
  // and a truncation changes neither its kind nor its identity. Only
  // O_NONBLOCK of the status flags was set, so clearing it clears them all.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ||
      ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return -1;
  }
  if (!HostShareAdmits(fd, st, access != HostAccess::kRead, dos_error)) {
    ::close(fd);
    return -1;
  }
  // A file created anew holds nothing already: it is not truncated, only
  // dated now. Truncating an empty file changes none of its bytes, yet on
  // ext4 it marks the file to be written back to the device when it is
  // closed, and the close then waits for that.
  if (create && S_ISREG(st.st_mode) && st.st_size == 0 && access != HostAccess::kRead) {
    ::futimens(fd, nullptr);
  } else if (create && ::ftruncate(fd, 0) != 0) {
    SetError(dos_error, DosErrorFromErrno(errno));
    ::close(fd);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return -1;
  }
  DiskCacheOpened(fd, st, access != HostAccess::kRead, create);
  return fd;
}

int64_t HostRead(int fd, void* buffer, int64_t bytes) {
  WriteBehindFlushFor(fd);
  WrittenHashMoved(fd, -1);
  if (FaultCheck(TEST_FAULT_READ)) return -1;
  int64_t served = 0;
  if (ReadAheadTake(fd, buffer, bytes, &served)) return served;
  int64_t done = served;
  char* p = static_cast<char*>(buffer);
  while (done < bytes) {
    ssize_t n = ::read(fd, p + done, static_cast<size_t>(bytes - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

namespace {

int64_t WriteToHost(int fd, const void* buffer, int64_t bytes) {
  if (FaultCheck(TEST_FAULT_WRITE)) return -1;
  ReadAheadDropFor(fd);
  int64_t gathered = 0;
  if (WriteBehindTake(fd, buffer, bytes, &gathered)) return gathered;
  int64_t done = 0;
  const char* p = static_cast<const char*>(buffer);
  while (done < bytes) {
    ssize_t n = ::write(fd, p + done, static_cast<size_t>(bytes - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    done += n;
  }
  return done;
}

}  // namespace

int64_t HostWrite(int fd, const void* buffer, int64_t bytes) {
  int64_t written = WriteToHost(fd, buffer, bytes);
  WrittenHashAdd(fd, buffer, bytes, written);
  return written;
}

int64_t HostSeek(int fd, int64_t offset, int whence) {
  WriteBehindFlushFor(fd);
  int64_t within = 0;
  if (ReadAheadSeek(fd, offset, whence, &within)) {
    WrittenHashMoved(fd, within);
    return within;
  }
  ReadAheadDropFor(fd);
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd, static_cast<off_t>(offset), w);
  WrittenHashMoved(fd, r < 0 ? -1 : static_cast<int64_t>(r));
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t HostFileSize(int fd) {
  WriteBehindFlushFor(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool HostTruncate(int fd, int64_t size) {
  WriteBehindFlushFor(fd);
  ReadAheadDropFor(fd);
  WrittenHashMoved(fd, -1);
  if (FaultCheck(TEST_FAULT_WRITE)) return false;
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool HostClose(int fd) {
  bool written = DiskCacheRelease(fd);
  HostShareForget(fd);
  return ::close(fd) == 0 && written;
}

void HostFlushWrites() { WriteBehindFlush(); }

namespace {
#ifdef WIN16_TEST_BUILD
bool g_host_sync = false;
#else
bool g_host_sync = true;
#endif
}  // namespace

bool HostSync(int fd) {
  WriteBehindFlushFor(fd);
  if (FaultCheck(TEST_FAULT_WRITE)) return false;
  if (!g_host_sync) return true;
  return ::fdatasync(fd) == 0;
}

void HostSetSync(bool on) { g_host_sync = on; }

bool HostDelete(const HostPath& path, int* dos_error) {
  WriteBehindFlush();
  HostFileInfo info;
  if (!HostStat(path, &info)) {
    SetError(dos_error, DOSERR_FILE_NOT_FOUND);
    return false;
  }
  if (Protected(path, dos_error)) return false;
  // DOS refuses to delete a read-only file; the host would not ask.
  if (info.is_dir || info.read_only) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  // A file held or opened deny-write by another process stays.
  int probe = OpenPath(path, O_RDONLY, 0);
  if (probe >= 0) {
    bool admitted = HostShareAdmits(probe, true, dos_error);
    ::close(probe);
    if (!admitted) return false;
  }
  if (FaultCheck(TEST_FAULT_WRITE)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  if (!ChangeAhead(path, ChangeKind::kReplace)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  int dir = OpenParent(path);
  bool ok = dir >= 0 && ::unlinkat(dir, path.Base().c_str(), 0) == 0;
  int err = errno;
  if (dir >= 0) ::close(dir);
  if (!ok) SetError(dos_error, DosErrorFromErrno(err));
  return ok;
}

bool HostMakeDir(const HostPath& path, int* dos_error) {
  WriteBehindFlush();
  if (Protected(path, dos_error)) return false;
  if (FaultCheck(TEST_FAULT_WRITE) || !ChangeAhead(path, ChangeKind::kReplace)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  int dir = OpenParent(path);
  bool ok = dir >= 0 && ::mkdirat(dir, path.Base().c_str(), 0777) == 0;
  int err = errno;
  if (dir >= 0) ::close(dir);
  if (!ok) SetError(dos_error, err == ENOENT || err == ENOTDIR ? DOSERR_PATH_NOT_FOUND : DOSERR_ACCESS_DENIED);
  return ok;
}

bool HostRemoveDir(const HostPath& path, int* dos_error) {
  WriteBehindFlush();
  if (Protected(path, dos_error)) return false;
  if (FaultCheck(TEST_FAULT_WRITE) || !ChangeAhead(path, ChangeKind::kReplace)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  int dir = OpenParent(path);
  bool ok = dir >= 0 && ::unlinkat(dir, path.Base().c_str(), AT_REMOVEDIR) == 0;
  int err = errno;
  if (dir >= 0) ::close(dir);
  if (!ok) SetError(dos_error, err == ENOENT || err == ENOTDIR ? DOSERR_PATH_NOT_FOUND : DOSERR_ACCESS_DENIED);
  return ok;
}

bool HostRename(const HostPath& from, const HostPath& to, int* dos_error) {
  WriteBehindFlush();
  if (Protected(from, dos_error) || Protected(to, dos_error)) return false;
  if (FaultCheck(TEST_FAULT_WRITE) || !ChangeAhead(from, ChangeKind::kReplace) ||
      !ChangeAhead(to, ChangeKind::kReplace)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  int from_dir = OpenParent(from);
  int to_dir = from_dir >= 0 ? OpenParent(to) : -1;
  bool ok = to_dir >= 0 &&
            ::renameat(from_dir, from.Base().c_str(), to_dir, to.Base().c_str()) == 0;
  int err = errno;
  if (from_dir >= 0) ::close(from_dir);
  if (to_dir >= 0) ::close(to_dir);
  if (!ok) SetError(dos_error, DosErrorFromErrno(err));
  return ok;
}

bool HostListDir(const HostPath& dir, std::vector<std::string>* names) {
  WriteBehindFlush();
  names->clear();
  int fd = OpenPath(dir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return false;
  // The entries are read straight from the descriptor: a directory stream
  // would only add its own checks of a descriptor opened as a directory.
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const struct dirent64* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      names->emplace_back(name);
    }
  }
  ::close(fd);
  return true;
}

bool HostDiskSpace(const std::string& dir, uint64_t* free_bytes, uint64_t* total_bytes) {
  WriteBehindFlush();
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) return false;
  *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  *total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

int64_t HostTreeBytes(const std::string& dir) {
  WriteBehindFlush();
  std::vector<std::string> names;
  if (!HostListDir(dir, &names)) return 0;
  int64_t total = 0;
  for (const std::string& name : names) {
    std::string path = HostJoin(dir, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      total += HostTreeBytes(path);
    else if (S_ISREG(st.st_mode))
      total += static_cast<int64_t>(st.st_size);
  }
  return total;
}

bool HostReadFile(const HostPath& path, std::string* data) {
  WriteBehindFlush();
  data->clear();
  int fd = HostOpen(path, HostAccess::kRead, false, nullptr);
  if (fd < 0) return false;
  char buffer[8192];
  bool ok = true;
  for (;;) {
    int64_t n = HostRead(fd, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    data->append(buffer, static_cast<size_t>(n));
  }
  HostClose(fd);
  return ok;
}

bool HostWriteFileAtomic(const HostPath& path, const std::string& data, int* dos_error) {
  WriteBehindFlush();
  if (Protected(path, dos_error)) return false;
  HostFileInfo info;
  if (HostStat(path, &info) && (info.is_dir || info.read_only)) {
    SetError(dos_error, DOSERR_ACCESS_DENIED);
    return false;
  }
  HostPath temp = path;
  temp.rel += ".~new";
  int fd = HostOpen(temp, HostAccess::kWrite, true, dos_error);
  if (fd < 0) return false;
  bool ok = HostWrite(fd, data.data(), static_cast<int64_t>(data.size())) ==
            static_cast<int64_t>(data.size());
  ok = HostClose(fd) && ok;
  if (ok) ok = HostRename(temp, path, dos_error);
  if (!ok) {
    UnlinkQuiet(temp);
    SetError(dos_error, DOSERR_ACCESS_DENIED);
  }
  return ok;
}

bool HostMakeDirs(const std::string& path) {
  WriteBehindFlush();
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = HostDirName(path);
  if (!parent.empty() && parent != path && !HostMakeDirs(parent)) return false;
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string HostDirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string HostBaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostJoin(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace win16
