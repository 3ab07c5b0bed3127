// disk_check.cpp - disk 1 must hold SETUP.INF.
#include "launcher/disk_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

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
  if (!fs::is_directory(host_dir, ec)) return "disk 1 (" + shown + ") is not a folder or a disk image";
  std::string inf = FindFileNoCase(host_dir, "SETUP.INF");
  if (inf.empty())
    return "disk 1 (" + shown +
           ") holds no SETUP.INF, the script Setup reads first: give the disk that holds it first";
  if (!fs::is_regular_file(inf, ec)) return "disk 1 (" + shown + "): " + inf + " is not a file";
  return "";
}

}  // namespace launcher
