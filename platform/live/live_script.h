/*
 * live/live_script.h - host events from a file, for the smoke test: each
 * line pushes what a person's mouse and keyboard would into the host event
 * queue (SDL_PushEvent), so the events go the whole way a person's do.
 * Private to platform/live; switched on by WIN16_LIVE_EVENTS.
 *
 * One action a line; blank lines and '#' lines are skipped:
 *
 *   wait-for NAME        until the foreground window has caption or dialog
 *                        template NAME
 *   click CONTROL        host mouse to the middle of a control of the
 *                        foreground window (text without '&' or "#id"),
 *                        button down and up
 *   double-click CONTROL the same, twice
 *   click-line LIST N    host mouse to line N (0-based) of a list box of
 *                        the foreground window (scrolled into view first)
 *   click-at X Y         host window pixels
 *   type TEXT            key down and up per character (Shift around
 *                        capitals and shifted characters, US layout)
 *   key NAME             "Tab", "Shift+Tab", "Enter", "Esc", "Alt+O",
 *                        "Down", "Home", "Backspace", "Delete" ...
 *   insert-disk N        clicks disk N (1-based) on the strip; 0 Eject
 *   close                the host window's close button
 *   screenshot FILE      the desktop's own PNG (ScreenSavePng)
 *   host-png FILE        what the host window shows, read back
 *   signal FILE          writes the host window's X11 id (0 when not X11)
 *                        to FILE
 *   wait-file FILE       until FILE exists
 *   sleep MS             lets MS milliseconds of host time pass
 *
 * A line that waits longer than kWaitMs fails the script, naming the line.
 */
#ifndef WIN16_LIVE_SCRIPT_H
#define WIN16_LIVE_SCRIPT_H

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::live {

/* What the script needs of the live device. */
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual int zoom() const = 0;
  virtual Uint32 window_id() const = 0;
  /* The host window's id on the X server, 0 when not X11. */
  virtual unsigned long native_window() const = 0;
  /* Host pixel at the middle of strip button index (DiskStrip indices). */
  virtual bool StripButton(int index, int* x, int* y) = 0;
  virtual bool SaveHostPng(const std::string& path) = 0;
};

class EventScript {
 public:
  static constexpr Uint32 kWaitMs = 60000;

  enum class Turn {
    kPushed,    /* events are in the host queue */
    kWaiting,   /* the current line waits */
    kDone,      /* no lines left */
    kFailed     /* error() says why */
  };

  bool Load(const std::string& text);
  bool LoadFile(const std::string& path);
  /* Runs lines until one pushes events or waits. */
  Turn Step(ScriptHost* host);
  const std::string& error() const { return error_; }

 private:
  struct Line {
    int number;
    std::string verb, arg;
  };
  enum class Result { kNext, kPushed, kWaiting, kFailed };
  Result Run(const Line& l, ScriptHost* host);
  Result Fail(const Line& l, const std::string& why);

  std::vector<Line> lines_;
  size_t next_ = 0;
  Uint32 wait_start_ = 0;    /* SDL ticks when the current line began waiting */
  bool waiting_ = false;
  std::string error_;
};

/* Pushes a key press and release with the given modifiers held (their own
   key events around it). For the script and the tests. */
void PushKey(Uint32 window, SDL_Keycode key, bool shift, bool ctrl, bool alt);
/* Pushes motion to, press and release at host pixel (x, y). */
void PushClick(Uint32 window, int x, int y, int clicks);

}  // namespace win16::live

#endif  // WIN16_LIVE_SCRIPT_H
