/*
 * host/file_holds.h - one writer per file between host processes.
 *
 * Two desktops in two processes may reach one host file (a database file
 * mapped into two machines). The original platform ran one Windows per PC
 * and SHARE refused a second writer; here open file description locks
 * (fcntl F_OFD_SETLK) on two bytes far behind any file's end stand for it:
 *
 *   the deny-write byte: a file held by a process (HostHoldFile) or opened
 *     with OF_SHARE_DENY_WRITE or OF_SHARE_EXCLUSIVE has a lock there; an
 *     open for writing, a create over the file and a delete are then
 *     refused in every other process (DOS error 32, sharing violation);
 *   the deny-read byte: a file opened with OF_SHARE_EXCLUSIVE or
 *     OF_SHARE_DENY_READ has a lock there; opens for reading are refused.
 *
 * A hold outlives the opens: a library that opens and closes its file in
 * every operation (KESDBMS) holds it from the moment it takes the file to
 * the moment it lets it go, and the process that holds it opens it freely.
 * Holds are counted per host path, and go with DesktopClose and with the
 * process, however it ends. Share-mode locks last while their handle is
 * open. The locks are advisory: host programs that do not ask are not
 * stopped, and a plain open for writing that is already open elsewhere is
 * not seen by a later share-mode open.
 */
#ifndef WIN16_HOST_FILE_HOLDS_H
#define WIN16_HOST_FILE_HOLDS_H

#include <sys/stat.h>

#include <string>

#include "host/hostfs.h"

namespace win16 {

// Holds the host file at `path` for this process. False, with
// DOSERR_SHARING_VIOLATION, when another process holds it or has it open
// with a share mode that denies writing; DOSERR_FILE_NOT_FOUND when it is
// missing. Holding a file already held here counts once more.
bool HostHoldFile(const HostPath& path, int* dos_error);
// Lets one hold of `path` go; the lock goes with the last.
void HostReleaseFile(const HostPath& path);
// The same when `path` is held here; false (nothing done) when it is not.
bool HostReleaseFileIfHeld(const HostPath& path);
// Whether this process holds `path`.
bool HostIsHeld(const HostPath& path);
// Lets every hold of this process go.
void HostReleaseAllFiles();
// Holds of this process (all counts added up).
int HostHeldFileCount();

// Whether another process's holds and share locks let `fd` (just opened)
// be used for writing or for reading only. False with
// DOSERR_SHARING_VIOLATION.
bool HostShareAdmits(int fd, bool writing, int* dos_error);
// The same, for a descriptor whose fstat the caller has already taken.
bool HostShareAdmits(int fd, const struct stat& st, bool writing, int* dos_error);

// OpenFile's share modes, locked on a descriptor of the file's own for as
// long as the handle `fd` is open (HostShareForget at its close).
enum class HostShare { kCompat, kDenyWrite, kDenyRead, kExclusive };
bool HostShareLock(int fd, const HostPath& path, HostShare share, int* dos_error);
void HostShareForget(int fd);

}  // namespace win16

#endif  // WIN16_HOST_FILE_HOLDS_H
