/*
 * machine/machine_lock.h - one Windows per machine: an exclusive flock(2) on
 * MACHINE.LCK in the machine folder, held by one process at a time and
 * released by the system when the process ends, however it ends.
 *
 * The embedding program may take the lock itself before it prepares the
 * machine (the launcher does); DesktopOpen then finds it held by its own
 * process and leaves it to the program. Otherwise DesktopOpen takes it and
 * DesktopClose lets it go. A second take in the same process fails as one
 * from another process does.
 */
#ifndef WIN16_MACHINE_MACHINE_LOCK_H
#define WIN16_MACHINE_MACHINE_LOCK_H

#include <string>

namespace win16 {

// The lock file's name in the machine folder.
constexpr const char* kMachineLockName = "MACHINE.LCK";

// Takes the lock of the machine in `dir` without waiting. False, with the
// reason in *error ("the machine ... is in use by another process"), when
// another process or an earlier take in this one holds it, or the lock file
// cannot be made.
bool MachineLockTake(const std::string& dir, std::string* error);
// Lets the lock of `dir` go (nothing when this process does not hold it).
void MachineLockLet(const std::string& dir);
// True when this process holds the lock of `dir`.
bool MachineLockHeld(const std::string& dir);

}  // namespace win16

#endif  // WIN16_MACHINE_MACHINE_LOCK_H
