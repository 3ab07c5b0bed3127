/*
 * host/change_log.h - the install log, private side: what the host file
 * layer and the profile layer call before they change a drive.
 *
 * While a host program records (win16/installlog.h), every change that is
 * about to reach a drive's folder first passes ChangeAhead: the first time
 * a run touches a path, the path's state (missing, a directory, or a file
 * whose bytes are kept beside the log) is written to the log and synced,
 * and only then is the change made. A change whose record cannot be written
 * is refused (the caller fails it as access denied), and so is every later
 * one of the run: nothing reaches a drive unrecorded. Paths that host
 * programs name themselves (no drive folder) are not recorded.
 */
#ifndef WIN16_HOST_CHANGE_LOG_H
#define WIN16_HOST_CHANGE_LOG_H

#include <string>

#include "host/hostfs.h"

namespace win16 {

enum class ChangeKind {
  kModify,   // the file's bytes change in place (open for writing, create, truncate)
  kReplace,  // the name goes or gets another file (delete, rename, make or remove a directory)
};

// True when the change may go ahead (nothing records, or its record is on
// the log); false refuses it.
bool ChangeAhead(const HostPath& path, ChangeKind kind);

// Before a profile write: one key of the file, its former value (had_old:
// it was there) and the value about to be written (null: the key goes).
// section_had: the section was in the file before.
bool ProfileKeyAhead(const HostPath& file, const std::string& section, const std::string& key,
                     bool section_had, bool had_old, const std::string& old_value,
                     const char* value);
// True while a run is recorded (the profile layer then looks up former
// values).
bool ChangeLogRecording();

// True when the host folder `dir` would reach the log of the machine in
// `machine_dir`: the log's folder itself, a folder inside it, or a folder
// that holds it (the machine's folder or one above). Such a folder is never
// mapped as a drive.
bool ChangeLogCovered(const std::string& machine_dir, const std::string& dir);
// Starts recording a run of the machine in machine_dir (the machine layer's
// InstallLogBegin checks the drives first); false with the reason when a
// run is already recorded or an unfinished run's log is there.
bool ChangeLogBegin(const std::string& machine_dir, std::string* error);

}  // namespace win16

#endif  // WIN16_HOST_CHANGE_LOG_H
