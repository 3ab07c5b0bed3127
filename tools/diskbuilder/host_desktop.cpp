// host_desktop.cpp - the disk builder's temporary desktop.
#include "diskbuilder/host_desktop.h"

#include <stdlib.h>

#include <filesystem>

#include <win16/desktop.h>

#include "install/lzw_expand.h"
#include "ui/setup_main.h"

namespace diskbuilder {

HostDesktop::HostDesktop() {
  char tmpl[] = "/tmp/diskbuilder.XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "cannot make a temporary folder";
    return;
  }
  machine_dir_ = tmpl;
  if (!MachineCreate(machine_dir_.c_str()) || !DesktopOpen(machine_dir_.c_str())) {
    error_ = "cannot open a desktop in " + machine_dir_ + ": " + DesktopOpenError();
    return;
  }
  task_ = TaskCreate("DISKBLD", "C:\\DISKBLD.EXE");
  if (!task_) {
    error_ = "cannot create a task";
    return;
  }
  TaskSetCurrent(task_);
  // The expander's three tables, reserved and locked by the installer's own
  // start-up routine, so that a check expands exactly as Setup does.
  if (!AllocateTables()) {
    FreeTables();
    error_ = "cannot reserve the expander's tables";
    return;
  }
  ok_ = true;
}

HostDesktop::~HostDesktop() {
  if (DesktopIsOpen()) FreeTables();
  if (task_) TaskDestroy(task_);
  if (DesktopIsOpen()) DesktopClose();
  if (!machine_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(machine_dir_, ec);
  }
}

}  // namespace diskbuilder
