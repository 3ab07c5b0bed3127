/*
 * live/live_translate.h - host mouse and keyboard events become the
 * desktop's mouse and keyboard input. Private to platform/live.
 *
 * The desktop's screen fills the top of the host window, each desktop pixel
 * `zoom` host pixels wide and high. A Translator keeps what the desktop's
 * mouse and keyboard know (buttons and modifiers held, the last button
 * press for double clicks, where the cursor is) and posts, for each host
 * event, the messages a mouse or keyboard of the original platform would
 * have made, through the same input path the scripted device uses
 * (user::PostInput), so a disabled window takes none of it:
 *
 *   button press    WM_LBUTTONDOWN (WM_LBUTTONDBLCLK for the second press
 *                   on the same window within kDoubleClickMs and
 *                   kDoubleClickPx, when its class has CS_DBLCLKS) at the
 *                   window under the cursor, or the capture window;
 *                   WM_RBUTTONDOWN likewise. An enabled top-level window
 *                   that is not active comes to the top and is activated
 *                   first, as a click does.
 *   button release  WM_LBUTTONUP / WM_RBUTTONUP
 *   motion          WM_MOUSEMOVE, when the desktop pixel changes
 *   key press       WM_KEYDOWN (WM_SYSKEYDOWN while Alt is held) to the
 *                   focus, else the active window; the character the key
 *                   makes on a US keyboard goes in the scan-code byte of
 *                   lParam, where TranslateMessage finds it (WM_CHAR,
 *                   WM_SYSCHAR); Shift, Ctrl, Alt go first as their own
 *                   keys when the host says they are held and the desktop
 *                   does not know it yet
 *   key release     WM_KEYUP (WM_SYSKEYUP while Alt is held; Alt itself
 *                   comes up as WM_KEYUP)
 *
 * Mouse messages carry MK_ flags of what is held after the event and client
 * coordinates of the receiving window; presses outside a window's client
 * area (caption, frame) only activate it. Window, strip and quit events
 * are not the translator's: the live device handles them.
 */
#ifndef WIN16_LIVE_TRANSLATE_H
#define WIN16_LIVE_TRANSLATE_H

#include <SDL2/SDL_events.h>

#include "win16/types.h"

namespace win16::live {

/* Two presses make a double click within this time and distance. */
constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickPx = 4;

class Translator {
 public:
  /* zoom: host pixels per desktop pixel, at least 1. */
  explicit Translator(int zoom) : zoom_(zoom < 1 ? 1 : zoom) {}

  /* Posts what the event means to the desktop; true when some message was
     posted (false for an event it does not handle, or input a disabled
     window dropped). */
  bool Feed(const SDL_Event& e);

  /* The desktop point under host window point (x, y). */
  POINT ToDesktop(int x, int y) const { return POINT{x / zoom_, y / zoom_}; }
  int zoom() const { return zoom_; }

 private:
  bool Button(const SDL_MouseButtonEvent& b, bool down);
  bool Motion(const SDL_MouseMotionEvent& m);
  bool Key(const SDL_KeyboardEvent& k, bool down);
  /* Posts the modifier keys the host holds and the desktop does not know
     of (and releases those it no longer holds). */
  bool SyncModifiers(Uint16 mod, HWND to);
  bool PostKey(HWND to, int vk, char ch, bool down, bool repeat);
  /* Where a mouse event at desktop point pt goes, with client coords. */
  HWND MouseTarget(POINT pt, POINT* client, bool* in_client) const;
  WPARAM MouseKeys() const;

  int zoom_;
  bool left_ = false, right_ = false;   /* buttons held */
  bool shift_ = false, ctrl_ = false, alt_ = false;  /* as the desktop knows */
  POINT cursor_ = {-1, -1};             /* desktop point of the last event */
  /* Last press, for double clicks. */
  HWND last_hwnd_ = 0;
  int last_button_ = 0;
  DWORD last_time_ = 0;
  POINT last_pt_ = {0, 0};
  bool last_was_double_ = false;
};

}  // namespace win16::live

#endif  // WIN16_LIVE_TRANSLATE_H
