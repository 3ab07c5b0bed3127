/*
 * kernel/files_internal.h - DOS names as the file functions use them, and
 * the DOS file handle table. Private to platform/kernel.
 */
#ifndef WIN16_KERNEL_FILES_INTERNAL_H
#define WIN16_KERNEL_FILES_INTERNAL_H

#include <cstdint>
#include <string>

#include "host/hostfs.h"
#include "machine/drives.h"
#include "win16/kernel.h"

namespace win16 {

// A DOS name resolved on the host.
struct ResolvedName {
  DosName name;
  HostPath host;         // host path, bounded by the drive's folder
  bool exists = false;   // the last component exists
  bool is_dir = false;
  bool read_only = false;
  int64_t size = 0;
  int64_t mtime = 0;
};

// Parses and resolves a DOS name. A drive that is not ready is reported
// as a critical error (ReportDriveNotReady) before the failure.
bool ResolveDosName(const char* text, ResolvedName* out, int* dos_error, bool writing);

// Finds a file as OpenFile does: a name with a drive or a directory is
// taken as it is; a bare name is looked for in the current directory, the
// Windows directory, the system directory, the current task's module
// directory and the directories on the DOS PATH. On failure `out` holds the
// first place looked at and dos_error why nothing was found.
bool SearchFile(const char* text, ResolvedName* out, int* dos_error);

// Registers an open host descriptor as a DOS file handle of the current
// task; HFILE_ERROR (the descriptor closed) when the table is full.
HFILE FilesRegister(int fd, int drive);
// The handle the next registration would get (for OF_EXIST's result).
HFILE FilesNextHandle();

// Creates or truncates a file and opens it for reading and writing,
// keeping the drive's quota count. Returns a host descriptor or -1.
int FilesCreateHost(const ResolvedName& file, int* dos_error);

// Deletes a file, keeping the drive's quota count.
bool FilesDeleteHost(const ResolvedName& file, int* dos_error);

// DOS date and time words of a host time.
void DosDateTime(int64_t mtime, WORD* date, WORD* time);

}  // namespace win16

#endif  // WIN16_KERNEL_FILES_INTERNAL_H
