// machine_lock.h - one launcher per machine: an exclusive lock on a file in
// the machine folder, held for the length of a run and released by the
// system when the process ends, however it ends.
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
  // when another process holds it or the lock file cannot be made (error()).
  bool Acquire(const std::string& machine_dir);
  void Release();
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace launcher

#endif  // LAUNCHER_MACHINE_LOCK_H_
