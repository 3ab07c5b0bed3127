// host_desktop.cpp - the disk builder's temporary desktop.
#include "diskbuilder/host_desktop.h"

#include <stdlib.h>

#include <filesystem>

#include <win16/desktop.h>

#include "install/lzw_expand.h"

namespace diskbuilder {

HostDesktop::HostDesktop() {
  char tmpl[] = "/tmp/diskbuilder.XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "cannot make a temporary folder";
    return;
  }
  machine_dir_ = tmpl;
  if (!MachineCreate(machine_dir_.c_str()) || !DesktopOpen(machine_dir_.c_str())) {
    error_ = "cannot open a desktop in " + machine_dir_;
    return;
  }
  task_ = TaskCreate("DISKBLD", "C:\\DISKBLD.EXE");
  if (!task_) {
    error_ = "cannot create a task";
    return;
  }
  TaskSetCurrent(task_);
  prefix_ = new WORD[LZW_TABLE_ENTRIES];
  suffix_ = new BYTE[LZW_TABLE_ENTRIES];
  prefixTable = prefix_;
  suffixTable = suffix_;
  ok_ = true;
}

HostDesktop::~HostDesktop() {
  prefixTable = nullptr;
  suffixTable = nullptr;
  delete[] prefix_;
  delete[] suffix_;
  if (task_) TaskDestroy(task_);
  if (DesktopIsOpen()) DesktopClose();
  if (!machine_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(machine_dir_, ec);
  }
}

}  // namespace diskbuilder
