// The "listbox" control. Lines keep the order they were added in unless
// LBS_SORT; with LBS_MULTIPLESEL a click toggles a line. Notifications
// (LBN_*) go to the parent only with LBS_NOTIFY. A list made with
// WS_VSCROLL shows its scroll bar right of the lines while some line is out
// of view (always, greyed when every line fits, with LBS_DISABLENOSCROLL):
// its range is 0 to the last top index, its thumb the top index.
#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "gdi/look.h"
#include "user/controls_internal.h"
#include "win16/gdi.h"

namespace user {
namespace {

constexpr int kDefaultTabDu = 32;     /* default tab stop spacing, dialog units */

struct Line {
  std::string text;
  bool selected = false;
  DWORD data = 0;                     /* LB_SETITEMDATA */
};

struct ListBoxState : Internal {
  std::vector<Line> lines;
  int cur_sel = -1;                   /* single selection: the line, -1 none */
  int caret = 0;                      /* focus line, 0..count-1 (0 when empty) */
  int top = 0;                        /* first line shown */
  std::vector<int> tabs_du;           /* LB_SETTABSTOPS, dialog units; empty = default */
  bool redraw = true;                 /* WM_SETREDRAW */
  bool focused = false;
  bool tracking = false;              /* the button went down in the list */
  bool vscroll = false;               /* made with WS_VSCROLL */
};

DWORD Style(HWND hwnd) { return (DWORD)GetWindowLong(hwnd, GWL_STYLE); }
bool Multi(HWND hwnd) { return (Style(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(const ListBoxState* s) { return (int)s->lines.size(); }
bool Valid(const ListBoxState* s, int i) { return i >= 0 && i < Count(s); }

void Notify(HWND hwnd, WORD code) {
  if (Style(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
}

int VisibleLines(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = LookListBoxLineHeight();
  return h > 0 ? std::max(1, (rc.bottom - rc.top) / h) : 1;
}

/* The top index that shows the last line at the bottom: no list scrolls
   further. */
int MaxTop(HWND hwnd, const ListBoxState* s) {
  return std::max(0, Count(s) - VisibleLines(hwnd));
}

void Changed(HWND hwnd, ListBoxState* s) {
  if (s->vscroll) {
    /* The number of lines shown does not depend on the bar's width. */
    ScrollSetRange(hwnd, SB_VERT, 0, MaxTop(hwnd, s), false,
                   !(Style(hwnd) & LBS_DISABLENOSCROLL));
    SetScrollPos(hwnd, SB_VERT, s->top, FALSE);
  }
  if (s->redraw) Repaint(hwnd);
}

void SetTop(HWND hwnd, ListBoxState* s, int top) {
  top = std::clamp(top, 0, MaxTop(hwnd, s));
  if (top == s->top) return;
  s->top = top;
  Changed(hwnd, s);
}

void ShowLine(HWND hwnd, ListBoxState* s, int i) {
  if (i < s->top) s->top = i;
  int vis = VisibleLines(hwnd);
  if (i >= s->top + vis) s->top = i - vis + 1;
  if (s->top < 0) s->top = 0;
}

/* LB_FINDSTRING matches the start of a line, without regard to case,
   searching from the line after `start` and wrapping round to it. */
int FindPrefix(const ListBoxState* s, int start, const char* prefix) {
  int n = Count(s);
  if (n == 0 || !prefix) return LB_ERR;
  if (start < 0 || start >= n) start = -1;
  size_t len = strlen(prefix);
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    if (s->lines[i].text.size() >= len && strncasecmp(s->lines[i].text.c_str(), prefix, len) == 0)
      return i;
  }
  return LB_ERR;
}

LRESULT ListBox_OnInsertString(HWND hwnd, ListBoxState* s, int at, const char* text) {
  Line l;
  l.text = text ? text : "";
  if (at < 0 || at > Count(s)) at = Count(s);
  s->lines.insert(s->lines.begin() + at, l);
  if (s->cur_sel >= at) ++s->cur_sel;
  if (s->caret >= at && Count(s) > 1) ++s->caret;
  Changed(hwnd, s);
  return at;
}

LRESULT ListBox_OnAddString(HWND hwnd, ListBoxState* s, const char* text) {
  int at = Count(s);
  if (Style(hwnd) & LBS_SORT) {
    at = 0;
    while (at < Count(s) && strcasecmp(s->lines[at].text.c_str(), text ? text : "") <= 0) ++at;
  }
  return ListBox_OnInsertString(hwnd, s, at, text);
}

LRESULT ListBox_OnDeleteString(HWND hwnd, ListBoxState* s, int i) {
  if (!Valid(s, i)) return LB_ERR;
  s->lines.erase(s->lines.begin() + i);
  if (s->cur_sel == i) s->cur_sel = -1;
  else if (s->cur_sel > i) --s->cur_sel;
  if (s->caret > i || s->caret >= Count(s)) s->caret = std::max(0, s->caret - 1);
  s->top = std::min(s->top, MaxTop(hwnd, s));
  Changed(hwnd, s);
  return Count(s);
}

LRESULT ListBox_OnResetContent(HWND hwnd, ListBoxState* s) {
  s->lines.clear();
  s->cur_sel = -1;
  s->caret = s->top = 0;
  Changed(hwnd, s);
  return 0;
}

/* LB_SETSEL: index -1 selects or deselects every line. */
LRESULT ListBox_OnSetSel(HWND hwnd, ListBoxState* s, bool select, int i) {
  if (!Multi(hwnd)) return LB_ERR;
  if (i == -1) {
    for (Line& l : s->lines) l.selected = select;
  } else {
    if (!Valid(s, i)) return LB_ERR;
    s->lines[i].selected = select;
    s->caret = i;
  }
  Changed(hwnd, s);
  return 0;
}

LRESULT ListBox_OnSetCurSel(HWND hwnd, ListBoxState* s, int i) {
  if (Multi(hwnd)) return LB_ERR;
  if (!Valid(s, i)) {
    s->cur_sel = -1;
    Changed(hwnd, s);
    return LB_ERR;
  }
  s->cur_sel = s->caret = i;
  ShowLine(hwnd, s, i);
  Changed(hwnd, s);
  return i;
}

LRESULT ListBox_OnGetSel(HWND hwnd, ListBoxState* s, int i) {
  if (!Valid(s, i)) return LB_ERR;
  return Multi(hwnd) ? (s->lines[i].selected ? 1 : 0) : (s->cur_sel == i ? 1 : 0);
}

LRESULT ListBox_OnGetText(ListBoxState* s, int i, char* buffer) {
  if (!Valid(s, i)) return LB_ERR;
  /* As on the original platform the buffer must hold the whole line. */
  if (buffer) memcpy(buffer, s->lines[i].text.c_str(), s->lines[i].text.size() + 1);
  return (LRESULT)s->lines[i].text.size();
}

LRESULT ListBox_OnGetSelCount(HWND hwnd, ListBoxState* s) {
  if (!Multi(hwnd)) return LB_ERR;
  return std::count_if(s->lines.begin(), s->lines.end(), [](const Line& l) { return l.selected; });
}

/* LB_GETSELITEMS: up to `max` selected indices, ascending; the count. */
LRESULT ListBox_OnGetSelItems(HWND hwnd, ListBoxState* s, int max, int* out) {
  if (!Multi(hwnd)) return LB_ERR;
  int n = 0;
  for (int i = 0; i < Count(s) && n < max; ++i)
    if (s->lines[i].selected) {
      if (out) out[n] = i;
      ++n;
    }
  return n;
}

LRESULT ListBox_OnSetTabStops(HWND hwnd, ListBoxState* s, int count, const int* tabs) {
  s->tabs_du.clear();
  if (count == 1 && tabs) {
    /* One value: stops every that many dialog units. */
    for (int k = 1; k <= 32; ++k) s->tabs_du.push_back(tabs[0] * k);
  } else {
    for (int i = 0; i < count && tabs; ++i) s->tabs_du.push_back(tabs[i]);
  }
  Changed(hwnd, s);
  return (Style(hwnd) & LBS_USETABSTOPS) ? TRUE : FALSE;
}

LRESULT ListBox_OnSelectString(HWND hwnd, ListBoxState* s, int start, const char* prefix) {
  int i = FindPrefix(s, start, prefix);
  if (i == LB_ERR) return LB_ERR;
  if (Multi(hwnd)) {
    s->caret = i;
    ShowLine(hwnd, s, i);
    Changed(hwnd, s);
    return i;
  }
  return ListBox_OnSetCurSel(hwnd, s, i);
}

/* The user picks line i: toggles it in a multiple-selection list, selects
   it in a single-selection list. */
void UserPick(HWND hwnd, ListBoxState* s, int i, bool toggle) {
  if (!Valid(s, i)) return;
  s->caret = i;
  ShowLine(hwnd, s, i);
  if (Multi(hwnd)) {
    if (toggle) s->lines[i].selected = !s->lines[i].selected;
    Changed(hwnd, s);
    if (toggle) Notify(hwnd, LBN_SELCHANGE);
    return;
  }
  bool changed = s->cur_sel != i;
  s->cur_sel = i;
  Changed(hwnd, s);
  if (changed) Notify(hwnd, LBN_SELCHANGE);
}

/* The line under client point y, or -1 below the last line or outside. */
int LineAt(HWND hwnd, const ListBoxState* s, int y) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = LookListBoxLineHeight();
  if (h <= 0 || y < 0 || y >= rc.bottom) return -1;
  int i = s->top + y / h;
  return Valid(s, i) ? i : -1;
}

void ListBox_OnLButtonDown(HWND hwnd, ListBoxState* s, int y) {
  if (!IsWindowEnabled(hwnd)) return;
  SetFocus(hwnd);
  int i = LineAt(hwnd, s, y);
  if (i >= 0) UserPick(hwnd, s, i, true);
  /* The mouse stays with the list until the button comes up, so that a
     drag can move the selection; not when the parent's answer to the
     click took the focus elsewhere (a message box). */
  if (!IsWindow(hwnd) || GetFocus() != hwnd) return;
  SetCapture(hwnd);
  s->tracking = true;
}

void ListBox_OnLButtonUp(HWND hwnd, ListBoxState* s) {
  if (!s->tracking) return;
  s->tracking = false;
  if (GetCapture() == hwnd) ReleaseCapture();
}

/* A drag with the button down moves the selection of a single-selection
   list to the line under the mouse; above or below the lines it scrolls
   one line towards the mouse. A multiple-selection list only toggles on
   clicks. */
void ListBox_OnMouseMove(HWND hwnd, ListBoxState* s, WPARAM keys, int y) {
  if (!s->tracking || !(keys & MK_LBUTTON) || Multi(hwnd) || Count(s) == 0) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  int i;
  if (y < 0) i = std::max(0, s->top - 1);
  else if (y >= rc.bottom) i = std::min(Count(s) - 1, s->top + VisibleLines(hwnd));
  else i = LineAt(hwnd, s, y);
  if (i >= 0) UserPick(hwnd, s, i, false);
}

void ListBox_OnVScroll(HWND hwnd, ListBoxState* s, WPARAM code, int pos) {
  int vis = VisibleLines(hwnd);
  switch (code) {
    case SB_LINEUP: SetTop(hwnd, s, s->top - 1); break;
    case SB_LINEDOWN: SetTop(hwnd, s, s->top + 1); break;
    case SB_PAGEUP: SetTop(hwnd, s, s->top - std::max(1, vis - 1)); break;
    case SB_PAGEDOWN: SetTop(hwnd, s, s->top + std::max(1, vis - 1)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetTop(hwnd, s, pos); break;
    case SB_TOP: SetTop(hwnd, s, 0); break;
    case SB_BOTTOM: SetTop(hwnd, s, MaxTop(hwnd, s)); break;
  }
}

void ListBox_OnKeyDown(HWND hwnd, ListBoxState* s, WPARAM vk) {
  if (Count(s) == 0) return;
  int to = s->caret;
  switch (vk) {
    case VK_UP: to = s->caret - 1; break;
    case VK_DOWN: to = s->caret + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(s) - 1; break;
    case VK_PRIOR: to = s->caret - VisibleLines(hwnd); break;
    case VK_NEXT: to = s->caret + VisibleLines(hwnd); break;
    default: return;
  }
  to = std::clamp(to, 0, Count(s) - 1);
  if (Multi(hwnd)) {
    s->caret = to;
    ShowLine(hwnd, s, to);
    Changed(hwnd, s);
  } else {
    UserPick(hwnd, s, to, false);
  }
}

void ListBox_OnChar(HWND hwnd, ListBoxState* s, BYTE ch) {
  if (ch == ' ' && Multi(hwnd)) {
    UserPick(hwnd, s, s->caret, true);
    return;
  }
  if (ch <= ' ') return;
  char prefix[2] = {(char)ch, 0};
  int i = FindPrefix(s, s->caret, prefix);
  if (i == LB_ERR) return;
  if (Multi(hwnd)) {
    s->caret = i;
    ShowLine(hwnd, s, i);
    Changed(hwnd, s);
  } else {
    UserPick(hwnd, s, i, false);
  }
}

void ListBox_OnPaint(HWND hwnd, ListBoxState* s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (s->redraw) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    std::vector<const char*> texts;
    std::vector<BYTE> sel;
    for (int i = 0; i < Count(s); ++i) {
      texts.push_back(s->lines[i].text.c_str());
      sel.push_back(Multi(hwnd) ? s->lines[i].selected : (i == s->cur_sel));
    }
    std::vector<int> tabs_px;
    bool use_tabs = (Style(hwnd) & LBS_USETABSTOPS) != 0;
    if (use_tabs && s->tabs_du.empty())
      for (int k = 1; k <= 32; ++k) tabs_px.push_back(DialogUnitsToPixelsX(kDefaultTabDu * k));
    else if (use_tabs)
      for (int t : s->tabs_du) tabs_px.push_back(DialogUnitsToPixelsX(t));
    LookPaintListBox(hdc, &rc, s->top, Count(s), texts.data(), sel.data(), tabs_px.data(),
                     (int)tabs_px.size(), s->caret, s->focused, IsWindowEnabled(hwnd));
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBoxState* s = StateOf<ListBoxState>(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  int index = (short)wParam; /* line numbers are 16-bit signed */
  switch (msg) {
    case WM_NCCREATE:
      s->redraw = !(((const CREATESTRUCT*)lParam)->style & LBS_NOREDRAW);
      s->vscroll = (((const CREATESTRUCT*)lParam)->style & WS_VSCROLL) != 0;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CREATE:
      Changed(hwnd, s);   /* an empty list shows no scroll bar */
      return 0;
    case WM_SIZE:
      s->top = std::min(s->top, MaxTop(hwnd, s));
      Changed(hwnd, s);
      return 0;
    case LB_ADDSTRING: return ListBox_OnAddString(hwnd, s, (const char*)lParam);
    case LB_INSERTSTRING: return ListBox_OnInsertString(hwnd, s, index, (const char*)lParam);
    case LB_DELETESTRING: return ListBox_OnDeleteString(hwnd, s, index);
    case LB_RESETCONTENT: return ListBox_OnResetContent(hwnd, s);
    case LB_SETSEL: return ListBox_OnSetSel(hwnd, s, wParam != 0, (short)LOWORD(lParam));
    case LB_SETCURSEL: return ListBox_OnSetCurSel(hwnd, s, index);
    case LB_GETSEL: return ListBox_OnGetSel(hwnd, s, index);
    case LB_GETCURSEL: return Multi(hwnd) ? s->caret : (s->cur_sel < 0 ? LB_ERR : s->cur_sel);
    case LB_GETTEXT: return ListBox_OnGetText(s, index, (char*)lParam);
    case LB_GETTEXTLEN: return Valid(s, index) ? (LRESULT)s->lines[index].text.size() : LB_ERR;
    case LB_GETCOUNT: return Count(s);
    case LB_SELECTSTRING: return ListBox_OnSelectString(hwnd, s, index, (const char*)lParam);
    case LB_FINDSTRING: return FindPrefix(s, index, (const char*)lParam);
    case LB_GETSELCOUNT: return ListBox_OnGetSelCount(hwnd, s);
    case LB_GETSELITEMS: return ListBox_OnGetSelItems(hwnd, s, wParam, (int*)lParam);
    case LB_SETTABSTOPS: return ListBox_OnSetTabStops(hwnd, s, wParam, (const int*)lParam);
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
      /* The line goes to the top, or as near as the last line allows. */
      if (!Valid(s, index)) return LB_ERR;
      SetTop(hwnd, s, index);
      return 0;
    case LB_GETITEMDATA: return Valid(s, index) ? (LRESULT)s->lines[index].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!Valid(s, index)) return LB_ERR;
      s->lines[index].data = (DWORD)lParam;
      return 0;
    case LB_GETCARETINDEX: return s->caret;
    case LB_SETCARETINDEX:
      if (!Valid(s, index)) return LB_ERR;
      s->caret = index;
      Changed(hwnd, s);
      return 0;
    case LB_SELITEMRANGE: {
      if (!Multi(hwnd)) return LB_ERR;
      int first = LOWORD(lParam), last = HIWORD(lParam);
      for (int i = first; i <= last && i < Count(s); ++i) s->lines[i].selected = wParam != 0;
      Changed(hwnd, s);
      return 0;
    }
    case LB_GETITEMRECT: {
      if (!Valid(s, index) || !lParam) return LB_ERR;
      RECT rc;
      GetClientRect(hwnd, &rc);
      int h = LookListBoxLineHeight();
      *(RECT*)lParam = {rc.left, (index - s->top) * h, rc.right, (index - s->top + 1) * h};
      return 0;
    }
    case WM_SETREDRAW:
      s->redraw = wParam != 0;
      if (s->redraw) Repaint(hwnd);
      return 0;
    case WM_LBUTTONDOWN: ListBox_OnLButtonDown(hwnd, s, (short)HIWORD(lParam)); return 0;
    case WM_LBUTTONUP: ListBox_OnLButtonUp(hwnd, s); return 0;
    case WM_MOUSEMOVE: ListBox_OnMouseMove(hwnd, s, wParam, (short)HIWORD(lParam)); return 0;
    case WM_VSCROLL: ListBox_OnVScroll(hwnd, s, wParam, (short)LOWORD(lParam)); return 0;
    case WM_LBUTTONDBLCLK: Notify(hwnd, LBN_DBLCLK); return 0;
    case WM_KEYDOWN: ListBox_OnKeyDown(hwnd, s, wParam); return 0;
    case WM_CHAR: ListBox_OnChar(hwnd, s, (BYTE)wParam); return 0;
    case WM_SETFOCUS:
      s->focused = true;
      Changed(hwnd, s);
      Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      Changed(hwnd, s);
      Notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: ListBox_OnPaint(hwnd, s); return 0;
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
