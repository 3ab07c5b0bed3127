// The system control classes and what they share.
#include "user/controls_internal.h"

#include "gdi/look.h"
#include "win16/gdi.h"

namespace user {

// Runs on each desktop open, registering every system control class with its procedure and then
// the dialog class.
void ControlsRegister() {
  ClassRegisterSystem("static", StaticProc, 0, 0);
  ClassRegisterSystem("button", ButtonProc, 0, CS_HREDRAW | CS_VREDRAW);
  ClassRegisterSystem("edit", EditProc, 0, 0);
  ClassRegisterSystem("listbox", ListBoxProc, 0, CS_DBLCLKS);
  DialogRegisterClass();
}

// The notification is sent, so the call returns only after the parent has handled it. lParam packs
// the control handle in the low word and the code in the high word; a window with no parent sends
// nothing.
void NotifyParent(HWND hwnd, WORD code) {
  Wnd* w = WndGet(hwnd);
  if (!w || !w->parent) return;
  SendMessage(w->parent, WM_COMMAND, w->id, MAKELPARAM(hwnd, code));
}

// Only invalidates the client area with erase. The drawing happens on the next WM_PAINT.
void Repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

/* ---- static -------------------------------------------------------------- */

namespace {

void Static_OnPaint(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The low style byte is passed as the SS_ style, just as the button passes SS_LEFT for its check
  // boxes.
  LookPaintStatic(hdc, &rc, w->text.c_str(), w->style & 0xFF, IsWindowEnabled(hwnd));
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Static_OnPaint(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1; /* the look paints the whole control */
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
