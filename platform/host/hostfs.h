/*
 * host/hostfs.h - the one place where host files are touched.
 *
 * Every host file operation of the platform goes through these functions,
 * the way sqlite routes its system calls through its VFS, so that fault
 * injection (host/faults.h) applies in one place, and so does the bound of
 * a drive: a path that a DOS name leads to carries its drive's folder, and
 * every operation on it stays beneath that folder (host/beneath.h), so no
 * "..", no absolute symbolic link and no link that climbs out of the
 * folder reaches the host outside: such a name is missing. The same path
 * carries the drive's write protection: every change through it (create,
 * open for writing, delete, rename, make or remove a directory) fails with
 * the drive's DOS error. Paths that the host programs name themselves
 * (MACHINE.INI, a machine's folders) carry no folder and are taken as they
 * are. DOS names are resolved before (machine/drives.h). Failures report a DOS
 * error code (win16/kernel.h DOSERR_*) through `dos_error`, which may be
 * null.
 */
#ifndef WIN16_HOST_HOSTFS_H
#define WIN16_HOST_HOSTFS_H

#include <cstdint>
#include <string>
#include <vector>

namespace win16 {

// A host path: beneath a drive's folder (root not empty), or a host
// program's own path (root empty, the whole path in rel).
struct HostPath {
  HostPath() = default;
  HostPath(std::string path) : rel(std::move(path)) {}  // a host program's own path
  HostPath(const char* path) : rel(path) {}
  HostPath(std::string root_dir, std::string rel_path, int protect)
      : root(std::move(root_dir)), rel(std::move(rel_path)), write_error(protect) {}

  std::string root;     // host folder that bounds the path; "" = unbounded
  std::string rel;      // beneath root, '/'-separated, no ".." ("" = root itself)
  int write_error = 0;  // DOS error every change fails with; 0 = writable

  bool bounded() const { return !root.empty(); }
  // The path as the host names it (root joined with rel).
  std::string Full() const;
  // The entry `name` in this directory, with the same bound.
  HostPath Child(const std::string& name) const;
  // The directory that holds it, and its last component.
  HostPath Parent() const;
  std::string Base() const;
};

struct HostFileInfo {
  bool exists = false;
  bool is_dir = false;
  bool read_only = false;   // the host would refuse a write
  int64_t size = 0;         // bytes, regular files
  int64_t mtime = 0;        // seconds since 1970
};

bool HostStat(const HostPath& path, HostFileInfo* info);

enum class HostAccess { kRead, kWrite, kReadWrite };

// Opens an existing file, or with `create` creates it (truncating an
// existing one). Returns a host descriptor or -1.
int HostOpen(const HostPath& path, HostAccess access, bool create, int* dos_error);
// Byte counts, or -1.
int64_t HostRead(int fd, void* buffer, int64_t bytes);
int64_t HostWrite(int fd, const void* buffer, int64_t bytes);
// New offset, or -1. whence: 0 start, 1 current, 2 end.
int64_t HostSeek(int fd, int64_t offset, int whence);
int64_t HostFileSize(int fd);
bool HostTruncate(int fd, int64_t size);
// False also when a write to the file, gathered by the disk cache
// (host/disk_cache.h), could not be made.
bool HostClose(int fd);
// Hands every write the disk cache gathered to the host, as before another
// program is started.
void HostFlushWrites();
// Commits a file (DOS function 68h): hands what is gathered for it to the
// host and, unless host syncing is off, has the host put it on its disk
// (fdatasync), so it survives a power cut as well as a killed process.
// False when the host could not sync (a gathered write that failed is
// reported by the file's next write or its close). Fault point: a write.
bool HostSync(int fd);
// Host syncing: on by default except in the test build, where handing the
// bytes to the host is enough (it survives a killed process).
void HostSetSync(bool on);

bool HostDelete(const HostPath& path, int* dos_error);
bool HostMakeDir(const HostPath& path, int* dos_error);
bool HostRemoveDir(const HostPath& path, int* dos_error);
// Both paths on one bound (or both unbounded).
bool HostRename(const HostPath& from, const HostPath& to, int* dos_error);

// Names in a directory (without "." and ".."), in host order.
bool HostListDir(const HostPath& dir, std::vector<std::string>* names);

// Free and total bytes of the host file system holding `dir`.
bool HostDiskSpace(const std::string& dir, uint64_t* free_bytes, uint64_t* total_bytes);

// Sum of the sizes of the regular files under `dir`.
int64_t HostTreeBytes(const std::string& dir);

// Whole-file helpers for INI text. Read: false when missing or unreadable.
// Write: the new text goes to a temporary file beside the target, which
// then replaces it, so a failed write leaves the old file whole.
bool HostReadFile(const HostPath& path, std::string* data);
bool HostWriteFileAtomic(const HostPath& path, const std::string& data, int* dos_error);

// Creates a host directory and its parents (host side setup only).
bool HostMakeDirs(const std::string& path);

// The directory part of a host path ("" for none) and its last component.
std::string HostDirName(const std::string& path);
std::string HostBaseName(const std::string& path);
std::string HostJoin(const std::string& dir, const std::string& name);

}  // namespace win16

#endif  // WIN16_HOST_HOSTFS_H
