/*
 * win16/live.h - the live window: a person at the host display sees the
 * desktop's screen and answers its dialogs with a real mouse and keyboard.
 * For host programs (the launcher); STAGER and KESDBMS never include it.
 * It lives in libwin16live.so (the CMake target win16live), which only the
 * programs that show a window link: SDL2 and X11 come with it, not with
 * libwin16.so.
 *
 *     std::string why;
 *     if (!win16::LiveAvailable(&why)) { ... say so, suggest --unattended }
 *     win16::LiveOptions opt;
 *     opt.disks = {"/dist/disk1", "/dist/disk2"};
 *     std::unique_ptr<win16::LiveDevice> live = win16::LiveDeviceCreate(opt, &why);
 *     win16::SetInputDevice(live.get());
 *     ... run the program ...
 *     win16::SetInputDevice(nullptr);
 *     live.reset();                        // closes the host window
 *
 * The host window shows the desktop's screen at an integer zoom, redrawn
 * whenever it changes, titled after the active top-level window's caption.
 * Below the screen, when there are disks to offer, a strip lists them
 * ("A:  disk1  disk2 ..."): a click on one puts it into the disk drive, as
 * does Ctrl+Shift+1..9 for the first nine. The host mouse and keyboard
 * become the desktop's (see live/live_translate.h for the messages).
 * Closing the host window acts as the foreground dialog's Cancel button
 * (Esc for a dialog without one, SC_CLOSE for a plain window); it never
 * ends the run by itself.
 *
 * While the device is the desktop's input device, the desktop clock runs
 * in real time (timers are felt); the device's destruction sets it back to
 * virtual time, keeping its reading.
 *
 * Test hook: when the environment variable WIN16_LIVE_EVENTS names a file,
 * the device reads host events from it and pushes them into the host event
 * queue as if a person made them (see live/live_script.h), one line per
 * idle turn. The Xvfb smoke test drives a run this way.
 */
#ifndef WIN16_LIVE_H
#define WIN16_LIVE_H

#include <memory>
#include <string>
#include <vector>

#include "win16/input.h"

WIN16_API_BEGIN

namespace win16 {

struct LiveOptions {
  /* Host pixels per desktop pixel, 1..4; 0: 2 when the host display holds
     the doubled window, else 1. */
  int zoom = 0;
  /* Host folders of the disks a person can put into `diskDrive`, in the
     order the strip shows them. */
  std::vector<std::string> disks;
  char diskDrive = 'A';
  /* Host window title while no window of the desktop has a caption. */
  std::string title = "Windows";
};

class LiveDevice : public InputDevice {
 public:
  /* Host pixels per desktop pixel. */
  virtual int zoom() const = 0;
  /* The host window's title now. */
  virtual std::string title() const = 0;
  /* Writes what the host window shows now (screen and strip, host pixels)
     to a PNG file. 1/0. */
  virtual bool SaveHostPng(const std::string& hostPath) = 0;
  /* Puts disk `index` of the options into the disk drive, as a click on
     the strip does. false for an index out of range. */
  virtual bool InsertDisk(size_t index) = 0;
};

/* Whether a host display can be opened; *why (when given) says why not. */
bool LiveAvailable(std::string* why = nullptr);

/* Opens the host window. nullptr (and *why) when there is no display or
   SDL cannot make the window. */
std::unique_ptr<LiveDevice> LiveDeviceCreate(const LiveOptions& options,
                                             std::string* why = nullptr);

}  // namespace win16

WIN16_API_END

#endif /* WIN16_LIVE_H */
