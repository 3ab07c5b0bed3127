// script_disks.h - disks named by number in a script of user actions.
//
// A script for a package should run wherever its disks were built, so it
// names a disk by its place in the launcher's --disk list instead of a host
// folder:
//
//   insert-disk 2          the second --disk folder into drive A:
//   insert-disk B: 1       the first --disk folder into drive B:
//
// ResolveScriptDisks rewrites such lines into the device's own form
// ("insert-disk A: /host/folder"); every other line, including an
// insert-disk that names a host folder, passes unchanged.
#ifndef LAUNCHER_SCRIPT_DISKS_H_
#define LAUNCHER_SCRIPT_DISKS_H_

#include <string>
#include <vector>

namespace launcher {

// disk_dirs: the --disk folders, disk 1 first. Returns false, with *error
// naming the line, for a number that names no disk; *out is then unset.
bool ResolveScriptDisks(const std::string& text, const std::vector<std::string>& disk_dirs,
                        std::string* out, std::string* error);

}  // namespace launcher

#endif  // LAUNCHER_SCRIPT_DISKS_H_
