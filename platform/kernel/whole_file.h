/*
 * kernel/whole_file.h - whole files written through a DOS name, all or
 * nothing, for the platform's own programs (Program Manager's group files).
 * Profiles are written the same way (kernel/profile.cpp).
 */
#ifndef WIN16_KERNEL_WHOLE_FILE_H
#define WIN16_KERNEL_WHOLE_FILE_H

#include <string>

namespace win16 {

// Makes `data` the whole content of the DOS file `dos_name` (a name with a
// drive or directory; created when missing). The text goes to a temporary
// file beside the target, which then replaces it: on any failure (no room
// on the drive, a host open, write or rename that fails) the result is
// false and the old file is there as it was, with no temporary left.
bool WriteDosFileWhole(const char* dos_name, const std::string& data);

}  // namespace win16

#endif  // WIN16_KERNEL_WHOLE_FILE_H
