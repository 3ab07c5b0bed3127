// The MS-DOS services (INT 21h) the programs use: drives, directories,
// free space, the date. Named functions, and DOS3Call over them.

#include <cstring>

#include "host/clock.h"
#include "kernel/files_internal.h"
#include "kernel/kernel_internal.h"

namespace win16 {
namespace {

// DosSelectDrive and AH=0Eh return this as the drive count, whether or not a drive was selected.
constexpr int kLastDrive = 26;           // LASTDRIVE=Z
constexpr WORD kBytesPerSector = 512;
// Upper bound for the doubling loop in DosGetFreeSpace, so sectors per cluster is always one of 1,
// 2, 4, ..., 64.
constexpr WORD kMaxSectorsPerCluster = 64;
constexpr uint32_t kMaxClusters = 65524; // a FAT16 volume's limit
// ChangeDirectory refuses a path whose text plus 3 exceeds this. A 61-byte directory gives 64 > 63
// and fails; a 60-byte one is accepted.
constexpr size_t kMaxCurrentDir = 63;    // DOS keeps 64 bytes with the NUL

// Turns the DOS drive argument into a 0-based index. 0 is the current drive, otherwise 1 = A:
// gives 0 and 3 = C: gives 2.
int DriveArgument(int drive) { return drive == 0 ? DrivesCurrent() : drive - 1; }

// Each returns 0 or a DOS error code.
int ChangeDirectory(const char* path) {
  ResolvedName dir;
  int error = DOSERR_PATH_NOT_FOUND;
  // A missing last component is reported as path not found, as a directory change has no file to
  // miss. Resolving as a read means a not-ready drive is reported as a read error.
  if (!ResolveDosName(path, &dir, &error, false)) return error == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : error;
  if (!dir.exists || !dir.is_dir) return DOSERR_PATH_NOT_FOUND;
  std::string text;
  // Builds the stored form: the parts are upper-cased and joined by backslashes with no leading
  // one, so \app\SUB becomes APP\SUB and the root becomes the empty string.
  for (const std::string& part : dir.name.parts) {
    if (!text.empty()) text += '\\';
    text += DosUpperString(part);
  }
  if (text.size() + 3 > kMaxCurrentDir) return DOSERR_PATH_NOT_FOUND;
  // Sets the current directory of the drive named in the path, which need not be the current
  // drive; the current drive is not changed.
  DriveAt(dir.name.drive)->cur_dir = text;
  return 0;
}

int MakeDirectory(const char* path) {
  ResolvedName dir;
  int error = DOSERR_PATH_NOT_FOUND;
  if (!ResolveDosName(path, &dir, &error, true)) return error;
  // No parts means the drive root. The root, and an existing name of any kind, is refused as
  // access denied.
  if (dir.name.parts.empty() || dir.exists) return DOSERR_ACCESS_DENIED;
  return HostMakeDir(dir.host, &error) ? 0 : error;
}

int RemoveDirectory(const char* path) {
  ResolvedName dir;
  int error = DOSERR_PATH_NOT_FOUND;
  if (!ResolveDosName(path, &dir, &error, true)) return error;
  if (!dir.exists || !dir.is_dir) return DOSERR_PATH_NOT_FOUND;
  // DOS refuses to remove a drive's current directory.
  std::string text;
  // Builds the same text form as ChangeDirectory, so an exact comparison with cur_dir finds the
  // current directory.
  for (const std::string& part : dir.name.parts) text += (text.empty() ? "" : "\\") + DosUpperString(part);
  if (text == DriveAt(dir.name.drive)->cur_dir) return DOSERR_ACCESS_DENIED;
  return HostRemoveDir(dir.host, &error) ? 0 : error;
}

int DeleteFile(const char* path) {
  ResolvedName file;
  int error = DOSERR_FILE_NOT_FOUND;
  if (!ResolveDosName(path, &file, &error, true)) return error;
  // FilesDeleteHost refuses directories and missing names, and credits the file's size back to the
  // drive's quota.
  return FilesDeleteHost(file, &error) ? 0 : error;
}

int CurrentDirectory(int drive, char* buffer) {
  int d = DriveArgument(drive);
  if (DriveCheck(d) == DriveState::kInvalid) return DOSERR_INVALID_DRIVE;
  // A null buffer is allowed; then only the drive's validity is checked.
  if (buffer) CopyText(buffer, 64, DriveAt(d)->cur_dir);
  return 0;
}

}  // namespace
}  // namespace win16

extern "C" {

int DosGetCurrentDrive(void) { return win16::DrivesCurrent(); }

int DosSelectDrive(int drive) {
  // The drive here is 0-based and does not go through DriveArgument, so 2 selects C:. An invalid
  // drive is ignored, and the return value does not show it.
  if (win16::DriveCheck(drive) != win16::DriveState::kInvalid) win16::DrivesSetCurrent(drive);
  return win16::kLastDrive;
}

BOOL DosGetCurrentDirectory(int drive, LPSTR buffer) {
  return win16::CurrentDirectory(drive, buffer) == 0 ? TRUE : FALSE;
}

BOOL DosChangeDirectory(LPCSTR path) { return win16::ChangeDirectory(path) == 0 ? TRUE : FALSE; }
BOOL DosMakeDirectory(LPCSTR path) { return win16::MakeDirectory(path) == 0 ? TRUE : FALSE; }
BOOL DosRemoveDirectory(LPCSTR path) { return win16::RemoveDirectory(path) == 0 ? TRUE : FALSE; }
BOOL DosDeleteFile(LPCSTR path) { return win16::DeleteFile(path) == 0 ? TRUE : FALSE; }

WORD DosGetFreeSpace(int drive, DOSFREESPACE* space) {
  // Starts as the failure answer: 0xFFFF sectors per cluster and zero elsewhere. This is kept for
  // an invalid drive, a drive that is not ready, or a failed DriveSpace.
  DOSFREESPACE result = {0xFFFF, 0, 0, 0};
  int d = win16::DriveArgument(drive);
  win16::DriveState state = win16::DriveCheck(d);
  uint64_t free_bytes = 0, total_bytes = 0;
  if (state == win16::DriveState::kNotReady) win16::ReportDriveNotReady(d, false);
  if (state == win16::DriveState::kReady && win16::DriveSpace(d, &free_bytes, &total_bytes)) {
    // The smallest cluster that keeps the volume within 65524 clusters, as
    // a FAT volume of that size would have; beyond 64 sectors per cluster
    // the figures are capped, so a large disk reports about 2 GB.
    WORD spc = 1;
    // Example: a 100 MB total is 204800 sectors. At spc 2 that is 102400 clusters, still too many.
    // At spc 4 it is 51200, within the limit, so clusters are 2048 bytes.
    while (spc < win16::kMaxSectorsPerCluster &&
           total_bytes / (uint64_t{win16::kBytesPerSector} * spc) > win16::kMaxClusters)
      spc = static_cast<WORD>(spc * 2);
    uint64_t cluster = uint64_t{win16::kBytesPerSector} * spc;
    uint64_t total_clusters = total_bytes / cluster;
    uint64_t free_clusters = free_bytes / cluster;
    // Reached only at 64 sectors per cluster. 32768-byte clusters times 65524 is about 2 GB, so
    // larger totals are clipped here.
    if (total_clusters > win16::kMaxClusters) total_clusters = win16::kMaxClusters;
    // The free figure (for instance a free-space override) can exceed the clipped total, so it is
    // held to free ≤ total.
    if (free_clusters > total_clusters) free_clusters = total_clusters;
    result.sectorsPerCluster = spc;
    result.bytesPerSector = win16::kBytesPerSector;
    // Both casts are lossless because both counts are at most 65524.
    result.totalClusters = static_cast<WORD>(total_clusters);
    result.freeClusters = static_cast<WORD>(free_clusters);
  }
  if (space) *space = result;
  // This is also AX for function 36h, where 0xFFFF marks a bad drive.
  return result.sectorsPerCluster;
}

void DosGetDate(DOSDATE* date) {
  if (!date) return;
  int y, m, d, dow;
  win16::ClockCalendarDate(&y, &m, &d, &dow);
  date->year = static_cast<WORD>(y);
  date->month = static_cast<BYTE>(m);
  date->day = static_cast<BYTE>(d);
  date->dayOfWeek = static_cast<BYTE>(dow);
}

void DOS3Call(DOSREGS* r) {
  if (!r) return;
  // On error, carry is set and AX takes the DOS error code. On success, carry is cleared and AX is
  // left as it was.
  auto set_result = [r](int error) {
    r->carry = error ? 1 : 0;
    if (error) r->ax = static_cast<WORD>(error);
  };
  // AH selects the function, as INT 21h takes it.
  BYTE function = HIBYTE(r->ax);
  switch (function) {
    case 0x0E:
      // DL is a 0-based drive passed straight to DosSelectDrive. AL gets the drive count and AH is
      // kept.
      r->ax = static_cast<WORD>((r->ax & 0xFF00) | DosSelectDrive(LOBYTE(r->dx)));
      r->carry = 0;
      break;
    case 0x19:
      r->ax = static_cast<WORD>((r->ax & 0xFF00) | DosGetCurrentDrive());
      r->carry = 0;
      break;
    case 0x2A: {
      DOSDATE date;
      DosGetDate(&date);
      r->cx = date.year;
      // DH takes the month and DL the day; CX has the year and AL the day of the week.
      r->dx = MAKEWORD(date.day, date.month);
      r->ax = static_cast<WORD>((r->ax & 0xFF00) | date.dayOfWeek);
      r->carry = 0;
      break;
    }
    case 0x36: {
      DOSFREESPACE space;
      // DL follows DriveArgument (0 = current, 1 = A:). Failure shows only as AX = 0xFFFF, because
      // carry stays clear.
      DosGetFreeSpace(LOBYTE(r->dx), &space);
      r->ax = space.sectorsPerCluster;
      r->bx = space.freeClusters;
      r->cx = space.bytesPerSector;
      r->dx = space.totalClusters;
      r->carry = 0;
      break;
    }
    case 0x39: set_result(win16::MakeDirectory(r->dsdx)); break;
    case 0x3A: set_result(win16::RemoveDirectory(r->dsdx)); break;
    case 0x3B: set_result(win16::ChangeDirectory(r->dsdx)); break;
    case 0x41: set_result(win16::DeleteFile(r->dsdx)); break;
    // DL as in 36h. DS:SI gets the directory with no drive and no leading backslash, the empty
    // string at the root.
    case 0x47: set_result(win16::CurrentDirectory(LOBYTE(r->dx), r->dssi)); break;
    case 0x68: set_result(DosCommitFile(static_cast<HFILE>(r->bx)) ? 0 : 6); break;  // 6: invalid handle
    default:
      // Any other AH returns carry set with AX = 1.
      set_result(1);  // invalid function
      break;
  }
}

}  // extern "C"
