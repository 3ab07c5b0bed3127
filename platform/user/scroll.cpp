// The scroll bars of a window (WS_VSCROLL): range and position, the hit
// test of the non-client area and what a click on the bar sends.
//
// The bar is painted with the frame (gdi/nonclient.cpp); its parts come from
// LookVScrollParts, so what is drawn and what is hit are the same pixels.
// A click is one step: an arrow scrolls a line, the trough a page, the
// thumb nothing (it is not dragged); each step ends with SB_ENDSCROLL.
#include <algorithm>

#include "gdi/look.h"
#include "user/user_internal.h"
#include "win16/gdi.h"

namespace user {
namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

/* The range and position fields of one bar; nullptr for SB_CTL or a bad
   bar number. */
struct Bar {
  int* min;
  int* max;
  int* pos;
};

bool BarOf(Wnd* w, int bar, Bar* out) {
  if (!w) return false;
  if (bar == SB_VERT) *out = Bar{&w->vscroll_min, &w->vscroll_max, &w->vscroll_pos};
  else if (bar == SB_HORZ) *out = Bar{&w->hscroll_min, &w->hscroll_max, &w->hscroll_pos};
  else return false;
  return true;
}

/* The scroll bar repaints with the window's frame on the next composition;
   an invalid client area makes sure there is one. */
void RedrawFrame(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

/* The point (screen coordinates) in the window's own coordinates. */
POINT WindowPoint(const Wnd* w, POINT screen) {
  RECT wr;
  GetWindowRect(w->hwnd, &wr);
  return POINT{screen.x - wr.left, screen.y - wr.top};
}

}  // namespace

LRESULT NcHitTest(HWND hwnd, POINT screen) {
  Wnd* w = WndGet(hwnd);
  if (!w) return HTNOWHERE;
  POINT p = WindowPoint(w, screen);
  RECT outer = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!Inside(outer, p)) return HTNOWHERE;
  RECT cl = WndClientRectLocal(w);
  if (Inside(cl, p)) return HTCLIENT;
  if (Inside(WndVScrollRectLocal(w), p)) return HTVSCROLL;
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < cl.top && p.y >= cl.top - GetSystemMetrics(SM_CYCAPTION))
    return (w->style & WS_SYSMENU) && p.x < cl.left + GetSystemMetrics(SM_CXSIZE) ? HTSYSMENU
                                                                                   : HTCAPTION;
  return HTBORDER;
}

void NcLButtonDown(HWND hwnd, WPARAM hit, POINT screen) {
  Wnd* w = WndGet(hwnd);
  if (!w || hit != HTVSCROLL || !WndEnabledChain(hwnd)) return;
  RECT bar = WndVScrollRectLocal(w), up, thumb, down;
  LookVScrollParts(&bar, w->vscroll_min, w->vscroll_max, w->vscroll_pos, &up, &thumb, &down);
  if (w->vscroll_min >= w->vscroll_max) return;  /* nothing to scroll: grey arrows */
  POINT p = WindowPoint(w, screen);
  int code;
  if (Inside(up, p)) code = SB_LINEUP;
  else if (Inside(down, p)) code = SB_LINEDOWN;
  else if (Inside(thumb, p)) return;
  else if (!Empty(thumb) && p.y < thumb.top) code = SB_PAGEUP;
  else if (!Empty(thumb) && p.y >= thumb.bottom) code = SB_PAGEDOWN;
  else return;
  SendMessage(hwnd, WM_VSCROLL, (WPARAM)code, 0);
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_VSCROLL, SB_ENDSCROLL, 0);
}

}  // namespace user

using namespace user;

namespace user {

void ScrollSetRange(HWND hwnd, int bar, int minPos, int maxPos, bool redraw, bool hide_empty) {
  Wnd* w = WndGet(hwnd);
  Bar b;
  if (!BarOf(w, bar, &b)) return;
  if (maxPos < minPos) std::swap(minPos, maxPos);
  DWORD style = w->style;
  if (bar == SB_VERT && hide_empty) {
    /* An empty range hides a window's scroll bar, a range shows it: the
       client area grows or gives the bar its width back. */
    if (minPos == maxPos) w->style &= ~WS_VSCROLL;
    else w->style |= WS_VSCROLL;
  }
  bool changed = style != w->style || *b.min != minPos || *b.max != maxPos;
  *b.min = minPos;
  *b.max = maxPos;
  *b.pos = std::clamp(*b.pos, minPos, maxPos);
  if (style != w->style) InvalidateRect(hwnd, nullptr, TRUE);
  else if (changed && redraw) RedrawFrame(hwnd);
}

}  // namespace user

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  ScrollSetRange(hwnd, bar, minPos, maxPos, redraw != 0, true);
}

void GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  Bar b;
  bool ok = BarOf(WndGet(hwnd), bar, &b);
  if (minPos) *minPos = ok ? *b.min : 0;
  if (maxPos) *maxPos = ok ? *b.max : 0;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Bar b;
  if (!BarOf(WndGet(hwnd), bar, &b)) return 0;
  int old = *b.pos;
  *b.pos = std::clamp(pos, *b.min, *b.max);
  if (redraw && *b.pos != old) RedrawFrame(hwnd);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  Bar b;
  return BarOf(WndGet(hwnd), bar, &b) ? *b.pos : 0;
}
