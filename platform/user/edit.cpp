// The single-line "edit" control. Selection is [anchor, caret] in either
// order; typing replaces it. ES_UPPERCASE/ES_LOWERCASE change typed
// letters; EM_LIMITTEXT stops typing at the limit (EN_MAXTEXT); without
// ES_AUTOHSCROLL typing also stops when the text fills the width.
#include <algorithm>
#include <cctype>
#include <string>

#include "gdi/look.h"
#include "user/controls_internal.h"
#include "win16/gdi.h"

namespace user {
namespace {

// The limit used when none is set; EM_LIMITTEXT with 0 restores it.
constexpr int kDefaultLimit = 30000;  /* characters, as on the original platform */
constexpr int kMargin = 2;            /* pixels left and right of the text */

// Keeps anchor and caret within 0..length. The selection is SelMin to SelMax and may run
// backwards.
struct EditState : Internal {
  std::string text;
  int limit = kDefaultLimit;          /* characters the user may type in all */
  int anchor = 0;                     /* selection start, 0..len */
  int caret = 0;                      /* selection end and caret, 0..len */
  // After ScrollToCaret, first_visible is never past the caret.
  int first_visible = 0;              /* first character shown */
  bool focused = false;
  bool modified = false;
  bool read_only = false;
};

int Len(const EditState* s) { return (int)s->text.size(); }
int SelMin(const EditState* s) { return std::min(s->anchor, s->caret); }
int SelMax(const EditState* s) { return std::max(s->anchor, s->caret); }

DWORD Style(HWND hwnd) { return (DWORD)GetWindowLong(hwnd, GWL_STYLE); }

// Pixel width of t[from, to) measured through the window's DC; an empty or reversed range is 0.
int TextWidth(HWND hwnd, const std::string& t, int from, int to) {
  if (to <= from) return 0;
  HDC hdc = GetDC(hwnd);
  DWORD ext = GetTextExtent(hdc, t.c_str() + from, to - from);
  ReleaseDC(hwnd, hdc);
  return LOWORD(ext);
}

// Client width less both margins, floored at 0 so a tiny window does not give a negative width.
int Usable(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(0, rc.right - rc.left - 2 * kMargin);
}

// First pulls the view left to a caret that is off the left edge, then moves it right one
// character at a time until the text up to the caret fits. Example: a 100-pixel width, 10-pixel
// characters and the caret at 15 leave first_visible at 5.
void ScrollToCaret(HWND hwnd, EditState* s) {
  if (s->first_visible > s->caret) s->first_visible = s->caret;
  int width = Usable(hwnd);
  while (s->first_visible < s->caret &&
         TextWidth(hwnd, s->text, s->first_visible, s->caret) > width)
    ++s->first_visible;
  if (s->first_visible > Len(s)) s->first_visible = Len(s);
}

// Sets the modified flag, scrolls and repaints before telling the parent, EN_UPDATE before
// EN_CHANGE.
void Changed(HWND hwnd, EditState* s) {
  s->modified = true;
  ScrollToCaret(hwnd, s);
  Repaint(hwnd);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

/* Replaces the selection with `ins` if the limit (and, without
   ES_AUTOHSCROLL, the width) allows; false and EN_MAXTEXT otherwise. */
bool ReplaceSel(HWND hwnd, EditState* s, const std::string& ins) {
  // keep counts the characters that survive the replacement. Example: "12345" fully selected with
  // limit 5 gives keep 0, so one new character fits.
  int keep = Len(s) - (SelMax(s) - SelMin(s));
  if (keep + (int)ins.size() > s->limit) {
    NotifyParent(hwnd, EN_MAXTEXT);
    return false;
  }
  std::string next = s->text.substr(0, SelMin(s)) + ins + s->text.substr(SelMax(s));
  // The width test applies only when inserting, so deletions are never refused.
  if (!(Style(hwnd) & ES_AUTOHSCROLL) && !ins.empty() &&
      TextWidth(hwnd, next, 0, (int)next.size()) > Usable(hwnd)) {
    NotifyParent(hwnd, EN_MAXTEXT);
    return false;
  }
  // The caret lands after the inserted text, with the selection collapsed there.
  int at = SelMin(s) + (int)ins.size();
  s->text = next;
  s->anchor = s->caret = at;
  return true;
}

void Edit_OnChar(HWND hwnd, EditState* s, BYTE ch) {
  if (s->read_only) return;
  // Backspace with no selection first selects the character before the caret, then deletes it like
  // any selection.
  if (ch == VK_BACK) {
    if (s->anchor == s->caret) {
      if (s->caret == 0) return;
      s->anchor = s->caret - 1;
    }
    ReplaceSel(hwnd, s, "");
    Changed(hwnd, s);
    return;
  }
  if (ch < 0x20) return; /* Tab, Enter, Esc belong to the dialog */
  DWORD st = Style(hwnd);
  // Case is changed before insertion, so the stored text keeps the converted letter.
  if (st & ES_UPPERCASE) ch = (BYTE)toupper(ch);
  else if (st & ES_LOWERCASE) ch = (BYTE)tolower(ch);
  if (ReplaceSel(hwnd, s, std::string(1, (char)ch))) Changed(hwnd, s);
}

// Clamps the target to the text. extend keeps the anchor so Shift grows the selection.
void MoveCaret(HWND hwnd, EditState* s, int to, bool extend) {
  to = std::clamp(to, 0, Len(s));
  s->caret = to;
  if (!extend) s->anchor = to;
  ScrollToCaret(hwnd, s);
  Repaint(hwnd);
}

void Edit_OnKeyDown(HWND hwnd, EditState* s, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (vk) {
    case VK_LEFT:
      // Without Shift, Left on a selection collapses it to its left end instead of moving the
      // caret.
      if (!shift && s->anchor != s->caret) MoveCaret(hwnd, s, SelMin(s), false);
      else MoveCaret(hwnd, s, s->caret - 1, shift);
      break;
    case VK_RIGHT:
      if (!shift && s->anchor != s->caret) MoveCaret(hwnd, s, SelMax(s), false);
      else MoveCaret(hwnd, s, s->caret + 1, shift);
      break;
    case VK_HOME: MoveCaret(hwnd, s, 0, shift); break;
    case VK_END: MoveCaret(hwnd, s, Len(s), shift); break;
    case VK_DELETE:
      // Delete is checked for read-only here because it comes as WM_KEYDOWN, not through
      // Edit_OnChar.
      if (s->read_only) return;
      if (s->anchor == s->caret) {
        if (s->caret >= Len(s)) return;
        s->anchor = s->caret + 1;
      }
      ReplaceSel(hwnd, s, "");
      Changed(hwnd, s);
      break;
  }
}

// Returns the first character whose midpoint lies right of x, so a click on a character's left
// half places the caret before it. A click beyond the last character gives the length.
int CharAtX(HWND hwnd, EditState* s, int x) {
  int px = x - kMargin;
  for (int i = s->first_visible; i < Len(s); ++i) {
    int left = TextWidth(hwnd, s->text, s->first_visible, i);
    int right = TextWidth(hwnd, s->text, s->first_visible, i + 1);
    if (px < (left + right) / 2) return i;
  }
  return Len(s);
}

void Edit_OnLButtonDown(HWND hwnd, EditState* s, int x) {
  if (!IsWindowEnabled(hwnd)) return;
  SetFocus(hwnd);
  MoveCaret(hwnd, s, CharAtX(hwnd, s, x), GetKeyState(VK_SHIFT) < 0);
}

// Both ends are cut to the length. A start above the end gives a reversed selection with the caret
// at the end position.
void Edit_OnSetSel(HWND hwnd, EditState* s, LPARAM lParam) {
  int start = LOWORD(lParam), end = HIWORD(lParam);
  if (start == 0xFFFF) { /* -1 removes the selection */
    s->anchor = s->caret;
  } else {
    s->anchor = std::min(start, Len(s));
    s->caret = std::min(end, Len(s)); /* 0x7FFF or -1: to the end */
  }
  ScrollToCaret(hwnd, s);
  Repaint(hwnd);
}

// New text resets the selection, scroll position and modified flag, but the parent is still
// notified.
LRESULT Edit_OnSetText(HWND hwnd, EditState* s, const char* text) {
  s->text = text ? text : "";
  s->anchor = s->caret = s->first_visible = 0;
  s->modified = false;
  Repaint(hwnd);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
  return TRUE;
}

void Edit_OnPaint(HWND hwnd, EditState* s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  LookPaintEdit(hdc, &rc, s->text.c_str(), s->first_visible, SelMin(s), SelMax(s), s->caret,
                s->focused, IsWindowEnabled(hwnd), (Style(hwnd) & WS_BORDER) != 0);
  EndPaint(hwnd, &ps);
}

}  // namespace

// Without per-window state every message goes to DefWindowProc. WM_NCCREATE takes the initial text
// from the create struct unless it is an integer resource.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditState* s = StateOf<EditState>(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (const CREATESTRUCT*)lParam;
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
      s->read_only = (cs && (cs->style & ES_READONLY));
      return TRUE;
    }
    case WM_SETTEXT: return Edit_OnSetText(hwnd, s, (const char*)lParam);
    case WM_GETTEXT: return CopyText((char*)lParam, (int)wParam, s->text.c_str());
    case WM_GETTEXTLENGTH: return Len(s);
    case WM_CHAR: Edit_OnChar(hwnd, s, (BYTE)wParam); return 0;
    case WM_KEYDOWN: Edit_OnKeyDown(hwnd, s, wParam); return 0;
    case WM_LBUTTONDOWN:
      Edit_OnLButtonDown(hwnd, s, (short)LOWORD(lParam));
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      Repaint(hwnd);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      Repaint(hwnd);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    // Asks the dialog manager to pass characters and arrows through. DLGC_HASSETSEL lets it select
    // all the text when Tab brings the focus here.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // The smaller end goes in the low word, so the selection's direction is not reported.
    case EM_GETSEL: return MAKELONG(SelMin(s), SelMax(s));
    case EM_SETSEL: Edit_OnSetSel(hwnd, s, lParam); return 0;
    case EM_LIMITTEXT: s->limit = wParam ? (int)wParam : kDefaultLimit; return 0;
    case EM_REPLACESEL:
      if (ReplaceSel(hwnd, s, lParam ? (const char*)lParam : "")) Changed(hwnd, s);
      return 0;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    // As a single-line control, every line query answers as for one line starting at 0.
    case EM_GETLINECOUNT: return 1;
    case EM_LINEINDEX: return 0;
    case EM_LINEFROMCHAR: return 0;
    case EM_LINELENGTH: return Len(s);
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_SETREADONLY: s->read_only = wParam != 0; return TRUE;
    case EM_CANUNDO: return FALSE;
    case EM_UNDO: return FALSE;
    case EM_EMPTYUNDOBUFFER: return 0;
    case WM_PAINT: Edit_OnPaint(hwnd, s); return 0;
    // Reports the background as erased and leaves all drawing to WM_PAINT.
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
