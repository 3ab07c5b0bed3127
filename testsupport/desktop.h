// desktop.h - a fresh machine with a desktop open on it, for tests.
//
// TestDesktop makes a machine in a TempDir, writes the options chosen into
// its MACHINE.INI, opens the desktop and (unless told not to) makes one
// task and makes it current. Everything goes when it does: the desktop is
// closed, fault points disarmed, the input device dropped and the folder
// removed.
//
// DesktopTest is the gtest fixture over it; a test suite chooses its
// options in its constructor (options_) and may edit the machine before
// the desktop opens (BeforeOpen). Test code only.
#ifndef TESTSUPPORT_DESKTOP_H_
#define TESTSUPPORT_DESKTOP_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "windows.h"

namespace testsupport {

struct DesktopOptions {
  const char* folder_prefix = "win16test";             // of the temporary folder
  const char* module = "TESTAPP";                       // the task's module name
  const char* module_path = "C:\\TESTAPP\\TESTAPP.EXE"; // and its DOS path
  bool make_task = true;         // false: no task, none current
  bool open_desktop = true;      // false: the machine only (MachineCreate)
  std::string screen;            // "800x600"; "" keeps the machine's default
  bool real_mode = false;        // Mode=real
  // Further MACHINE.INI keys: {section, key, value}.
  struct Option {
    std::string section, key, value;
  };
  std::vector<Option> machine;
};

class TestDesktop {
 public:
  TestDesktop() = default;
  ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  // Makes the machine and, as the options say, opens the desktop and makes
  // the task; `before_open` runs once the machine exists. "" or what failed.
  std::string Open(const DesktopOptions& options,
                   const std::function<void()>& before_open = nullptr);
  // Closes the desktop (the machine stays until the TestDesktop goes).
  void Close();
  // Closes the desktop and opens it again on the same machine, with a new
  // task as the options say: a restart of Windows. "" or what failed.
  std::string Reopen();

  const std::string& dir() const { return dir_->path(); }
  HINSTANCE task() const { return task_; }
  // Host path of a file on drive C: ("WINDOWS/WIN.INI").
  std::string C(const std::string& rel) const { return dir() + "/C/" + rel; }

 private:
  std::string OpenDesktopAndTask();

  DesktopOptions options_;
  std::unique_ptr<TempDir> dir_;
  HINSTANCE task_ = 0;
};

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs once the machine exists, before DesktopOpen: a suite may edit
  // MACHINE.INI (MachineSetOption(dir_.c_str(), ...)) or lay out files.
  virtual void BeforeOpen() {}

  // Closes the desktop and opens it again on the same machine; task_ is
  // the new task.
  void Reopen();

  // Host path of a file on drive C: ("WINDOWS/WIN.INI").
  std::string C(const std::string& rel) const { return dir_ + "/C/" + rel; }

  DesktopOptions options_;  // set in the suite's constructor
  TestDesktop desktop_;
  std::string dir_;         // the machine's host folder
  HINSTANCE task_ = 0;      // the current task, made by SetUp
};

}  // namespace testsupport

#endif  // TESTSUPPORT_DESKTOP_H_
