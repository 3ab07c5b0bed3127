// plan.h - launcher --plan: what an installation would do, without doing it.
//
// SETUP.INF of disk 1 is read with the installer's own loaders on a
// throw-away desktop; the components are chosen as the unattended answers
// would choose them; nothing of the machine is changed (a floppy image is
// read into a temporary folder, not into the machine's).
#ifndef LAUNCHER_PLAN_H_
#define LAUNCHER_PLAN_H_

#include <ostream>

#include "launcher/options.h"

namespace launcher {

// Prints the plan: every file with its size, disk, source and destination
// and replace rule, the associations, the Program Manager groups and items,
// the space needed against the space free. Returns the exit status: 0, 1
// when Setup would refuse the script or the components name nothing, 2
// when the disks cannot be read.
int PrintPlan(const LauncherOptions& options, std::ostream& out, std::ostream& err);

}  // namespace launcher

#endif  // LAUNCHER_PLAN_H_
