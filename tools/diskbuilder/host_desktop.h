// host_desktop.h - a throw-away machine and desktop for the disk builder, so
// that it can run the installer's own reader and expander.
//
// The machine lives in a fresh temporary host folder, removed again by the
// destructor. It has drive C: only: the builder stages what the installer's
// code must read (SETUP.INF, a packed file) on C: and reads the host files
// itself. The expander's tables are reserved as Setup reserves them
// (AllocateTables), so the expander takes the same path as during an
// installation.
#ifndef DISKBUILDER_HOST_DESKTOP_H_
#define DISKBUILDER_HOST_DESKTOP_H_

#include <string>

#include <windows.h>

namespace diskbuilder {

class HostDesktop {
 public:
  HostDesktop();
  ~HostDesktop();
  HostDesktop(const HostDesktop&) = delete;
  HostDesktop& operator=(const HostDesktop&) = delete;

  // False when the machine or desktop could not be made (error() says why).
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
  std::string machine_dir_;
  HINSTANCE task_ = 0;
};

}  // namespace diskbuilder

#endif  // DISKBUILDER_HOST_DESKTOP_H_
