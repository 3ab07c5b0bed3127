/*
 * machine/drives.h - the machine's drive letters, the current drive and
 * directories, and DOS names resolved to host paths.
 *
 * A DOS name ("C:\WINDOWS\WIN.INI", "\APP\X.DAT", "SETUP.INF", "A:X")
 * is first made absolute against the current drive and that drive's
 * current directory (DosName), then resolved to a host path: each existing
 * component is found without regard to case (SETUP.INF finds setup.inf),
 * a missing last component keeps its spelling, so new files get the name
 * as given. ".." never climbs above a drive's root, and the host path
 * carries the drive's folder as its bound (host/hostfs.h), so no DOS name
 * leads outside its drive's folder, by a step or by a symbolic link.
 */
#ifndef WIN16_MACHINE_DRIVES_H
#define WIN16_MACHINE_DRIVES_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/hostfs.h"

namespace win16 {

constexpr int kDriveCount = 26;  // A: .. Z:

struct Drive {
  bool mapped = false;
  std::string host_root;       // host folder of the drive (of the disk in it)
  bool removable = false;
  bool read_only = false;      // changes fail: a removable disk's write-protect
                               // tab (set by default), a folder mapped read-only
  bool disk_in = true;         // removable drives: a disk is in
  int64_t free_override = -1;  // bytes DOS reports free; -1 = none
  int64_t quota = -1;          // bytes the drive may hold; -1 = none
  int64_t used = 0;            // bytes of files on the drive while a quota is set
  std::string cur_dir;         // current directory: "" = root, else "DIR\SUB"
};

// Unmaps every drive; the current drive becomes C:.
void DrivesReset();
// 0 = A:. Null out of range.
Drive* DriveAt(int drive);
int DriveFromLetter(char letter);  // -1 when not a letter

int DrivesCurrent();
void DrivesSetCurrent(int drive);

// Maps a drive to a host folder (the current directory goes back to the
// root; a quota is recounted). A removable drive starts write-protected,
// a fixed one writable.
void DriveMap(int drive, const std::string& host_root, bool removable);
void DriveUnmap(int drive);
// Swaps the disk of a removable drive ("" = no disk).
void DriveInsertDisk(int drive, const std::string& host_root);

enum class DriveState { kReady, kInvalid, kNotReady };
DriveState DriveCheck(int drive);

// A DOS name made absolute.
struct DosName {
  int drive = -1;                  // 0 = A:
  std::vector<std::string> parts;  // components, spelled as given
};

// True when the text names a drive or a directory (holds ':', '\' or '/').
bool DosNameHasPath(const char* text);
// Makes `text` absolute; false with a DOS error for an empty or badly
// formed name (a wildcard, a control character, a stray ':').
bool DosNameParse(const char* text, DosName* out, int* dos_error);
// "C:\DIR\FILE.TXT" (upper = the upper-case form DOS reports).
std::string DosNameFormat(const DosName& name, bool upper);
// "\DIR" part only, without the drive ("" at the root).
std::string DosNameDirText(const DosName& name);

// The host path of a DOS name, bounded by its drive's folder and carrying
// its write protection. Fails with DOSERR_INVALID_DRIVE, DOSERR_NOT_READY
// or DOSERR_PATH_NOT_FOUND (an intermediate component is missing, not a
// directory, or a link that leads out of the drive). `exists` tells
// whether the last component exists (a link out of the drive does not);
// `last_info`, when given, receives what the host says of it.
bool DosNameResolve(const DosName& name, HostPath* host_path, bool* exists,
                    int* dos_error, HostFileInfo* last_info = nullptr);

// The DOS error every change on the drive fails with: DOSERR_WRITE_PROTECT
// on a write-protected disk, DOSERR_ACCESS_DENIED on a folder mapped
// read-only, 0 when the drive is writable.
int DriveWriteError(int drive);

// Quota: bytes that may still be added to the drive (INT64_MAX without a
// quota), and the accounting of bytes added (+) or removed (-).
int64_t DriveRoomLeft(int drive);
void DriveCharge(int drive, int64_t delta);
// True when the drive keeps a quota (its writes are counted).
bool DriveHasQuota(int drive);

// Free and total bytes as the drive reports them (override, quota, host).
bool DriveSpace(int drive, uint64_t* free_bytes, uint64_t* total_bytes);

// The drive whose folder holds the host path and the DOS name of it.
bool DriveHostToDos(const std::string& host_path, std::string* dos_path);

// Upper case of one character in the Windows character set (ASCII and
// the Latin-1 letters of code page 1252).
char DosUpper(char c);
std::string DosUpperString(const std::string& s);
bool DosEqualNoCase(const std::string& a, const std::string& b);

}  // namespace win16

#endif  // WIN16_MACHINE_DRIVES_H
