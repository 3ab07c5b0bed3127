// Dialogs: creation from templates, the modal loop, DefDlgProc and the
// dialog items.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "user/controls_internal.h"
#include "user/dialog_internal.h"
#include "win16/gdi.h"
#include "win16/resource.h"

namespace user {
namespace {

// Reserved per dialog window as the class's extra window bytes.
constexpr int kDialogExtra = 30; /* DLGWINDOWEXTRA */
// Name of the dialog class; DlgState compares a window's class name against it to tell dialogs
// from other windows.
const char kDialogClass[] = "#32770";

// Attached to a dialog by DialogCreate, replacing whatever state the window already had.
// DefDlgProc, the modal loop and EndDialog read and write it.
struct DialogState : Internal {
  DLGPROC proc = nullptr;
  std::string templ;          /* template name; "" for a message box */
  bool modal = false;
  // Set together with result by EndDialog. The modal loop checks it before each wait.
  bool ended = false;
  int result = 0;
  WORD def_id = IDOK;         /* DM_GETDEFID when no default push button */
  bool has_def_id = false;    /* DM_SETDEFID was sent */
  HWND saved_focus = 0;       /* restored when the dialog is activated again */
};

// Modal dialogs in the order they started, innermost last. It is heap-allocated once and never
// deleted, so it outlives other statics.
std::vector<HWND>& ModalStack() {
  static auto* v = new std::vector<HWND>();
  return *v;
}

// The dialog created with DS_SYSMODAL, or 0. SystemModalWindow ignores it once the window is gone.
HWND g_sysmodal = 0;

// Null unless hdlg is a live window of the dialog class holding a DialogState, so callers may pass
// any window.
DialogState* DlgState(HWND hdlg) {
  Wnd* w = WndGet(hdlg);
  if (!w || !w->cls || !NameEquals(w->cls->name.c_str(), kDialogClass)) return nullptr;
  return dynamic_cast<DialogState*>(w->internal);
}

// A null control gives 0, meaning no flags. The message is passed so a control can answer per key.
LRESULT DlgCode(HWND ctl, const MSG* msg) {
  return ctl ? SendMessage(ctl, WM_GETDLGCODE, 0, (LPARAM)msg) : 0;
}

/* A control the keyboard can reach: shown and enabled itself (the dialog
   may not be shown yet). */
bool Usable(HWND ctl) {
  // Checks the control's own WS_VISIBLE bit instead of IsWindowVisible, which would also require
  // the parents to be shown.
  return (GetWindowLong(ctl, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(ctl);
}

/* The control of hdlg that holds or contains hwnd. */
HWND ChildOf(HWND hdlg, HWND hwnd) {
  // Climbs parents until one whose parent is hdlg. A direct child is returned as is; a window
  // outside hdlg, or 0, gives 0.
  while (hwnd && GetParent(hwnd) != hdlg) {
    Wnd* w = WndGet(hwnd);
    if (!w || !w->parent) return 0;
    hwnd = w->parent;
  }
  return hwnd;
}

/* Focus moved by the keyboard: an edit gets its whole text selected. */
void KeyboardFocus(HWND ctl) {
  if (!ctl) return;
  SetFocus(ctl);
  if (DlgCode(ctl, nullptr) & DLGC_HASSETSEL) SendMessage(ctl, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
}

HWND DefaultButton(HWND hdlg) {
  Wnd* d = WndGet(hdlg);
  if (!d) return 0;
  // The first child in child order whose code marks it as the default push button.
  for (HWND c : d->children)
    if (DlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) return c;
  return 0;
}

WORD DefaultId(HWND hdlg) {
  DialogState* s = DlgState(hdlg);
  // An id set by DM_SETDEFID wins, even if no control has it. Otherwise the default push button's
  // id is used, otherwise IDOK.
  if (s && s->has_def_id) return s->def_id;
  HWND b = DefaultButton(hdlg);
  return b ? (WORD)GetDlgCtrlID(b) : (WORD)IDOK;
}

/* Presses the button `id` as a click would: WM_COMMAND (id, BN_CLICKED),
   unless the button is there and disabled. */
void PressButton(HWND hdlg, WORD id) {
  HWND ctl = GetDlgItem(hdlg, id);
  // A missing control still sends the command, with a null handle, so IDOK and IDCANCEL reach the
  // dialog without such buttons. Only a present but disabled button beeps instead.
  if (ctl && !IsWindowEnabled(ctl)) {
    MessageBeep(0);
    return;
  }
  SendMessage(hdlg, WM_COMMAND, id, MAKELPARAM(ctl, BN_CLICKED));
}

/* The first '&'-marked character of a text, 0 when none. */
char Mnemonic(const std::string& text) {
  // "&&" is a literal ampersand and is skipped, and a trailing '&' marks nothing. For example,
  // "Save && &Quit" gives 'Q'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return (char)toupper((unsigned char)text[i + 1]);
  }
  return 0;
}

bool DoMnemonic(HWND hdlg, BYTE ch) {
  Wnd* d = WndGet(hdlg);
  if (!d || !ch) return false;
  char want = (char)toupper(ch);
  // Works on a copy, because pressing or focusing runs code that may add or remove children.
  std::vector<HWND> kids = d->children;
  for (size_t i = 0; i < kids.size(); ++i) {
    Wnd* c = WndGet(kids[i]);
    // Both sides are upper-cased, so matching ignores case. The first matching child in child
    // order acts.
    if (!c || Mnemonic(c->text) != want) continue;
    LRESULT code = DlgCode(kids[i], nullptr);
    // Tested before Usable, so a hidden or disabled label still passes focus on. A label with no
    // usable tab stop after it still counts as handled.
    if (code & DLGC_STATIC) {
      /* A label gives the focus to the next control that takes it. */
      for (size_t k = i + 1; k < kids.size(); ++k) {
        Wnd* n = WndGet(kids[k]);
        if (n && (n->style & WS_TABSTOP) && Usable(kids[k])) {
          KeyboardFocus(kids[k]);
          return true;
        }
      }
      return true;
    }
    if (!Usable(kids[i])) continue;
    if (code & DLGC_BUTTON) {
      // Push buttons are pressed directly through PressButton's disabled check. Check boxes and
      // radio buttons get focus and a space press and release, so their own click logic toggles
      // the check and notifies.
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        PressButton(hdlg, c->id);
      } else {
        SetFocus(kids[i]);
        SendMessage(kids[i], WM_KEYDOWN, VK_SPACE, 0);
        SendMessage(kids[i], WM_KEYUP, VK_SPACE, 0);
      }
      return true;
    }
    KeyboardFocus(kids[i]);
    return true;
  }
  return false;
}

// Horizontal units are quarters of the base width in the low word; vertical units are eighths of
// the base height in the high word. With base 8 by 16, 10 units give 10*8/4 = 20 pixels across and
// 10*16/8 = 20 down, with integer division truncating.
int DuX(int du, LONG base) { return du * LOWORD(base) / 4; }
int DuY(int du, LONG base) { return du * HIWORD(base) / 8; }

// Every message to a dialog goes through DefDlgProc, which offers it to the dialog procedure
// first.
LRESULT DialogWndProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(hdlg, msg, wParam, lParam);
}

}  // namespace

void DialogRegisterClass() {
  // Also forgets all modal and system-modal dialogs, so a fresh desktop starts with none up.
  ClassRegisterSystem(kDialogClass, DialogWndProc, kDialogExtra, CS_SAVEBITS);
  ModalStack().clear();
  g_sysmodal = 0;
}

int DialogUnitsToPixelsX(int du) { return DuX(du, GetDialogBaseUnits()); }
int DialogUnitsToPixelsY(int du) { return DuY(du, GetDialogBaseUnits()); }

bool IsDialogWindow(HWND hwnd) { return DlgState(hwnd) != nullptr; }

// Returns hwnd itself if it is a dialog, else the nearest dialog among its ancestors, else 0.
HWND DialogOf(HWND hwnd) {
  for (HWND h = hwnd; h; h = GetParent(h)) {
    if (IsDialogWindow(h)) return h;
    Wnd* w = WndGet(h);
    if (!w || !w->parent) break;
  }
  return 0;
}

const char* DialogTemplateName(HWND hdlg) {
  DialogState* s = DlgState(hdlg);
  return s ? s->templ.c_str() : "";
}

HWND DialogTopModal() {
  // Dead handles are dropped only from the top; a dead one further down stays until it reaches the
  // top.
  auto& st = ModalStack();
  while (!st.empty() && !IsWindow(st.back())) st.pop_back();
  return st.empty() ? 0 : st.back();
}

void SubclassDialogProc(HWND hdlg, DLGPROC proc) {
  DialogState* s = DlgState(hdlg);
  if (s) s->proc = proc;
}

HWND SystemModalWindow() { return IsWindow(g_sysmodal) ? g_sysmodal : 0; }

// Null strings become empty, a null item class becomes "static", and a null item list reads no
// items.
DlgSpec SpecFromResource(const DIALOGRES* res) {
  DlgSpec layout;
  layout.name = res->name ? res->name : "";
  layout.caption = res->caption ? res->caption : "";
  layout.style = res->style;
  layout.x = res->x;
  layout.y = res->y;
  layout.cx = res->cx;
  layout.cy = res->cy;
  for (int i = 0; i < res->itemCount && res->items; ++i) {
    const DIALOGITEMRES& it = res->items[i];
    layout.items.push_back(DlgItemSpec{it.className ? it.className : "static",
                                     it.text ? it.text : "", it.id, it.x, it.y, it.cx, it.cy,
                                     it.style});
  }
  return layout;
}

HWND DialogCreate(HINSTANCE instance, const DlgSpec& layout, HWND owner, DLGPROC proc,
                  LPARAM param, bool modal) {
  EnsureStarted();
  LONG base = GetDialogBaseUnits();
  // The dialog is always created hidden; the caller shows it. A template without WS_CHILD becomes
  // a popup.
  DWORD style = layout.style & ~WS_VISIBLE;
  if (!(style & WS_CHILD)) style |= WS_POPUP;
  /* The template gives the client area; the window adds its frame. */
  int fx = 0, fy = 0, cap = 0;
  // The caption counts only when both bits of WS_CAPTION are set. A thick frame takes precedence
  // over a dialog frame, which takes precedence over a thin border.
  if ((style & WS_CAPTION) == WS_CAPTION) cap = GetSystemMetrics(SM_CYCAPTION);
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if ((style & DS_MODALFRAME) || (style & WS_CAPTION) == WS_DLGFRAME) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  int x = DuX(layout.x, base), y = DuY(layout.y, base);
  // Template coordinates are relative to the owner's client origin unless DS_ABSALIGN is set or
  // there is no live owner; then they are screen pixels.
  if (owner && !(style & DS_ABSALIGN) && IsWindow(owner)) {
    POINT o = {0, 0};
    ClientToScreen(owner, &o);
    x += o.x;
    y += o.y;
  }
  // With base 8 by 16, a 100 by 50 unit template with a caption and modal frame gives 200+2*4 =
  // 208 by 100+2*4+20 = 128 pixels.
  int cx = DuX(layout.cx, base) + 2 * fx, cy = DuY(layout.cy, base) + 2 * fy + cap;
  HWND hdlg = CreateWindow(kDialogClass, layout.caption.c_str(), style, x, y, cx, cy, owner, 0,
                           instance, nullptr);
  if (!hdlg) return 0;
  DialogState* s = new DialogState();
  s->proc = proc;
  s->templ = layout.name;
  s->modal = modal;
  Wnd* w = WndGet(hdlg);
  // Whatever internal state the window gained during creation is freed, so DlgState finds the
  // DialogState from here on.
  delete w->internal;
  w->internal = s;
  // The owner is stored as its top-level window, not the child that was passed.
  w->owner = owner ? WndTopLevel(owner) : 0;
  for (const DlgItemSpec& it : layout.items) {
    // Items are always made visible children of the dialog, sized in dialog units. The item id
    // travels in the menu parameter.
    HWND c = CreateWindow(it.cls.c_str(), it.text.c_str(), it.style | WS_CHILD | WS_VISIBLE,
                          DuX(it.x, base), DuY(it.y, base), DuX(it.cx, base), DuY(it.cy, base),
                          hdlg, (HMENU)it.id, instance, nullptr);
    if (!c) {
      fprintf(stderr, "win16: dialog %s: control %u of class \"%s\" cannot be made\n",
              layout.name.c_str(), (unsigned)it.id, it.cls.c_str());
      // One item that cannot be made destroys the whole dialog and returns 0.
      DestroyWindow(hdlg);
      return 0;
    }
  }
  // The first tab stop; it is WM_INITDIALOG's wParam, and WM_INITDIALOG is sent only when there is
  // a dialog procedure.
  HWND first = GetNextDlgTabItem(hdlg, 0, FALSE);
  /* WM_INITDIALOG is sent, once every control exists: it reaches the
     dialog procedure through the dialog's window procedure. */
  if (proc && SendMessage(hdlg, WM_INITDIALOG, first, param)) {
    // A nonzero answer puts the focus on the first tab stop; zero leaves the focus where the
    // procedure set it. The procedure may have destroyed the dialog meanwhile.
    if (IsWindow(hdlg) && first) KeyboardFocus(first);
  }
  // A dialog destroyed during WM_INITDIALOG yields 0.
  if (!IsWindow(hdlg)) return 0;
  if (layout.style & DS_SYSMODAL) g_sysmodal = hdlg;
  return hdlg;
}

// Returns the EndDialog result, or -1 if there is no dialog state or GetMessage returns 0. After
// the loop, the dialog is removed from the stack, the owner re-enabled, the system-modal mark
// cleared, the dialog destroyed and the owner reactivated, in that order.
int DialogRunModal(HWND hdlg, HWND owner) {
  DialogState* s = DlgState(hdlg);
  if (!s) return -1;
  s->modal = true;
  ModalStack().push_back(hdlg);
  // The owner is re-enabled later only if this call disabled it, so a nested box over an already
  // disabled owner leaves it disabled.
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  // EndDialog may already have run inside WM_INITDIALOG; the dialog is then never shown and the
  // loop exits at once.
  if (!s->ended) {
    HWND keep_focus = GetFocus();
    ShowWindow(hdlg, SW_SHOW);
    // Showing may move the focus, so the focus set during WM_INITDIALOG is put back.
    if (keep_focus && IsChild(hdlg, keep_focus) && GetFocus() != keep_focus) SetFocus(keep_focus);
    char caption[256];
    GetWindowText(hdlg, caption, sizeof caption);
    if (!s->templ.empty()) NoteDialog(s->templ.c_str(), caption);
  }
  int result = 0;
  while (true) {
    // Fetched again each turn, because a dispatched message may have destroyed the dialog.
    s = DlgState(hdlg);
    if (!s) break;                      /* destroyed under us */
    if (s->ended) {
      result = s->result;
      break;
    }
    MSG m;
    if (!GetMessage(&m, 0, 0, 0)) {
      // WM_QUIT is posted again so the outer message loop also sees it and ends.
      if (m.message == WM_QUIT) PostQuitMessage((int)m.wParam);
      result = -1;                      /* the wait can never end, or the task quits */
      break;
    }
    // Only messages for other windows come back FALSE and are dispatched here.
    if (!IsDialogMessage(hdlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  auto& st = ModalStack();
  // Removed wherever it sits, not only from the top.
  st.erase(std::remove(st.begin(), st.end(), hdlg), st.end());
  if (owner_was_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (g_sysmodal == hdlg) g_sysmodal = 0;
  if (IsWindow(hdlg)) DestroyWindow(hdlg);
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return result;
}

}  // namespace user

using namespace user;

// A missing template prints a note and returns -1, the same value as a failed creation. The owner
// is raised to its top-level window for both placement and disabling.
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dlgProc,
                   LPARAM initParam) {
  const DIALOGRES* res = FindDialogTemplate(instance, templateName);
  if (!res) {
    fprintf(stderr, "win16: DialogBox: no dialog template \"%s\" in module %u\n",
            IS_INTRESOURCE(templateName) ? "#id" : templateName, (unsigned)instance);
    return -1;
  }
  HWND top_owner = owner ? WndTopLevel(owner) : 0;
  HWND hdlg = DialogCreate(instance, SpecFromResource(res), top_owner, dlgProc, initParam, true);
  if (!hdlg) return -1;
  return DialogRunModal(hdlg, top_owner);
}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dlgProc) {
  return DialogBoxParam(instance, templateName, owner, dlgProc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dlgProc,
                       LPARAM initParam) {
  const DIALOGRES* res = FindDialogTemplate(instance, templateName);
  if (!res) return 0;
  HWND hdlg = DialogCreate(instance, SpecFromResource(res), owner, dlgProc, initParam, false);
  // Shown and noted only when the template has WS_VISIBLE. Modeless dialogs never enter the modal
  // stack.
  if (hdlg && (res->style & WS_VISIBLE)) {
    ShowWindow(hdlg, SW_SHOW);
    char caption[256];
    GetWindowText(hdlg, caption, sizeof caption);
    NoteDialog(res->name, caption);
  }
  return hdlg;
}

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dlgProc) {
  return CreateDialogParam(instance, templateName, owner, dlgProc, 0);
}

// Only marks the dialog. The modal loop destroys it; a modeless dialog stays until it is
// destroyed.
void EndDialog(HWND hdlg, int result) {
  DialogState* s = DlgState(hdlg);
  if (!s) return;
  s->ended = true;
  s->result = result;
  if (!s->modal) return;
  /* Wake the modal loop should it be waiting. */
  PostMessage(hdlg, WM_NULL, 0, 0);
}

LRESULT DefDlgProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState* s = DlgState(hdlg);
  if (s && s->proc) {
    // The dialog procedure sees every message first. If it returns nonzero, a nonzero
    // DWL_MSGRESULT is returned in place of that BOOL, except for the three messages whose value
    // the procedure returns directly. If the procedure destroyed the dialog, no default handling
    // follows.
    BOOL handled = s->proc(hdlg, msg, wParam, lParam);
    if (!IsWindow(hdlg)) return handled;
    if (handled) {
      if (msg == WM_INITDIALOG || msg == WM_GETDLGCODE || msg == WM_CTLCOLOR) return handled;
      return GetWindowLong(hdlg, DWL_MSGRESULT) ? GetWindowLong(hdlg, DWL_MSGRESULT) : handled;
    }
  }
  switch (msg) {
    case WM_CLOSE:
      /* As the system menu's Close: the dialog's cancel command. */
      PostMessage(hdlg, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(hdlg, IDCANCEL), BN_CLICKED));
      return 0;
    case DM_GETDEFID:
      // Always reports a default id, with DC_HASDEFID in the high word.
      return MAKELONG(DefaultId(hdlg), DC_HASDEFID);
    case DM_SETDEFID:
      if (s) {
        s->def_id = wParam;
        s->has_def_id = true;
      }
      return TRUE;
    case WM_NEXTDLGCTL: {
      // A nonzero lParam means wParam is the control to focus. Otherwise a nonzero wParam steps to
      // the previous tab stop, so WM_NEXTDLGCTL(0, 0) moves to the next one.
      HWND to = lParam ? (HWND)wParam : GetNextDlgTabItem(hdlg, GetFocus(), wParam != 0);
      KeyboardFocus(to);
      return 0;
    }
    case WM_ACTIVATE:
      // On deactivation, the focused control is remembered. On activation, a focus already inside
      // is kept; otherwise the remembered control gets it back, if it still exists inside.
      if (s && LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(hdlg, f)) s->saved_focus = f;
        return 0;
      }
      if (s) {
        HWND f = GetFocus();
        if (f && IsChild(hdlg, f)) return 0;
        if (s->saved_focus && IsWindow(s->saved_focus) && IsChild(hdlg, s->saved_focus))
          SetFocus(s->saved_focus);
        return 0;
      }
      // A window with no dialog state falls through to DefWindowProc, which focuses the window
      // itself.
      break;
    case WM_GETDLGCODE:
      return 0;
  }
  return DefWindowProc(hdlg, msg, wParam, lParam);
}

BOOL IsDialogMessage(HWND hdlg, LPMSG msg) {
  if (!msg || !IsWindow(hdlg)) return FALSE;
  // Messages for windows outside the dialog return FALSE, for the caller to dispatch.
  if (msg->hwnd != hdlg && !IsChild(hdlg, msg->hwnd)) return FALSE;
  /* Input for a disabled dialog (a nested modal box is up) goes nowhere. */
  if (IsInputMessage(msg->message) && !WndEnabledChain(msg->hwnd)) return TRUE;
  // The target's code decides which keys the dialog takes over; DLGC_WANTALLKEYS leaves every key
  // to the control.
  LRESULT code = DlgCode(msg->hwnd, msg);
  if (!(code & DLGC_WANTALLKEYS)) {
    switch (msg->message) {
      case WM_KEYDOWN:
        switch (msg->wParam) {
          case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            // Steps from the dialog child that holds the focus, so the focus inside a nested
            // window still counts. Shift held, a negative key state, steps backward.
            KeyboardFocus(GetNextDlgTabItem(hdlg, ChildOf(hdlg, GetFocus()),
                                            GetKeyState(VK_SHIFT) < 0));
            return TRUE;
          case VK_LEFT:
          case VK_UP:
          case VK_RIGHT:
          case VK_DOWN:
            if (code & DLGC_WANTARROWS) break;
            // Up and Left go to the previous item, Right and Down to the next, wrapping within the
            // group.
            KeyboardFocus(GetNextDlgGroupItem(hdlg, ChildOf(hdlg, GetFocus()),
                                              msg->wParam == VK_LEFT || msg->wParam == VK_UP));
            return TRUE;
          case VK_RETURN: {
            /* Enter presses the focused push button, else the default one
               (IDOK when the dialog has none). */
            HWND f = ChildOf(hdlg, GetFocus());
            // Focus in an edit with IDOK as the default id presses IDOK. Focus on a push button
            // presses that button.
            LRESULT fc = DlgCode(f, nullptr);
            WORD id = (fc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? (WORD)GetDlgCtrlID(f)
                                                                          : DefaultId(hdlg);
            PressButton(hdlg, id);
            return TRUE;
          }
          case VK_ESCAPE:
            /* Esc is IDCANCEL, with or without a Cancel button. */
            PressButton(hdlg, IDCANCEL);
            return TRUE;
        }
        break;
      case WM_CHAR:
        // Tab, Enter and Esc characters are swallowed; their key-down already acted.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return TRUE;
        // Plain characters act as mnemonics only when the focused control does not want
        // characters, so typing into an edit is not taken.
        if (!(code & DLGC_WANTCHARS) && DoMnemonic(hdlg, (BYTE)msg->wParam)) return TRUE;
        break;
      case WM_SYSCHAR:
        if (DoMnemonic(hdlg, (BYTE)msg->wParam)) return TRUE;
        // Alt with a key that matches no mnemonic beeps and is consumed.
        MessageBeep(0);
        return TRUE;
    }
  }
  // Anything not taken over is dispatched here and reported TRUE, so the caller must not dispatch
  // it again.
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

HWND GetDlgItem(HWND hdlg, int id) {
  Wnd* d = WndGet(hdlg);
  if (!d) return 0;
  for (HWND c : d->children) {
    Wnd* w = WndGet(c);
    // Only direct children are searched, and ids compare as 16 bits.
    if (w && w->id == (WORD)id) return c;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  // Top-level windows report 0.
  return (w && w->parent) ? w->id : 0;
}

void SetDlgItemText(HWND hdlg, int id, LPCSTR text) { SetWindowText(GetDlgItem(hdlg, id), text); }

int GetDlgItemText(HWND hdlg, int id, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Emptied first, so a missing item leaves "" in the buffer.
  buffer[0] = 0;
  return GetWindowText(GetDlgItem(hdlg, id), buffer, maxCount);
}

void SetDlgItemInt(HWND hdlg, int id, UINT value, BOOL isSigned) {
  char buf[16];
  // Signed values use the low 16 bits as a short, so 65535 shows as "-1".
  if (isSigned) snprintf(buf, sizeof buf, "%d", (int)(short)value);
  else snprintf(buf, sizeof buf, "%u", (unsigned)value);
  SetDlgItemText(hdlg, id, buf);
}

UINT GetDlgItemInt(HWND hdlg, int id, BOOL* translated, BOOL isSigned) {
  char buf[32];
  if (translated) *translated = FALSE;
  GetDlgItemText(hdlg, id, buf, sizeof buf);
  char* end = nullptr;
  long v = strtol(buf, &end, 10);
  // The text must be a decimal number with nothing after it. Empty text or text such as "12a"
  // returns 0 with *translated FALSE.
  if (end == buf || *end) return 0;
  // Out of 16-bit range (-32768..32767 signed, 0..65535 unsigned) also returns 0 untranslated.
  if (isSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535)) return 0;
  if (translated) *translated = TRUE;
  return (UINT)v;
}

LRESULT SendDlgItemMessage(HWND hdlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(hdlg, id);
  // A missing item gives 0, and nothing is sent.
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

void CheckDlgButton(HWND hdlg, int id, UINT check) {
  SendDlgItemMessage(hdlg, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND hdlg, int id) {
  return (UINT)SendDlgItemMessage(hdlg, id, BM_GETCHECK, 0, 0);
}

HWND GetNextDlgTabItem(HWND hdlg, HWND ctl, BOOL previous) {
  Wnd* d = WndGet(hdlg);
  if (!d || d->children.empty()) return 0;
  std::vector<HWND> kids = d->children;
  int n = (int)kids.size();
  // A ctl that is not a child, or 0, starts at one end: forward from the last child, so the first
  // tab stop comes first, and backward from index 0, so the search starts at the last child.
  int at = (int)(std::find(kids.begin(), kids.end(), ctl) - kids.begin());
  if (at >= n) at = previous ? 0 : n - 1;
  for (int k = 1; k <= n; ++k) {
    // Adding 2n keeps the index nonnegative: with n = 5 and at = 0, stepping back gives (0-1+10)%5
    // = 4. At k = n the search reaches ctl itself, and if no tab stop is found ctl is returned.
    int i = previous ? (at - k + n * 2) % n : (at + k) % n;
    Wnd* w = WndGet(kids[i]);
    if (w && (w->style & WS_TABSTOP) && Usable(kids[i])) return kids[i];
  }
  return ctl;
}

HWND GetNextDlgGroupItem(HWND hdlg, HWND ctl, BOOL previous) {
  Wnd* d = WndGet(hdlg);
  if (!d || !ctl) return ctl;
  std::vector<HWND> kids = d->children;
  int n = (int)kids.size();
  int at = (int)(std::find(kids.begin(), kids.end(), ctl) - kids.begin());
  if (at >= n) return ctl;
  /* The group runs from a WS_GROUP control to the next one. */
  int first = at;
  while (first > 0 && !(WndGet(kids[first])->style & WS_GROUP)) --first;
  // The group starts at the nearest WS_GROUP child at or before ctl (or index 0) and ends before
  // the next WS_GROUP child after it (or the end).
  int last = at + 1;
  while (last < n && !(WndGet(kids[last])->style & WS_GROUP)) ++last;
  int size = last - first;
  for (int k = 1; k < size; ++k) {
    // The index wraps inside the group: with first = 2, size 3 and at = 4, stepping forward gives
    // 2 + (2+1)%3 = 2. Only Usable is required; group items need no WS_TABSTOP.
    int i = first + (previous ? (at - first - k + size * 2) % size : (at - first + k) % size);
    if (Usable(kids[i])) return kids[i];
  }
  return ctl;
}

// The window argument is ignored. Each edge is converted separately with the global base units.
void MapDialogRect(HWND, LPRECT rect) {
  if (!rect) return;
  LONG base = GetDialogBaseUnits();
  rect->left = DuX(rect->left, base);
  rect->right = DuX(rect->right, base);
  rect->top = DuY(rect->top, base);
  rect->bottom = DuY(rect->bottom, base);
}
