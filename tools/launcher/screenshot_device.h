// screenshot_device.h - an input device in front of another: each time a
// new dialog or message box is the foreground window at an idle turn, the
// screen is saved as a PNG in a folder (NN-TEMPLATE.png, NN-messagebox.png),
// then the inner device acts. The copy dialog is also saved once per disk
// with its gauge part-way (result_pictures.h).
#ifndef LAUNCHER_SCREENSHOT_DEVICE_H_
#define LAUNCHER_SCREENSHOT_DEVICE_H_

#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/input.h>

namespace launcher {

class ScreenshotDevice : public win16::InputDevice {
 public:
  // inner is not owned; folder "" saves nothing.
  ScreenshotDevice(win16::InputDevice* inner, std::string folder);
  win16::InputStep Step(bool stuck) override;
  const std::vector<std::string>& saved() const { return saved_; }
  // The inner device's error when it failed.
  const std::string& inner_error() const { return inner_->error(); }

 private:
  win16::InputDevice* inner_;
  std::string folder_;
  std::set<HWND> seen_;
  std::vector<std::string> saved_;
};

}  // namespace launcher

#endif  // LAUNCHER_SCREENSHOT_DEVICE_H_
