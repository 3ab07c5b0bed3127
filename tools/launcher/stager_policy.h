// stager_policy.h - the unattended answers to STAGER's dialogs.
//
// Every dialog is answered from the launcher's options, the way a person
// would: the destination typed into INSTALLDIR, the components chosen in
// SELECTFILES, the disk a prompt names put into the drive. A question the
// options cannot answer (no such disk, nothing selectable, the same disk
// asked for again right after it was inserted, a destination refused) is
// answered with Cancel and then Yes to "Do you Really Want to exit Setup?",
// so the run ends with the incomplete-installation message; reason() then
// says why. The policy never hangs.
#ifndef LAUNCHER_STAGER_POLICY_H_
#define LAUNCHER_STAGER_POLICY_H_

#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/input.h>

#include "launcher/options.h"

namespace launcher {

struct DiskInfo {
  std::string host_dir;  // the disk's folder
  std::string label;     // its [disks] label in SETUP.INF ("" when unknown)
};

class StagerPolicy : public win16::UnattendedDevice {
 public:
  // disks[0] is the disk in drive A: when the run starts.
  StagerPolicy(const LauncherOptions& options, std::vector<DiskInfo> disks);

  bool OnDialog(const std::string& templateName, HWND hdlg) override;
  int OnMessageBox(const std::string& caption, const std::string& text, UINT type) override;

  // Why the policy gave up ("" when it did not).
  const std::string& reason() const { return reason_; }

 private:
  bool InstallDir(HWND hdlg, int* stage);
  bool SelectFiles(HWND hdlg, int* stage);
  bool InsertDisk(HWND hdlg, int* stage);
  // Records why, then presses Cancel in the dialog.
  bool GiveUp(HWND hdlg, const std::string& why);

  LauncherOptions options_;
  std::vector<DiskInfo> disks_;
  int current_disk_ = 0;         // index of the disk in the drive
  int last_prompt_disk_ = -1;    // disk inserted at the last prompt
  bool giving_up_ = false;
  std::string reason_;
  std::map<HWND, int> stages_;   // how far each dialog window has got
  std::vector<int> pending_lines_;  // SELECTFILES: lines still to click
};

// The [disks] labels of a SETUP.INF (host file), in row order; empty when it
// cannot be read.
std::vector<std::string> ReadDiskLabels(const std::string& setup_inf_host_path);

}  // namespace launcher

#endif  // LAUNCHER_STAGER_POLICY_H_
