// machine_lock.cpp - the platform's machine lock for the length of a run.
#include "launcher/machine_lock.h"

#include "win16/desktop.h"

namespace launcher {

MachineLock::~MachineLock() { Release(); }

bool MachineLock::Acquire(const std::string& machine_dir) {
  Release();
  if (!MachineLockAcquire(machine_dir.c_str())) {
    error_ = MachineLockError();
    return false;
  }
  dir_ = machine_dir;
  return true;
}

void MachineLock::Release() {
  if (!dir_.empty()) MachineLockRelease(dir_.c_str());
  dir_.clear();
}

}  // namespace launcher
