// screenshot_device.cpp - a PNG of every dialog and message box as it comes up.
#include "launcher/screenshot_device.h"

#include <cstdio>

#include <win16/screen.h>

#include "launcher/result_pictures.h"

namespace launcher {

ScreenshotDevice::ScreenshotDevice(win16::InputDevice* inner, std::string folder)
    : inner_(inner), folder_(std::move(folder)) {}

win16::InputStep ScreenshotDevice::Step(bool stuck) {
  HWND fg = win16::input::Foreground();
  // insert(...).second is true only the first time a handle is the foreground window, so each
  // window is pictured once, at the first idle turn it leads.
  if (!folder_.empty() && fg && seen_.insert(fg).second) {
    std::string name = win16::input::DialogTemplate(fg);
    std::string caption, text;
    UINT type = 0;
    if (win16::input::IsMessageBox(fg, &caption, &text, &type)) name = "messagebox";
    if (name.empty()) name = "window";
    char number[16];
    // Numbered by the pictures saved so far: with three already saved, this one begins 04-.
    std::snprintf(number, sizeof number, "%02zu-", saved_.size() + 1);
    std::string path = folder_ + "/" + number + name + ".png";
    if (ScreenSavePng(path.c_str())) saved_.push_back(path);
    if (name == "FILECOPY") WatchCopyGauge(fg, folder_, &saved_);
  }
  // The inner device acts only after the picture is taken, so the picture shows the dialog as it
  // opened.
  return inner_->Step(stuck);
}

}  // namespace launcher
