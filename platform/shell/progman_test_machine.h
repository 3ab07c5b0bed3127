// testsupport's fresh machine and desktop for the Program Manager tests, with a task
// current, and helpers to read the machine's files from the host side.
#ifndef WIN16_SHELL_PROGMAN_TEST_MACHINE_H
#define WIN16_SHELL_PROGMAN_TEST_MACHINE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <win16/desktop.h>

#include "testsupport/desktop.h"

namespace win16::shell {

class ProgmanMachineTest : public testsupport::DesktopTest {
 protected:
  ProgmanMachineTest() {
    options_.folder_prefix = "progman_test";
    options_.module_path = "C:\\TESTAPP.EXE";
  }

  // Host path of a file in C:\WINDOWS, found without regard to case.
  std::filesystem::path WindowsFile(const std::string& name) const {
    std::filesystem::path windows = std::filesystem::path(dir_) / "C" / "WINDOWS";
    for (const auto& entry : std::filesystem::directory_iterator(windows)) {
      std::string file = entry.path().filename().string();
      if (file.size() == name.size() &&
          std::equal(file.begin(), file.end(), name.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) ==
                   std::toupper(static_cast<unsigned char>(b));
          })) {
        return entry.path();
      }
    }
    return windows / name;
  }

  bool WindowsFileExists(const std::string& name) const {
    return std::filesystem::exists(WindowsFile(name));
  }

  std::string ReadWindowsFile(const std::string& name) const {
    std::ifstream in(WindowsFile(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

}  // namespace win16::shell

#endif  // WIN16_SHELL_PROGMAN_TEST_MACHINE_H
