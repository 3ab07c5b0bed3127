// disk_check.cpp - disk 1 must hold SETUP.INF.
#include "launcher/disk_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "diskbuilder/floppy_image.h"

namespace fs = std::filesystem;

namespace launcher {

// Names of equal length are compared character by character after tolower. The unsigned char casts
// keep bytes above 127 valid input for tolower. The first match in directory order wins. A missing
// or unreadable dir sets ec, the loop runs zero times, and "" is returned.
std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string found = entry.path().filename().string();
    if (found.size() == name.size() &&
        std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return entry.path().string();
  }
  return "";
}

std::string CheckFirstDisk(const std::string& host_dir, const std::string& shown) {
  std::error_code ec;
  // The checks run in order: a folder, then a name matching SETUP.INF, then a regular file. A
  // folder named setup.inf is therefore refused.
  if (!fs::is_directory(host_dir, ec)) return "disk 1 (" + shown + ") is not a folder or a disk image";
  std::string inf = FindFileNoCase(host_dir, "SETUP.INF");
  if (inf.empty())
    return "disk 1 (" + shown +
           ") holds no SETUP.INF, the script Setup reads first: give the disk that holds it first";
  if (!fs::is_regular_file(inf, ec)) return "disk 1 (" + shown + "): " + inf + " is not a file";
  return "";
}

bool DiskFolders(const std::vector<std::string>& disks, const std::string& machine,
                 std::vector<std::string>* folders, std::string* error) {
  folders->clear();
  // Images are numbered by their place among all the disks, folders included: with {folder, image}
  // the image goes to DISK-IMAGES/2. The first image that fails stops the loop, leaving only the
  // earlier disks in folders.
  for (size_t i = 0; i < disks.size(); i++) {
    if (!diskbuilder::IsImageFile(disks[i])) {
      folders->push_back(disks[i]);
      continue;
    }
    std::string dir = (fs::path(machine) / "DISK-IMAGES" / std::to_string(i + 1)).string();
    std::string why = diskbuilder::ExtractImage(disks[i], dir);
    if (!why.empty()) {
      *error = "disk " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    folders->push_back(dir);
  }
  return true;
}

}  // namespace launcher
