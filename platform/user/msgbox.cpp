// MessageBox: a modal dialog made in memory with the text, an icon and the
// buttons of its type. The transcript gets the box and the answer.
#include <algorithm>
#include <cstring>

#include "user/dialog_internal.h"
#include "win16/gdi.h"

namespace user {
namespace {

struct BoxInfo : Internal {};

struct Button {
  int id;
  const char* text;
  const char* answer;          /* the answer as the transcript names it */
};

constexpr Button kOk = {IDOK, "OK", "OK"};
constexpr Button kCancel = {IDCANCEL, "Cancel", "Cancel"};
constexpr Button kAbort = {IDABORT, "&Abort", "Abort"};
constexpr Button kRetry = {IDRETRY, "&Retry", "Retry"};
constexpr Button kIgnore = {IDIGNORE, "&Ignore", "Ignore"};
constexpr Button kYes = {IDYES, "&Yes", "Yes"};
constexpr Button kNo = {IDNO, "&No", "No"};

std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case MB_YESNO: return {kYes, kNo};
    case MB_RETRYCANCEL: return {kRetry, kCancel};
  }
  return {kOk};
}

const char* IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "hand";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "exclamation";
    case MB_ICONASTERISK: return "asterisk";
  }
  return "";
}

int IconId(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONASTERISK: return 32516;
  }
  return 0;
}

/* What the box window knows about itself. */
struct Box {
  HWND hwnd = 0;
  std::string caption, text;
  UINT type = 0;
  bool has_cancel = false;
};

std::vector<Box>& Boxes() {
  static auto* v = new std::vector<Box>();
  return *v;
}

Box* BoxOf(HWND hwnd) {
  for (Box& b : Boxes())
    if (b.hwnd == hwnd) return &b;
  return nullptr;
}

constexpr int kTextId = 0xFFFF;       /* the static holding the text */

BOOL MessageBoxProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      /* The focus and the default go to the button MB_DEFBUTTONn names. */
      HWND b = (HWND)lParam ? (HWND)lParam : 0;
      if (b) {
        SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
        SetFocus(b);
        SendMessage(hdlg, DM_SETDEFID, (WPARAM)GetDlgCtrlID(b), 0);
      }
      return FALSE;
    }
    case WM_COMMAND: {
      Box* box = BoxOf(hdlg);
      WORD id = wParam;
      if (!box) return FALSE;
      if (id == IDCANCEL && !box->has_cancel) {
        /* Esc closes a box with only an OK button, nothing else. */
        if ((box->type & MB_TYPEMASK) == MB_OK) EndDialog(hdlg, IDOK);
        return TRUE;
      }
      for (const Button& b : ButtonsOf(box->type))
        if (b.id == id) EndDialog(hdlg, id);
      return TRUE;
    }
  }
  return FALSE;
}

/* Lines of the text once wrapped at `width` dialog units (4 units a
   character on average). */
int WrappedLines(const std::string& text, int width) {
  int per_line = std::max(1, width / 4);
  int lines = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    size_t len = (nl == std::string::npos ? text.size() : nl) - start;
    lines += std::max<int>(1, (int)((len + per_line - 1) / per_line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

bool MessageBoxInfo(HWND hwnd, std::string* caption, std::string* text, UINT* type) {
  Box* b = BoxOf(hwnd);
  if (!b) return false;
  if (caption) *caption = b->caption;
  if (text) *text = b->text;
  if (type) *type = b->type;
  return true;
}

}  // namespace user

using namespace user;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  EnsureStarted();
  std::string t = text ? text : "";
  std::string c = caption ? caption : "Error";
  std::vector<Button> buttons = ButtonsOf(type);
  int icon = IconId(type);

  /* Layout in dialog units. */
  const int margin = 8, icon_w = icon ? 24 : 0, bw = 40, bh = 14, gap = 6;
  int longest = 0;
  size_t start = 0;
  while (start <= t.size()) {
    size_t nl = t.find('\n', start);
    size_t len = (nl == std::string::npos ? t.size() : nl) - start;
    longest = std::max(longest, (int)len);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  int screen_du = GetSystemMetrics(SM_CXSCREEN) * 4 / std::max(1, (int)LOWORD(GetDialogBaseUnits()));
  int text_w = std::clamp(longest * 4 + 4, 40, std::max(40, screen_du * 3 / 4));
  int text_h = WrappedLines(t, text_w) * 8;
  int buttons_w = (int)buttons.size() * bw + ((int)buttons.size() - 1) * gap;
  int cx = std::max(margin * 2 + icon_w + text_w, margin * 2 + buttons_w);
  int body_h = std::max(text_h, icon ? 20 : 0);
  int cy = margin + body_h + margin + bh + margin;

  DlgSpec spec;
  spec.caption = c;
  spec.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN |
               ((type & MB_SYSTEMMODAL) ? DS_SYSMODAL : 0);
  int scr_w = GetSystemMetrics(SM_CXSCREEN), scr_h = GetSystemMetrics(SM_CYSCREEN);
  LONG base = GetDialogBaseUnits();
  int cxb = std::max(1, (int)LOWORD(base)), cyb = std::max(1, (int)HIWORD(base));
  spec.x = std::max(0, (scr_w - cx * cxb / 4) / 2 * 4 / cxb);
  spec.y = std::max(0, (scr_h - cy * cyb / 8) / 3 * 8 / cyb);
  spec.cx = cx;
  spec.cy = cy;
  if (icon) {
    char name[8];
    snprintf(name, sizeof name, "#%d", icon);
    spec.items.push_back(DlgItemSpec{"static", name, 0, margin, margin, 16, 16, SS_ICON});
  }
  spec.items.push_back(DlgItemSpec{"static", t, (WORD)kTextId, margin + icon_w,
                                   margin + (body_h - text_h) / 2, text_w, text_h,
                                   SS_LEFT | SS_NOPREFIX});
  int bx = (cx - buttons_w) / 2, by = margin + body_h + margin;
  for (const Button& b : buttons) {
    spec.items.push_back(
        DlgItemSpec{"button", b.text, (WORD)b.id, bx, by, bw, bh, BS_PUSHBUTTON | WS_TABSTOP});
    bx += bw + gap;
  }

  HWND top_owner = owner && IsWindow(owner) ? WndTopLevel(owner) : 0;
  HINSTANCE inst = top_owner ? GetWindowWord(top_owner, GWW_HINSTANCE) : 0;
  /* WM_INITDIALOG's lParam is only known after the buttons exist: make the
     box, then hand the default button in through a second step. */
  HWND hdlg = DialogCreate(inst, spec, top_owner, nullptr, 0, true);
  if (!hdlg) return 0;
  Box box;
  box.hwnd = hdlg;
  box.caption = c;
  box.text = t;
  box.type = type;
  box.has_cancel = std::any_of(buttons.begin(), buttons.end(),
                               [](const Button& b) { return b.id == IDCANCEL; });
  Boxes().push_back(box);
  size_t def = ((type & MB_DEFMASK) >> 8);
  if (def >= buttons.size()) def = 0;
  HWND def_btn = GetDlgItem(hdlg, buttons[def].id);
  SubclassDialogProc(hdlg, MessageBoxProc);
  MessageBoxProc(hdlg, WM_INITDIALOG, 0, (LPARAM)def_btn);

  std::string buttons_text;
  for (const Button& b : buttons) {
    if (!buttons_text.empty()) buttons_text += ",";
    buttons_text += b.answer;
  }
  NoteMessageBox(c.c_str(), t.c_str(), IconName(type), buttons_text.c_str());
  int result = DialogRunModal(hdlg, top_owner);
  auto& boxes = Boxes();
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                             [hdlg](const Box& b) { return b.hwnd == hdlg; }),
              boxes.end());
  const char* answer = "none";
  for (const Button& b : buttons)
    if (b.id == result) answer = b.answer;
  NoteAnswer(c.c_str(), answer);
  return result > 0 ? result : 0;
}

BOOL MessageBeep(UINT type) {
  NoteBeep(type);
  return TRUE;
}
