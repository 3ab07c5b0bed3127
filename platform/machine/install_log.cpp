// Starting an install log: the machine's side. No drive may reach the log's
// folder (the machine refuses to map one there, and a MACHINE.INI written by
// hand is checked again here), then the host file layer records the run.

#include <string>

#include "host/change_log.h"
#include "win16/installlog.h"
#include "win16/machine.h"

namespace win16 {

bool InstallLogBegin(const std::string& machine_dir, std::string* error) {
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    // A drive over the log's folder would let a program rewrite the log.
    const char* host = ::MachineDriveHostDir(letter);
    if (host && *host && ChangeLogCovered(machine_dir, host)) {
      *error = std::string("drive ") + letter + ": reaches the install log's folder";
      return false;
    }
  }
  return ChangeLogBegin(machine_dir, error);
}

}  // namespace win16
