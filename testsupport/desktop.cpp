/*
 * Builds a throwaway machine for a test and opens its desktop. Open makes a temporary folder,
 * creates the machine there, writes the MACHINE.INI options, runs the caller's hook, and then
 * usually opens the desktop and makes a current task. Open and Reopen both reach the desktop
 * through OpenDesktopAndTask. DesktopTest wraps these calls in gtest's SetUp and TearDown and
 * copies the folder and task into its own fields.
 */
#include "testsupport/desktop.h"

#include "win16/desktop.h"
#include "win16/input.h"
#include "win16/machine.h"
#include "win16/testctl.h"

namespace testsupport {

TestDesktop::~TestDesktop() { Close(); }

std::string TestDesktop::Open(const DesktopOptions& options,
                              const std::function<void()>& before_open) {
  // Close runs first, so a second Open on the same object starts with no desktop open and no
  // faults armed from the earlier run.
  Close();
  // Kept because Reopen later reads the module names and make_task from options_.
  options_ = options;
  dir_ = std::make_unique<TempDir>(options.folder_prefix);
  if (!dir_->ok()) return "cannot make a temporary folder";
  if (!MachineCreate(dir().c_str())) return "MachineCreate failed in " + dir();
  auto set = [&](const char* section, const char* key, const std::string& value) {
    return MachineSetOption(dir().c_str(), section, key, value.c_str()) != 0;
  };
  if (!options.screen.empty() && !set("machine", "Screen", options.screen))
    return "cannot set the screen size " + options.screen;
  if (options.real_mode && !set("machine", "Mode", "real")) return "cannot set real mode";
  for (const DesktopOptions::Option& o : options.machine) {
    if (!set(o.section.c_str(), o.key.c_str(), o.value))
      return "cannot set [" + o.section + "] " + o.key;
  }
  // The hook runs after the machine and all its options exist but before DesktopOpen, and it runs
  // even when open_desktop is false.
  if (before_open) before_open();
  if (!options.open_desktop) return "";
  return OpenDesktopAndTask();
}

std::string TestDesktop::OpenDesktopAndTask() {
  // Cleared first, so a failed DesktopOpen or TaskCreate leaves task() at 0 rather than an old
  // handle.
  task_ = 0;
  if (!DesktopOpen(dir().c_str())) {
    const char* why = DesktopOpenError();
    // DesktopOpenError may give null; the reason is then left empty.
    return std::string("DesktopOpen failed: ") + (why ? why : "");
  }
  if (!options_.make_task) return "";
  task_ = TaskCreate(options_.module, options_.module_path);
  if (!task_) return std::string("TaskCreate failed for ") + options_.module;
  TaskSetCurrent(task_);
  return "";
}

void TestDesktop::Close() {
  // Faults are disarmed before the desktop closes, so closing meets no failure a test left armed.
  TestFaultDisarmAll();
  win16::SetInputDevice(nullptr);
  if (DesktopIsOpen()) DesktopClose();
  task_ = 0;
}

std::string TestDesktop::Reopen() {
  // Without a made folder there is no machine to open a desktop on.
  if (!dir_ || !dir_->ok()) return "no machine to reopen";
  Close();
  return OpenDesktopAndTask();
}

void DesktopTest::SetUp() {
  // The hook sets dir_ before BeforeOpen, so a suite can already use dir_ and C() there.
  std::string error = desktop_.Open(options_, [this] {
    dir_ = desktop_.dir();
    BeforeOpen();
  });
  // Set again here because the hook does not run when Open fails before reaching it.
  dir_ = desktop_.dir();
  task_ = desktop_.task();
  // Checked only after dir_ and task_ are copied, so they hold what Open left even when it failed.
  ASSERT_EQ(error, "");
}

void DesktopTest::TearDown() { desktop_.Close(); }

void DesktopTest::Reopen() {
  std::string error = desktop_.Reopen();
  task_ = desktop_.task();
  ASSERT_EQ(error, "");
}

}  // namespace testsupport
