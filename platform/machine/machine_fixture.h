/*
 * machine/machine_fixture.h - for the platform's tests: a fresh machine in a
 * temporary host folder, a desktop open on it and a current task.
 */
#ifndef WIN16_MACHINE_MACHINE_FIXTURE_H
#define WIN16_MACHINE_MACHINE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "win16/desktop.h"
#include "win16/kernel.h"
#include "win16/machine.h"
#include "win16/testctl.h"
#include "win16/transcript.h"

namespace win16::testing {

// A host file's bytes ("" when missing).
inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/win16-machine-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_TRUE(MachineCreate(dir_.c_str()));
    BeforeOpen();
    ASSERT_TRUE(DesktopOpen(dir_.c_str()));
    task_ = TaskCreate("TESTAPP", "C:\\TESTAPP\\TESTAPP.EXE");
    ASSERT_NE(task_, 0);
    TaskSetCurrent(task_);
  }

  void TearDown() override {
    DesktopClose();
    TestFaultDisarmAll();
    // Read-only files and folders must not keep the folder from going.
    std::error_code ec;
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
      ::chmod(entry.path().c_str(), 0755);
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs before DesktopOpen: a test may edit MACHINE.INI here.
  virtual void BeforeOpen() {}

  // Host path of a file on drive C: ("WINDOWS/WIN.INI").
  std::string C(const std::string& rel) const { return dir_ + "/C/" + rel; }

  std::string dir_;
  HINSTANCE task_ = 0;
};

}  // namespace win16::testing

#endif  // WIN16_MACHINE_MACHINE_FIXTURE_H
