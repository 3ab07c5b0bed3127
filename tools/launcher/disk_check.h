// disk_check.h - what the launcher makes sure of before Setup starts.
//
// Setup reads SETUP.INF by its bare name from the drive it is started on,
// so disk 1 must hold one (in any case: DOS names ignore case). Setup run
// without it shows an empty caption and fails at the destination, which
// says nothing of the missing script; the launcher says it instead.
#ifndef LAUNCHER_DISK_CHECK_H_
#define LAUNCHER_DISK_CHECK_H_

#include <string>
#include <vector>

namespace launcher {

// The host path of the file in `dir` whose name is `name` without regard
// to case ("" when there is none).
std::string FindFileNoCase(const std::string& dir, const std::string& name);

// "" when the folder of disk 1 holds SETUP.INF; else what is wrong, naming
// `shown` (the disk as the user gave it).
std::string CheckFirstDisk(const std::string& host_dir, const std::string& shown);

// The disks as folders: a folder stays as it is; a floppy image is read
// into <machine>/DISK-IMAGES/n (n = its place in the list), a write-
// protected disk: the files read-only, the image itself never opened for
// writing. False with *error naming the image when one cannot be read.
bool DiskFolders(const std::vector<std::string>& disks, const std::string& machine,
                 std::vector<std::string>* folders, std::string* error);

}  // namespace launcher

#endif  // LAUNCHER_DISK_CHECK_H_
