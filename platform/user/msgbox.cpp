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

/* Where everything of a box goes, in pixels: the client area, the icon,
   the text and the row of buttons. */
struct Layout {
  int client_w, client_h;     /* the box's client area */
  int icon_x, icon_y;         /* 32 x 32, when the box has an icon */
  RECT text;                  /* the static that shows the text, client coordinates */
  int button_x, button_y;     /* the first button; the others follow to its right */
  int button_w, button_h, button_gap;
};

/* The box is sized from the text as the system font shows it: the text
   wraps at three quarters of the screen's width, and the box is as wide as
   the widest of its text (beside the icon), its buttons and its caption
   (with room for the system menu box), but never wider or taller than the
   screen. */
Layout LayoutBox(const std::string& text, const std::string& caption, bool has_icon,
                 const std::vector<Button>& buttons) {
  LONG base = GetDialogBaseUnits();
  const int cxb = std::max(1, (int)LOWORD(base)), cyb = std::max(1, (int)HIWORD(base));
  const int scr_w = GetSystemMetrics(SM_CXSCREEN), scr_h = GetSystemMetrics(SM_CYSCREEN);
  const int frame_x = 2 * GetSystemMetrics(SM_CXDLGFRAME);
  const int frame_y = 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
  const int margin_x = 2 * cxb, margin_y = cyb;
  const int icon_w = has_icon ? GetSystemMetrics(SM_CXICON) : 0;
  const int icon_h = has_icon ? GetSystemMetrics(SM_CYICON) : 0;
  const int icon_gap = has_icon ? 2 * cxb : 0;

  HDC hdc = GetDC(0);
  RECT calc = {0, 0, std::max(cxb, scr_w * 3 / 4 - 2 * margin_x - icon_w - icon_gap), 0};
  DrawText(hdc, text.c_str(), -1, &calc,
           DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
  const int caption_w = LOWORD(GetTextExtent(hdc, caption.c_str(), (int)caption.size()));
  int label_w = 0;
  for (const Button& b : buttons) {
    RECT r = {0, 0, 0, 0};
    DrawText(hdc, b.text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    label_w = std::max(label_w, (int)(r.right - r.left));
  }
  ReleaseDC(0, hdc);

  Layout l;
  l.button_w = std::max(10 * cxb, label_w + 2 * cxb);
  l.button_h = cyb * 14 / 8;
  l.button_gap = 3 * cxb / 2;
  const int n = (int)buttons.size();
  const int buttons_w = n * l.button_w + (n - 1) * l.button_gap;
  int text_w = std::max(0, (int)(calc.right - calc.left)) + 1;
  int text_h = std::max(cyb, (int)(calc.bottom - calc.top));

  /* The title is centred in the caption to the right of the system menu
     box; the same room on the left keeps it centred over the box. */
  const int caption_room = caption_w + 2 * GetSystemMetrics(SM_CXSIZE) + 2 * cxb;
  int cw = std::max({2 * margin_x + icon_w + icon_gap + text_w, 2 * margin_x + buttons_w,
                     caption_room});
  cw = std::min(cw, scr_w - frame_x);
  text_w = std::min(text_w, std::max(cxb, cw - 2 * margin_x - icon_w - icon_gap));
  const int body_h = std::max(text_h, icon_h);
  int ch = margin_y + body_h + margin_y + l.button_h + margin_y;
  if (ch > scr_h - frame_y) {
    /* Text taller than the screen: the box stops at its edge and the
       text is cut at the bottom. */
    ch = scr_h - frame_y;
    text_h = std::max(cyb, ch - 3 * margin_y - l.button_h);
  }
  l.client_w = cw;
  l.client_h = ch;
  /* Icon and text side by side, the pair centred in the box. */
  const int pair_w = icon_w + icon_gap + text_w;
  const int pair_x = std::max(margin_x, (cw - pair_w) / 2);
  l.icon_x = pair_x;
  l.icon_y = margin_y + (std::min(body_h, ch) - icon_h) / 2;
  const int text_x = pair_x + icon_w + icon_gap;
  const int text_y = margin_y + std::max(0, (body_h - text_h) / 2);
  l.text = RECT{text_x, text_y, text_x + text_w, text_y + text_h};
  l.button_x = (cw - buttons_w) / 2;
  l.button_y = ch - margin_y - l.button_h;
  return l;
}

/* Moves the box and its items where the layout puts them: the box centred
   across the screen, a third of the way down. */
void PlaceBox(HWND hdlg, const Layout& l, bool has_icon, const std::vector<Button>& buttons) {
  const int scr_w = GetSystemMetrics(SM_CXSCREEN), scr_h = GetSystemMetrics(SM_CYSCREEN);
  const int w = l.client_w + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  const int h = l.client_h + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
  MoveWindow(hdlg, std::max(0, (scr_w - w) / 2), std::max(0, (scr_h - h) / 3), w, h, FALSE);
  if (has_icon) {
    HWND first = GetWindow(hdlg, GW_CHILD);
    if (first) MoveWindow(first, l.icon_x, l.icon_y, GetSystemMetrics(SM_CXICON),
                          GetSystemMetrics(SM_CYICON), FALSE);
  }
  MoveWindow(GetDlgItem(hdlg, kTextId), l.text.left, l.text.top, l.text.right - l.text.left,
             l.text.bottom - l.text.top, FALSE);
  int x = l.button_x;
  for (const Button& b : buttons) {
    MoveWindow(GetDlgItem(hdlg, b.id), x, l.button_y, l.button_w, l.button_h, FALSE);
    x += l.button_w + l.button_gap;
  }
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

  Layout l = LayoutBox(t, c, icon != 0, buttons);
  DlgSpec layout;
  layout.caption = c;
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN |
               ((type & MB_SYSTEMMODAL) ? DS_SYSMODAL : 0);
  /* The template is made in dialog units; the box and its items are then
     placed in pixels from the layout. */
  if (icon) {
    char name[8];
    snprintf(name, sizeof name, "#%d", icon);
    layout.items.push_back(DlgItemSpec{"static", name, 0, 0, 0, 16, 16, SS_ICON});
  }
  layout.items.push_back(DlgItemSpec{"static", t, (WORD)kTextId, 0, 0, 8, 8,
                                   SS_LEFT | SS_NOPREFIX});
  for (const Button& b : buttons)
    layout.items.push_back(
        DlgItemSpec{"button", b.text, (WORD)b.id, 0, 0, 8, 8, BS_PUSHBUTTON | WS_TABSTOP});

  HWND top_owner = owner && IsWindow(owner) ? WndTopLevel(owner) : 0;
  HINSTANCE inst = top_owner ? GetWindowWord(top_owner, GWW_HINSTANCE) : 0;
  /* WM_INITDIALOG's lParam is only known after the buttons exist: make the
     box, then hand the default button in through a second step. */
  HWND hdlg = DialogCreate(inst, layout, top_owner, nullptr, 0, true);
  if (!hdlg) return 0;
  PlaceBox(hdlg, l, icon != 0, buttons);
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
