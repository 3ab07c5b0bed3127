// The "button" control: push and default push buttons, check boxes and
// radio buttons. A click (button down and up inside it, or the space bar)
// sends WM_COMMAND (id, BN_CLICKED) to the parent; a disabled button takes
// neither.
#include "gdi/look.h"
#include "user/controls_internal.h"
#include "win16/gdi.h"

namespace user {
namespace {

// Per-window button state, made by StateOf on the first message and kept in the window's internal
// slot. The click logic, painting and the BM_ messages all read it.
struct ButtonState : Internal {
  bool pushed = false;      /* shown pressed (mouse or space held) */
  bool focused = false;
  bool captured = false;    /* mouse went down on it */
  int check = 0;            /* 0, 1, 2 (indeterminate) */
};

// The low four style bits select the button kind. Higher bits are other style flags and do not
// affect the kind.
DWORD Kind(HWND hwnd) { return (DWORD)GetWindowLong(hwnd, GWL_STYLE) & 0x0F; }

bool IsPush(HWND hwnd) {
  DWORD k = Kind(hwnd);
  return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON;
}

// Only the auto kinds change their own check. A check box toggles between 0 and 1, a three-state
// box cycles 0, 1, 2 and back to 0 (from 2, (2+1)%3 = 0), and an auto radio button sets 1. The
// check changes before BN_CLICKED is sent, so a parent that asks BM_GETCHECK in its handler gets
// the new value.
void Button_Click(HWND hwnd, ButtonState* s) {
  switch (Kind(hwnd)) {
    case BS_AUTOCHECKBOX: s->check = !s->check; break;
    case BS_AUTO3STATE: s->check = (s->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: s->check = 1; break;
  }
  Repaint(hwnd);
  NotifyParent(hwnd, BN_CLICKED);
}

// A double click arrives here too, as a second press. Capture makes the release come back to this
// button even when it happens outside it.
void Button_OnLButtonDown(HWND hwnd, ButtonState* s) {
  if (!IsWindowEnabled(hwnd)) return;
  SetFocus(hwnd);
  SetCapture(hwnd);
  s->captured = s->pushed = true;
  Repaint(hwnd);
}

void Button_OnLButtonUp(HWND hwnd, ButtonState* s, int x, int y) {
  if (!s->captured) return;
  s->captured = false;
  ReleaseCapture();
  // The shown-pressed flag also decides the click, so WM_KILLFOCUS or BM_SETSTATE(0) between press
  // and release cancels it.
  bool was = s->pushed;
  s->pushed = false;
  Repaint(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Client coordinates, with right and bottom exclusive. With a client area 75 wide, a release at
  // x = 74 clicks and one at x = 75 does not.
  if (was && x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom &&
      IsWindowEnabled(hwnd))
    Button_Click(hwnd, s);
}

void Button_OnKeyDown(HWND hwnd, ButtonState* s, WPARAM vk) {
  if (vk != VK_SPACE || !IsWindowEnabled(hwnd)) return;
  s->pushed = true;
  Repaint(hwnd);
}

// The release clicks only while a press is still shown, so a space press cancelled by a focus loss
// does nothing.
void Button_OnKeyUp(HWND hwnd, ButtonState* s, WPARAM vk) {
  if (vk != VK_SPACE || !s->pushed) return;
  s->pushed = false;
  Button_Click(hwnd, s);
}

// Default and plain push buttons take Enter and mnemonics in the dialog manager. Radio buttons are
// stepped by the arrow keys, and group boxes act as labels.
LRESULT Button_OnGetDlgCode(HWND hwnd) {
  switch (Kind(hwnd)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
  }
  return DLGC_BUTTON;
}

void Button_OnSetStyle(HWND hwnd, WPARAM style, LPARAM redraw) {
  Wnd* w = WndGet(hwnd);
  // Only the low 16 bits are replaced. Window-style bits in the high word, such as WS_VISIBLE and
  // WS_TABSTOP, are kept.
  w->style = (w->style & ~0xFFFFul) | (style & 0xFFFF);
  if (redraw) Repaint(hwnd);
}

void Button_OnPaint(HWND hwnd, ButtonState* s) {
  Wnd* w = WndGet(hwnd);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (IsPush(hwnd)) {
    LookPaintButton(hdc, &rc, w->text.c_str(), Kind(hwnd) == BS_DEFPUSHBUTTON, s->pushed,
                    s->focused, IsWindowEnabled(hwnd));
  } else {
    /* Check boxes and radio buttons: the text with a mark before it. */
    std::string t = (s->check ? "[x] " : "[ ] ") + w->text;
    // The indeterminate value 2 also shows as "[x]".
    LookPaintStatic(hdc, &rc, t.c_str(), SS_LEFT, IsWindowEnabled(hwnd));
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonState* s = StateOf<ButtonState>(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Button_OnLButtonDown(hwnd, s);
      return 0;
    case WM_LBUTTONUP:
      Button_OnLButtonUp(hwnd, s, (short)LOWORD(lParam), (short)HIWORD(lParam));
      return 0;
    case WM_KEYDOWN:
      Button_OnKeyDown(hwnd, s, wParam);
      return 0;
    case WM_KEYUP:
      Button_OnKeyUp(hwnd, s, wParam);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      Repaint(hwnd);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      s->pushed = false;
      Repaint(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return Button_OnGetDlgCode(hwnd);
    case BM_GETCHECK:
      return s->check;
    case BM_SETCHECK:
      s->check = wParam > 2 ? 2 : wParam;
      Repaint(hwnd);
      return 0;
    case BM_GETSTATE:
      // The low two bits hold the check, 4 means shown pressed and 8 means focused. For example,
      // checked and focused gives 1|8 = 9.
      return s->check | (s->pushed ? 4 : 0) | (s->focused ? 8 : 0);
    case BM_SETSTATE:
      // Changes only the look; no click or notification follows.
      s->pushed = wParam != 0;
      Repaint(hwnd);
      return 0;
    case BM_SETSTYLE:
      Button_OnSetStyle(hwnd, wParam, lParam);
      return 0;
    case WM_PAINT:
      Button_OnPaint(hwnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
