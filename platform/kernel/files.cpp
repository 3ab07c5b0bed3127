// DOS file handles: _lopen, _lcreat, _lread, _lwrite, _llseek, _lclose.
//
// Writes keep the drive's quota: the bytes that fit land, and a write that
// could not land whole returns HFILE_ERROR, so the callers that test for
// -1 see "disk full".

#include <sys/stat.h>

#include <ctime>
#include <vector>

#include "host/faults.h"
#include "kernel/files_internal.h"
#include "kernel/kernel_internal.h"
#include "win16/desktop.h"
#include "win16/testctl.h"

namespace win16 {
namespace {

// Handle h uses table slot h - 5, so handles run from 5 to 254.
constexpr int kFirstHandle = 5;   // 0..4 are the DOS standard devices
constexpr int kMaxFiles = 250;

// A default-constructed entry is a free slot. Closing a handle, FilesCloseTask and FilesReset all
// reset entries to this.
struct OpenFileEntry {
  bool used = false;
  int fd = -1;           // host descriptor
  int drive = -1;        // 0 = A:, for the quota
  HINSTANCE owner = 0;   // task that opened it
};

// Function-local static holding kMaxFiles slots, built on first use and never resized.
std::vector<OpenFileEntry>& Table() {
  static std::vector<OpenFileEntry> table(kMaxFiles);
  return table;
}

// Returns null for out-of-range handles and free slots, so every call on a closed handle fails.
OpenFileEntry* Find(HFILE h) {
  int index = h - kFirstHandle;
  if (index < 0 || index >= kMaxFiles) return nullptr;
  OpenFileEntry* e = &Table()[static_cast<size_t>(index)];
  return e->used ? e : nullptr;
}

// Writes at the current position within the drive's quota. Returns the
// bytes written, or -1 when not all of them could be.
int64_t QuotaWrite(OpenFileEntry* e, const void* buffer, int64_t bytes) {
  // With no quota, a short host write is still reported as failure.
  if (!DriveHasQuota(e->drive)) {
    // Nothing is counted on this drive: one host write, whole or failed.
    int64_t written = HostWrite(e->fd, buffer, bytes);
    return written < bytes ? -1 : written;
  }
  // Origin 1 with offset 0 reads the current position. The size before the write shows how much
  // the file will grow.
  int64_t pos = HostSeek(e->fd, 0, 1);
  int64_t size = HostFileSize(e->fd);
  if (pos < 0 || size < 0) return -1;
  int64_t end = pos + bytes;
  // Only bytes past the current end are charged, so rewriting data already in the file takes no
  // room.
  int64_t growth = end > size ? end - size : 0;
  int64_t room = DriveRoomLeft(e->drive);
  int64_t fits = bytes;
  // Example: a size of 600, a position of 600, 600 bytes and 400 room gives growth 600, which is
  // 200 too many, so 400 bytes are written.
  if (growth > room) fits = bytes - (growth - room);
  // Clamped so that the write is skipped instead of being given a negative count.
  if (fits < 0) fits = 0;
  int64_t written = fits > 0 ? HostWrite(e->fd, buffer, fits) : 0;
  // Charges only the actual growth, including the growth from a write cut short to fit.
  if (written > 0 && pos + written > size) DriveCharge(e->drive, pos + written - size);
  // Any shortfall gives -1, even though the bytes that fit have already landed; callers read this
  // as disk full.
  if (written < 0 || written < bytes) return -1;
  return written;
}

}  // namespace

bool ResolveDosName(const char* text, ResolvedName* out, int* dos_error, bool writing) {
  *out = ResolvedName{};
  int error = 0;
  if (!DosNameParse(text, &out->name, &error) ||
      !DosNameResolve(out->name, &out->host, &out->exists, &error)) {
    if (error == DOSERR_NOT_READY) ReportDriveNotReady(out->name.drive, writing);
    if (dos_error) *dos_error = error;
    return false;
  }
  // A name that resolved but cannot be stat'ed is treated as missing.
  if (out->exists) {
    HostFileInfo info;
    if (HostStat(out->host, &info)) {
      out->is_dir = info.is_dir;
      out->read_only = info.read_only;
      out->size = info.size;
      out->mtime = info.mtime;
    } else {
      out->exists = false;
    }
  }
  return true;
}

HFILE FilesRegister(int fd, int drive) {
  auto& table = Table();
  // First fit: the lowest free slot wins. The owner is the current task, which lets FilesCloseTask
  // find the handle later.
  for (int i = 0; i < kMaxFiles; ++i) {
    OpenFileEntry& e = table[static_cast<size_t>(i)];
    if (e.used) continue;
    e.used = true;
    e.fd = fd;
    e.drive = drive;
    e.owner = TaskGetCurrent();
    return kFirstHandle + i;
  }
  // When the table is full the descriptor is closed here, so the caller does not close it again.
  HostClose(fd);
  return HFILE_ERROR;
}

HFILE FilesNextHandle() {
  auto& table = Table();
  for (int i = 0; i < kMaxFiles; ++i)
    if (!table[static_cast<size_t>(i)].used) return kFirstHandle + i;
  // Same scan as FilesRegister. When the table is full it still returns 5 instead of an error.
  return kFirstHandle;
}

int FilesCreateHost(const ResolvedName& file, int* dos_error) {
  // An existing directory or read-only file is refused before any host call.
  if (file.exists && (file.is_dir || file.read_only)) {
    if (dos_error) *dos_error = DOSERR_ACCESS_DENIED;
    return -1;
  }
  int fd = HostOpen(file.host, HostAccess::kReadWrite, true, dos_error);
  // HostOpen is called with its create flag set, which creates or truncates the file. The old size
  // of an existing file is credited back to the drive.
  if (fd >= 0 && file.exists) DriveCharge(file.name.drive, -file.size);
  return fd;
}

bool FilesDeleteHost(const ResolvedName& file, int* dos_error) {
  if (!file.exists || file.is_dir) {
    // A directory gives access denied; a missing name gives file not found.
    if (dos_error) *dos_error = file.is_dir ? DOSERR_ACCESS_DENIED : DOSERR_FILE_NOT_FOUND;
    return false;
  }
  if (!HostDelete(file.host, dos_error)) return false;
  // The quota is credited only after the host delete succeeds.
  DriveCharge(file.name.drive, -file.size);
  return true;
}

void DosDateTime(int64_t mtime, WORD* date, WORD* time) {
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  // DOS dates count from 1980, so earlier times are clamped. Example: 1991-03-05 packs as
  // (11<<9)|(3<<5)|5 = 5733. Seconds are halved to fit five bits.
  if (year < 1980) year = 1980;
  *date = static_cast<WORD>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  *time = static_cast<WORD>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

void FilesCloseTask(HINSTANCE task) {
  for (OpenFileEntry& e : Table()) {
    // Only the given task's handles are closed; handles of other tasks stay open.
    if (e.used && e.owner == task) {
      HostClose(e.fd);
      e = OpenFileEntry{};
    }
  }
}

void FilesReset() {
  for (OpenFileEntry& e : Table()) {
    if (e.used) HostClose(e.fd);
    e = OpenFileEntry{};
  }
}

}  // namespace win16

extern "C" {

HFILE _lopen(LPCSTR path, int mode) {
  win16::ResolvedName file;
  // Takes the low two bits of mode. The value 3 is refused. Any mode other than READ resolves the
  // name as a write.
  int access = mode & 3;
  if (access == 3 || !win16::ResolveDosName(path, &file, nullptr, access != READ)) return HFILE_ERROR;
  // _lopen never creates a file and never opens a directory.
  if (!file.exists || file.is_dir) return HFILE_ERROR;
  win16::HostAccess host_access = access == READ    ? win16::HostAccess::kRead
                                  : access == WRITE ? win16::HostAccess::kWrite
                                                    : win16::HostAccess::kReadWrite;
  int fd = win16::HostOpen(file.host, host_access, false, nullptr);
  if (fd < 0) return HFILE_ERROR;
  return win16::FilesRegister(fd, file.name.drive);
}

HFILE _lcreat(LPCSTR path, int attr) {
  win16::ResolvedName file;
  if (!win16::ResolveDosName(path, &file, nullptr, true)) return HFILE_ERROR;
  int fd = win16::FilesCreateHost(file, nullptr);
  if (fd < 0) return HFILE_ERROR;
  // The read-only attribute binds later opens, not this handle (as on DOS).
  if (attr & 1) ::fchmod(fd, 0444);
  return win16::FilesRegister(fd, file.name.drive);
}

HFILE _lclose(HFILE h) {
  win16::OpenFileEntry* e = win16::Find(h);
  if (!e) return HFILE_ERROR;
  // The slot is freed even when the host close fails, so the handle is dead either way.
  bool ok = win16::HostClose(e->fd);
  *e = win16::OpenFileEntry{};
  return ok ? 0 : HFILE_ERROR;
}

int _lread(HFILE h, void* buffer, UINT bytes) {
  win16::OpenFileEntry* e = win16::Find(h);
  // A null buffer is accepted only with a zero byte count.
  if (!e || (!buffer && bytes)) return HFILE_ERROR;
  int64_t n = win16::HostRead(e->fd, buffer, bytes);
  return n < 0 ? HFILE_ERROR : static_cast<int>(n);
}

int _lwrite(HFILE h, const void* buffer, UINT bytes) {
  win16::OpenFileEntry* e = win16::Find(h);
  if (!e || (!buffer && bytes)) return HFILE_ERROR;
  if (bytes == 0) {
    // DOS: a write of no bytes sets the file's size to the position.
    int64_t pos = win16::HostSeek(e->fd, 0, 1);
    int64_t size = win16::HostFileSize(e->fd);
    if (pos < 0 || size < 0) return HFILE_ERROR;
    // Growing the file by position needs quota room. Shrinking needs none, and the charge below
    // becomes a credit (pos 5, size 10 charges -5).
    if (pos > size && pos - size > win16::DriveRoomLeft(e->drive)) return HFILE_ERROR;
    if (!win16::HostTruncate(e->fd, pos)) return HFILE_ERROR;
    win16::DriveCharge(e->drive, pos - size);
    return 0;
  }
  int64_t n = win16::QuotaWrite(e, buffer, bytes);
  return n < 0 ? HFILE_ERROR : static_cast<int>(n);
}

LONG _hread(HFILE h, void* buffer, LONG bytes) {
  win16::OpenFileEntry* e = win16::Find(h);
  if (!e || bytes < 0 || (!buffer && bytes)) return HFILE_ERROR;
  int64_t n = win16::HostRead(e->fd, buffer, bytes);
  return n < 0 ? HFILE_ERROR : static_cast<LONG>(n);
}

LONG _hwrite(HFILE h, const void* buffer, LONG bytes) {
  win16::OpenFileEntry* e = win16::Find(h);
  if (!e || bytes < 0 || (!buffer && bytes)) return HFILE_ERROR;
  // A zero count goes through _lwrite's path, which sets the file's size to the current position.
  if (bytes == 0) return _lwrite(h, buffer, 0);
  int64_t n = win16::QuotaWrite(e, buffer, bytes);
  return n < 0 ? HFILE_ERROR : static_cast<LONG>(n);
}

LONG _llseek(HFILE h, LONG offset, int origin) {
  win16::OpenFileEntry* e = win16::Find(h);
  if (!e || origin < 0 || origin > 2) return HFILE_ERROR;
  int64_t base = 0;
  // Origin 0 counts from 0, origin 1 from the current position and origin 2 from the file size.
  if (origin == 1) base = win16::HostSeek(e->fd, 0, 1);
  if (origin == 2) base = win16::HostFileSize(e->fd);
  // The target must lie in 0..0x7FFFFFFF to fit a LONG. For example, -11 from the end of a 10-byte
  // file fails.
  if (base < 0 || base + offset < 0 || base + offset > 0x7FFFFFFF) return HFILE_ERROR;
  int64_t pos = win16::HostSeek(e->fd, base + offset, 0);
  return pos < 0 ? HFILE_ERROR : static_cast<LONG>(pos);
}

int TestOpenFileCount(void) {
  int count = 0;
  // Counts the used slots across all tasks.
  for (const win16::OpenFileEntry& e : win16::Table()) count += e.used ? 1 : 0;
  return count;
}

}  // extern "C"
