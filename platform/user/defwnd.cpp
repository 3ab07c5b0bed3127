// DefWindowProc and the cursor.
#include <cstring>

#include "user/user_internal.h"
#include "win16/gdi.h"

namespace user {
namespace {

HCURSOR g_cursor = 32512;           /* IDC_ARROW */
POINT g_cursor_pos = {0, 0};
int g_cursor_count = 0;

}  // namespace

// Only the stored position changes, exactly as with SetCursorPos.
void CursorMoveTo(int x, int y) { g_cursor_pos = {x, y}; }

}  // namespace user

using namespace user;

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wnd* w = WndGet(hwnd);
  // A handle with no window gets 0 for every message.
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (const CREATESTRUCT*)lParam;
      // An integer resource id given as the name carries no text, so the window text stays as it
      // was.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before comparing. Unknown commands do
      // nothing and return 0.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
      }
      return 0;
    case WM_SETTEXT:
      // A null pointer sets the empty text.
      w->text = lParam ? (const char*)lParam : "";
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_GETTEXT:
      return CopyText((char*)lParam, (int)wParam, w->text.c_str());
    case WM_GETTEXTLENGTH:
      return (LRESULT)w->text.size();
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the update region, which stops further WM_PAINT for it.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // With no class or no class brush it returns 0, which leaves the background unerased.
      HBRUSH br = w->cls ? w->cls->background : 0;
      if (!br) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect((HDC)wParam, &rc, br);
      return 1;
    }
    case WM_ACTIVATE:
      // Focus moves to the window only if it is not already on the window or one of its
      // descendants, so a focused child keeps it. A minimized window takes no focus.
      if (LOWORD(wParam) != WA_INACTIVE && !w->iconic) {
        HWND f = GetFocus();
        if (f != hwnd && !IsChild(hwnd, f)) SetFocus(hwnd);
      }
      return 0;
    case WM_SETCURSOR:
      if (w->cls && w->cls->cursor) SetCursor(w->cls->cursor);
      return TRUE;
    case WM_NCHITTEST:
      return NcHitTest(hwnd, POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
    case WM_NCLBUTTONDOWN:
      NcLButtonDown(hwnd, wParam, POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return 0;
    case WM_MOUSEACTIVATE:
      return 1; /* MA_ACTIVATE */
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_SYSKEYDOWN:
      // Alt+F4 posts the close command, so it runs after the current key message has finished.
      if (wParam == VK_F4) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
  }
  return 0;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return 0;
  WORD id = (WORD)(uintptr_t)name;
  // Only built-in cursors are loaded: the instance must be 0 and the id must lie in the five
  // values from 32512 to 32516. Anything else gives 0.
  return (id >= 32512 && id <= 32516) ? id : 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  return old;
}

HCURSOR GetCursor(void) { return g_cursor; }

// Returns the new count. From 0, ShowCursor(TRUE) gives 1 and a following ShowCursor(FALSE) gives
// 0.
int ShowCursor(BOOL show) { return show ? ++g_cursor_count : --g_cursor_count; }

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = g_cursor_pos;
  return TRUE;
}

void SetCursorPos(int x, int y) { g_cursor_pos = {x, y}; }
