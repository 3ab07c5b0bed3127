// undo.h - what the launcher does with the machine's install log
// (win16/installlog.h): takes a run back, keeps it as a package with a
// description, lists the packages and takes one back later.
//
// A package's description (UNDO/PKG-NNNN/PACKAGE) is text, one fact a line,
// fields separated by a tab (the log's escapes for '\', tab and line ends):
//
//   name       NAME                     the package's name (PACKAGENAME)
//   installed  YYYY-MM-DD HH:MM:SS      when, UTC
//   dest       C:\PATH                  the destination
//   partial    0|1                      kept by --keep-partial after a failed run
//   group      NAME                     a Program Manager group the run made (or
//                                       made again: its group file was written)
//   item       GROUP  CAPTION           an item it added to a group already there
//   state      ROOT  REL  missing|dir|file:HASH
//                                       each path the run changed, as the run left it
//   former     ROOT  REL  missing|dir|file  [SAVED]
//                                       a path's state before it, handed over by an
//                                       earlier package taken back since (overrides
//                                       the log's record)
//   keyformer  ROOT  REL  SECTION  KEY  0|1  OLD  0|1
//                                       the same for a profile key (and
//                                       whether its section was there)
#ifndef LAUNCHER_UNDO_H_
#define LAUNCHER_UNDO_H_

#include <ostream>
#include <string>
#include <vector>

#include "launcher/machine_lock.h"

namespace launcher {

struct ProgmanGroup;

// One package of a machine.
struct PackageInfo {
  int number = 0;                                  // PKG-NNNN
  std::string folder;                              // host folder of its log
  std::string name;
  std::string installed;                           // YYYY-MM-DD HH:MM:SS
  std::string dest;
  bool partial = false;
  std::vector<std::string> groups;                 // groups it made
  std::vector<std::pair<std::string, std::string>> items;  // group, caption: items it added elsewhere
  std::vector<std::vector<std::string>> states;    // fields after "state"
  std::vector<std::vector<std::string>> formers;   // fields after "former"
  std::vector<std::vector<std::string>> keyformers;  // fields after "keyformer"
};

// Reads a package's description. False with the reason.
bool ReadPackage(const std::string& folder, PackageInfo* info, std::string* error);
// Every package of the machine, oldest first (unreadable ones are skipped).
std::vector<PackageInfo> ListPackages(const std::string& machine);

// The description of the run just recorded: the package's name and
// destination, the groups and items it made (from the groups before and
// after the run), and the state of every path it changed.
std::string DescribeRun(const std::string& machine, const std::string& name, const std::string& dest,
                        bool partial, const std::vector<ProgmanGroup>& before,
                        const std::vector<ProgmanGroup>& after);

// "C:\WINDOWS\WIN.INI" for a path beneath a drive folder the machine maps
// (drive_dirs: the host folder of each letter A..Z, "" when unmapped),
// else the host path.
std::string DosDisplay(const std::vector<std::string>& drive_dirs, const std::string& root,
                       const std::string& rel);
// The host folders of the machine's drives now (the desktop must be open),
// or, without a desktop, C: alone as the machine describes it.
std::vector<std::string> DriveDirs();
std::vector<std::string> DriveDirsOfMachine(const std::string& machine);

// Every command on a machine starts here: takes the machine's lock (held
// until `lock` goes) and brings back a run that an earlier launcher left
// unfinished. Returns 0 when there was none, 1 when it was taken back, 2
// when it had installed and was kept; `lines` says what recovering did.
// When the machine cannot be used, *error says why: -1 when the unfinished
// run could not be taken back (`lines` says how far it got), -2 when
// another launcher holds the machine or its lock cannot be made.
int LockAndRecover(const std::string& machine, MachineLock* lock, std::vector<std::string>* lines,
                   std::string* error);
// The "Recovered: ..." paragraph of a printout, for a recovery that took
// place (1 or 2); nothing otherwise.
void PrintRecovery(int recovered, const std::vector<std::string>& lines, std::ostream& out);

// --list-installed, --uninstall, --recover: exit statuses as the launcher's.
int ListInstalled(const std::string& machine, std::ostream& out, std::ostream& err);
// --uninstall: what was removed, restored or kept goes to `out`, and, when
// `transcript` names a host file, to the transcript there as JSON lines.
int Uninstall(const std::string& machine, const std::string& which, const std::string& transcript,
              std::ostream& out, std::ostream& err);
int Recover(const std::string& machine, std::ostream& out, std::ostream& err);

}  // namespace launcher

#endif  // LAUNCHER_UNDO_H_
