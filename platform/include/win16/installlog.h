/*
 * win16/installlog.h - the install log: every change a run makes to a
 * machine's drives, recorded before it is made, so that the run can be
 * taken back. For host programs (the launcher); STAGER and KESDBMS never
 * include it.
 *
 * The log of a machine lives in its folder, in UNDO/, beside the drives'
 * folders and never under one; no drive is mapped over it (a folder that
 * would reach it is refused as a drive). A run's log is UNDO/RUN/LOG; the
 * former bytes of files the run replaced or deleted are kept beside it
 * (UNDO/RUN/S000001 ...). A run that is kept becomes a package,
 * UNDO/PKG-0001/ ..., its log and kept bytes with it, plus the host
 * program's description of it (PACKAGE).
 *
 *     InstallLogBegin(machine, &error);   // records from here on
 *     ... the run ...
 *     InstallLogEnd();                   // stops recording
 *     InstallLogRollback(machine, &lines);        // or:
 *     InstallLogCommit(machine, description, &number, &error);
 *
 * A run that was cut short (the process killed, the power lost) leaves
 * UNDO/RUN behind: InstallLogRecover finishes a run that was being kept
 * and takes any other back.
 *
 * The log is text, one record a line, each written before the change it
 * describes and synced (HostSync) when it keeps former bytes or a
 * directory. Format in platform/host/change_log.cpp.
 */
#ifndef WIN16_INSTALLLOG_H
#define WIN16_INSTALLLOG_H

#include <string>
#include <vector>

#include "win16/types.h"

WIN16_API_BEGIN

namespace win16 {

// One record of a log.
struct InstallLogEntry {
  enum Kind { kPath, kKey } kind = kPath;
  std::string root;        // host folder of the drive
  std::string rel;         // path beneath it ('/'-separated)
  // kPath: the path's state before the run first changed it.
  enum State { kMissing, kFile, kDir } state = kMissing;
  std::string saved;       // kFile: host path of its former bytes
  // kKey: a profile key the run wrote (the file is root/rel).
  std::string section;
  std::string key;
  bool had_old = false;    // the key was there before
  std::string old_value;
  bool has_new = false;    // false: the run removed the key
  std::string new_value;
  bool section_had = true; // the key's section was in the file before
};

// Starts recording a run on the machine in machine_dir. False with the
// reason when a run's log is already there (recover it first), when a
// mapped drive reaches the log's folder, or when the log cannot be made.
bool InstallLogBegin(const std::string& machine_dir, std::string* error);
// Stops recording (the log stays as it is).
void InstallLogEnd();
// True while a run is recorded, and true once a record could not be
// written: every change since was refused.
bool InstallLogRecording();
bool InstallLogFailed();

// Takes the unfinished run of the machine back: every path it changed
// returns to its state before the run's first change to it, the last
// changed first; then the run's log goes. `lines` gets what was done, one
// line each ("restored C:/WINDOWS/WIN.INI"). False when something could not
// be restored (the log then stays, for another try).
bool InstallLogRollback(const std::string& machine_dir, std::vector<std::string>* lines);

// Keeps the unfinished run as the next package, with the host program's
// description of it; `number` gets its number.
bool InstallLogCommit(const std::string& machine_dir, const std::string& description,
                      int* number, std::string* error);

// What a machine's last run left: 0 nothing, 1 an unfinished run was taken
// back, 2 a run that was being kept was finished; -1 when the run's log
// could not be taken back (lines say why).
int InstallLogRecover(const std::string& machine_dir, std::vector<std::string>* lines);

// The records of a run's or a package's folder, in order. A torn last
// record (a run cut short while writing it) is left out.
bool InstallLogRead(const std::string& folder, std::vector<InstallLogEntry>* entries,
                    std::string* error);

// The packages of the machine: their numbers, oldest first.
std::vector<int> InstallLogPackages(const std::string& machine_dir);
std::string InstallLogPackageFolder(const std::string& machine_dir, int number);
// A text field as the log and a package's description store it: backslash,
// tab, CR and LF escaped, so that a record is one line of tab-separated
// fields; InstallLogUnescape gives the text back.
std::string InstallLogEscape(const std::string& text);
std::string InstallLogUnescape(const std::string& field);

// Bounded file work for taking a package back (beneath the entry's root,
// never outside it). The state of a path now, and a 64-bit hash (hex) of a
// file's bytes, to tell whether it changed.
InstallLogEntry::State InstallLogPathState(const std::string& root, const std::string& rel);
bool InstallLogHashFile(const std::string& root, const std::string& rel, std::string* hash);
// Puts a path back to the state an entry gives: removes it (a file, or an
// empty directory), makes the directory, or puts the saved bytes in place.
bool InstallLogRestorePath(const InstallLogEntry& entry, std::string* error);

}  // namespace win16

WIN16_API_END

#endif  // WIN16_INSTALLLOG_H
