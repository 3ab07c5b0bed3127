// why.h - why a run did not install: the row or file, in plain words.
//
// Setup itself says little when it stops ("BAD INF FILE!", "An error
// occurred while copying files...", or only that it has not completely
// installed the package). The launcher knows more: it sees every dialog and
// message box in the transcript, it can still look at the installer's
// tables and the machine's drives after the run, and it can read SETUP.INF
// again with the checker. Setup's own behaviour is untouched.
#ifndef LAUNCHER_WHY_H_
#define LAUNCHER_WHY_H_

#include <string>

#include "diskbuilder/script_check.h"

namespace launcher {

// What the copy dialog was working on when the run ended, gathered while
// the desktop is still open (the installer's tables are still filled).
struct CopyState {
  bool copying = false;     // FILECOPY was working on a row
  std::string file;         // its file name
  std::string source;       // DOS path it is read from
  std::string dest;         // DOS path it is written to
  std::string host_error;   // what the host says about the destination ("" nothing found)
  std::string disk_label;   // the label the disk prompt last showed
};

// Call after Setup returned and before the desktop closes.
CopyState GatherCopyState();

// The reason for a run that did not install, from the transcript of the
// last run (still held by the process) and the copy state; `check` is what
// the checker found in SETUP.INF of disk 1 before the run (opening a
// desktop clears the transcript, so the check runs before Setup). "" when
// nothing more can be said.
std::string ExplainFailure(const CopyState& copy, const diskbuilder::CheckResult& check);

}  // namespace launcher

#endif  // LAUNCHER_WHY_H_
