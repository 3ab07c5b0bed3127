// launch.h - one installation run: the machine, the disks, STAGER as a task
// of the desktop, the answers, and what the run leaves behind.
#ifndef LAUNCHER_LAUNCH_H_
#define LAUNCHER_LAUNCH_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/options.h"

namespace launcher {

constexpr int kExitInstalled = 0;
constexpr int kExitNotInstalled = 1;
constexpr int kExitUsage = 2;  // also: the machine could not be used

struct InstalledFile {
  std::string dos_path;  // C:\APP\EDIT.EXE
  long long size = 0;    // bytes
};

struct Association {
  std::string extension;  // TXT
  std::string value;      // C:\APP\EDIT.EXE ^.TXT
};

struct ProgmanItem {
  std::string caption;       // name under the icon
  std::string command_line;  // what it runs
};

struct ProgmanGroup {
  std::string name;                // Tidewater Notes
  std::string group_file;          // C:\WINDOWS\TIDENOTE.GRP
  std::vector<ProgmanItem> items;  // in Program Manager's order
};

struct RunResult {
  int exit_code = kExitUsage;
  int stager_result = 0;                 // WinMain's result
  std::string error;                     // machine or usage trouble (exit 2)
  std::string reason;                    // why the policy gave up, or the input device failed
  std::vector<std::string> transcript;   // every entry as one plain-text line
  std::vector<InstalledFile> files;      // selected files present after the run
  std::vector<Association> associations; // [extensions] of WIN.INI for the package's rows
  std::vector<ProgmanGroup> groups;      // every Program Manager group of the machine after the run
  std::vector<std::string> screenshots;  // PNG files saved
  std::vector<std::string> drives;       // the machine's drives during the run, one line each
  int recovered = 0;                     // an earlier run cut short: 1 taken back, 2 kept
  std::vector<std::string> recovery;     // what recovering it did, one line each
  std::string undo;                      // "rolled back", "kept as package N", "left as Setup left it"
  std::vector<std::string> undo_lines;   // what taking the run back did, one line each
};

// Runs one installation as the options say. Every change it makes to the
// machine's drives is recorded in the machine's install log first: a run
// that installs is kept as a package (--uninstall takes it back), one that
// does not is taken back unless --keep-partial says otherwise. A run that
// an earlier launcher left unfinished is recovered before anything else. Opens and closes the process's
// desktop; the machine is locked for the length of the run.
RunResult RunInstallation(const LauncherOptions& options);

// Tests: called once the run's desktop is open, just before the install
// log begins and Setup starts (opening a desktop disarms the fault points,
// so a test arms them here). Empty: nothing.
void SetBeforeSetupHook(std::function<void()> hook);

// The printout: outcome, reason, the drives the machine had, transcript, the installed files by
// directory with their sizes, associations, Program Manager groups and
// items, screenshots.
void PrintReport(const RunResult& result, std::ostream& out);

// Writes the transcript of the last run (still held by the process) as JSON
// lines, one object per entry, through nlohmann-json. "" or the error.
std::string WriteTranscriptJson(const std::string& host_path);

// --demo: the sample distribution built under build_dir into a fresh
// machine there. Prints the report; returns the exit status.
int RunDemo(const std::string& build_dir, const LauncherOptions& options, std::ostream& out,
            std::ostream& err);

}  // namespace launcher

#endif  // LAUNCHER_LAUNCH_H_
