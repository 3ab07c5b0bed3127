// Focus, activation, capture and the key state the keyboard reports.
#include <cstring>

#include "user/user_internal.h"

namespace user {
namespace {

HWND g_focus = 0;
HWND g_active = 0;
HWND g_capture = 0;
// Bit 0x80 marks a key as down; FocusReset clears all of them.
BYTE g_keys[256];  /* 0x80: down */

}  // namespace

// Drops the focus when it is on hwnd or any descendant, so GetFocus cannot return a window that is
// going away.
void FocusWindowDestroyed(HWND hwnd) {
  if (g_focus == hwnd || IsChild(hwnd, g_focus)) g_focus = 0;
  if (g_capture == hwnd) g_capture = 0;
  if (g_active == hwnd) g_active = 0;
}

void FocusWindowDisabled(HWND hwnd) {
  // SetFocus(0) sends WM_KILLFOCUS to the control losing the focus.
  if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) SetFocus(0);
}

void FocusReset() {
  g_focus = g_active = g_capture = 0;
  memset(g_keys, 0, sizeof g_keys);
}

void KeyStateSet(int vk, bool down) {
  if (vk >= 0 && vk < 256) g_keys[vk] = down ? 0x80 : 0;
}

}  // namespace user

using namespace user;

// Activates the top-level window first. Its WM_ACTIVATE handler may itself set the focus, so
// g_focus is checked again and old re-read afterwards.
HWND SetFocus(HWND hwnd) {
  HWND old = g_focus;
  if (hwnd == old) return old;
  if (hwnd && !IsWindow(hwnd)) return 0;
  if (hwnd) {
    HWND top = WndTopLevel(hwnd);
    if (top != g_active) SetActiveWindow(top);
    if (g_focus == hwnd) return old;
    old = g_focus;
  }
  g_focus = hwnd;
  // WM_KILLFOCUS goes first. WM_SETFOCUS is sent only if that handler left the focus on hwnd.
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd && g_focus == hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus(void) { return IsWindow(g_focus) ? g_focus : 0; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = g_active;
  if (hwnd) hwnd = WndTopLevel(hwnd);
  if (hwnd == old) return old;
  g_active = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd, 0));
  // The owner records the newly active popup as its last_active_popup.
  if (hwnd && g_active == hwnd) {
    Wnd* w = WndGet(hwnd);
    if (w && w->owner) {
      Wnd* o = WndGet(w->owner);
      if (o) o->last_active_popup = hwnd;
    }
    SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, IsIconic(hwnd)));
  }
  return old;
}

HWND GetActiveWindow(void) { return IsWindow(g_active) ? g_active : 0; }

HWND SetCapture(HWND hwnd) {
  HWND old = g_capture;
  g_capture = hwnd;
  return old;
}

void ReleaseCapture(void) { g_capture = 0; }

HWND GetCapture(void) { return IsWindow(g_capture) ? g_capture : 0; }

int GetKeyState(int vkey) {
  if (vkey < 0 || vkey > 255) return 0;
  // The down state comes back as a negative short, which callers test with < 0.
  return (g_keys[vkey] & 0x80) ? (int)(short)0x8000 : 0;
}

int GetAsyncKeyState(int vkey) { return GetKeyState(vkey); }
