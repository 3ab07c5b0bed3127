// machine_lock.h - the launcher's hold on its machine for the length of a
// run: the platform's machine lock (win16/desktop.h, MachineLockAcquire),
// taken before the machine is prepared and kept through the desktop's
// life, released by the system when the process ends, however it ends.
#ifndef LAUNCHER_MACHINE_LOCK_H_
#define LAUNCHER_MACHINE_LOCK_H_

#include <string>

namespace launcher {

class MachineLock {
 public:
  MachineLock() = default;
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Takes the lock of the machine in machine_dir without waiting. False
  // when another process (or desktop) holds it or the lock file cannot be
  // made (error()).
  bool Acquire(const std::string& machine_dir);
  void Release();
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  std::string error_;
};

}  // namespace launcher

#endif  // LAUNCHER_MACHINE_LOCK_H_
