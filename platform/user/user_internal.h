/*
 * user_internal.h - USER's private records: window classes, windows, the
 * per-task queues and the timers, shared by the files of platform/user (the
 * input devices among them). Not part of the API.
 *
 * Window handles are 16-bit values from 0x1000 up, never reused while the
 * desktop is open unless all 61000 have been handed out. The desktop window
 * is a real record (handle kDesktopHwnd) whose children are the top-level
 * windows; each window's `children` lists its children in z-order, topmost
 * first.
 */
#ifndef WIN16_USER_INTERNAL_H
#define WIN16_USER_INTERNAL_H

#include <deque>
#include <string>
#include <vector>

#include "win16/types.h"
#include "win16/user.h"

namespace user {

constexpr HWND kDesktopHwnd = 0x0800;
constexpr int kMaxExtraBytes = 64;   /* class or window extra bytes */

struct WndClass {
  std::string name;                 /* compared without regard to case */
  ATOM atom = 0;                    /* 0xC000 + slot */
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;                /* 0..kMaxExtraBytes */
  int wnd_extra = 0;                /* 0..kMaxExtraBytes */
  HINSTANCE instance = 0;           /* 0 for the system classes */
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  std::vector<BYTE> extra;          /* cls_extra bytes */
  bool system = false;              /* static, button, edit, listbox, dialog */
};

/* Internal state of a built-in control or dialog, freed with its window. */
struct Internal {
  virtual ~Internal() = default;
};

struct Wnd {
  HWND hwnd = 0;
  WndClass* cls = nullptr;
  HINSTANCE instance = 0;           /* GWW_HINSTANCE */
  HINSTANCE task = 0;               /* task that created it; its queue */
  HWND parent = 0;                  /* children: the parent; else 0 */
  HWND owner = 0;                   /* pop-ups: the owner; else 0 */
  DWORD style = 0;
  DWORD ex_style = 0;
  WORD id = 0;                      /* children: the control id */
  RECT rect = {0, 0, 0, 0};         /* window rect, parent client coords */
  std::string text;
  WNDPROC proc = nullptr;
  std::vector<BYTE> extra;          /* cls->wnd_extra bytes */
  std::vector<HWND> children;       /* z-order, topmost first */
  HWND last_active_popup = 0;
  bool destroying = false;          /* WM_DESTROY sent or on its way */
  bool iconic = false;
  bool zoomed = false;
  Internal* internal = nullptr;     /* control or dialog state */
  int vscroll_min = 0;              /* SetScrollRange SB_VERT; min <= max */
  int vscroll_max = 0;
  int vscroll_pos = 0;              /* SetScrollPos SB_VERT, within the range */
  int hscroll_min = 0;              /* the same for SB_HORZ (kept, not drawn) */
  int hscroll_max = 0;
  int hscroll_pos = 0;
};

/* ---- windows (window.cpp) ---- */
Wnd* WndGet(HWND hwnd);            /* nullptr for 0, unknown or destroyed */
Wnd* WndDesktop();                 /* created on demand */
WndClass* ClassFind(LPCSTR name, HINSTANCE instance);
void ClassRegisterSystem(LPCSTR name, WNDPROC proc, int wnd_extra, UINT style);
/* The top-level window that contains hwnd (hwnd itself when top-level). */
HWND WndTopLevel(HWND hwnd);
/* Whether hwnd and every parent up to its top-level window are enabled. */
bool WndEnabledChain(HWND hwnd);
bool WndVisibleChain(HWND hwnd);
/* Client area origin in screen coordinates and client size. */
POINT WndClientOrigin(const Wnd* w);
RECT WndClientRectLocal(const Wnd* w);   /* client rect in window coords */
/* The vertical scroll bar of a WS_VSCROLL window in window coordinates:
   SM_CXVSCROLL wide, right of the client area and as tall; empty without
   WS_VSCROLL. */
RECT WndVScrollRectLocal(const Wnd* w);
/* ---- scroll bars (scroll.cpp) ---- */
/* WM_NCHITTEST: HTCLIENT, HTVSCROLL, HTCAPTION, HTSYSMENU, HTBORDER or
   HTNOWHERE for a point in screen coordinates. */
LRESULT NcHitTest(HWND hwnd, POINT screen);
/* WM_NCLBUTTONDOWN on the vertical scroll bar: WM_VSCROLL with the part's
   code, then SB_ENDSCROLL. */
void NcLButtonDown(HWND hwnd, WPARAM hit, POINT screen);
/* SetScrollRange; hide_empty false keeps a vertical bar shown (grey) with
   an empty range, as LBS_DISABLENOSCROLL asks. */
void ScrollSetRange(HWND hwnd, int bar, int minPos, int maxPos, bool redraw, bool hide_empty);
void WndForEachTopLevel(void (*fn)(HWND, void*), void* ctx);
/* All windows of a task (creation order), for task teardown. */
std::vector<HWND> WndListOfTask(HINSTANCE task);
/* Drops the window classes a task registered, when it ends (its instance
   handle may be given to a later task). */
void ClassRemoveTask(HINSTANCE task);
void WndResetAll();                /* desktop closed */
/* Case-insensitive equality of two names. */
bool NameEquals(const char* a, const char* b);
/* Bounded copy: at most size - 1 characters and a zero; returns the count. */
int CopyText(char* dst, int size, const char* src);

/* ---- focus (focus.cpp) ---- */
void FocusWindowDestroyed(HWND hwnd);
void FocusWindowDisabled(HWND hwnd);
void FocusReset();
/* Key state as the keyboard reports it (GetKeyState). */
void KeyStateSet(int vk, bool down);
/* Mouse position as the mouse reports it (GetCursorPos). */
void CursorMoveTo(int x, int y);

/* ---- queues, sending and timers (message.cpp, timer.cpp) ---- */
/* Runs the window's procedure with the window's task current; `posted`
   tells the spy how the message came. */
LRESULT CallProc(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallProcAs(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, bool posted);
/* Whether the last wait of any task failed for good. */
bool QueueWaitFailed();
bool QueueHasMessages(HINSTANCE task);
/* Posts an input message (mouse or keyboard) for hwnd: dropped, FALSE,
   when hwnd or one of its parents is disabled. */
BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/* Posts keyboard input: it goes to the window that has the focus (or the
   active window) when it is read. FALSE when no window takes it now. */
BOOL PostKeyboard(UINT msg, WPARAM wParam, LPARAM lParam);
void QueueRemoveWindow(HWND hwnd);
void QueueRemoveTask(HINSTANCE task);
void QueueResetAll();
/* Whether the message is mouse or keyboard input. */
bool IsInputMessage(UINT msg);

struct Timer {
  HWND hwnd;
  UINT id;
  UINT elapse;                      /* ms, at least 1 */
  TIMERPROC proc;
  HINSTANCE task;
  DWORD due;                        /* desktop clock, ms */
};
/* The due timer of `task` that matches the window filter as a WM_TIMER;
   `fire` takes it (its next due time is one period from now). False when
   none is due. */
bool TimerTakeDue(HINSTANCE task, HWND filter, MSG* out, bool fire);
/* Earliest due time among timers that `usable` accepts; false when none. */
bool TimerNextDue(bool (*usable)(const Timer&, void*), void* ctx, DWORD* due);
void TimerRemoveWindow(HWND hwnd);
void TimerRemoveTask(HINSTANCE task);
void TimerResetAll();
bool TimerAnyDue(HINSTANCE task);
std::vector<HINSTANCE> TimerTasks();

/* Desktop clock (ms) and its advance, through the KERNEL. */
DWORD ClockMs();
void ClockJumpTo(DWORD ms);

/* ---- resources (resource.cpp) ---- */
void ResourcesDropInstances();     /* desktop closed: instance handles die */

/* ---- dialogs (dialog.cpp) ---- */
/* The dialog that contains hwnd (hwnd itself when it is a dialog), 0. */
HWND DialogOf(HWND hwnd);
bool IsDialogWindow(HWND hwnd);
/* Runs the modal loop of an already-made dialog; returns its result. */
int DialogRunModal(HWND hdlg, HWND owner);
/* Template name the dialog was made from ("" for a message box). */
const char* DialogTemplateName(HWND hdlg);
/* The nearest modal loop's dialog, for the input devices. */
HWND DialogTopModal();

/* ---- controls ---- */
void ControlsRegister();           /* the system classes, once per desktop */
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
/* Sends WM_COMMAND (id, MAKELONG(hwnd, code)) to the control's parent. */
void NotifyParent(HWND hwnd, WORD code);

/* ---- message boxes ---- */
/* Caption, text and type of a message box window; false when hwnd is not
   one. */
bool MessageBoxInfo(HWND hwnd, std::string* caption, std::string* text, UINT* type);

/* ---- transcript and critical errors (transcript.cpp) ---- */
void NoteDialog(const char* templ, const char* caption);
void NoteMessageBox(const char* caption, const char* text, const char* icon,
                    const char* buttons);
void NoteAnswer(const char* caption, const char* answer);
void NoteBeep(UINT type);
void NoteCritical(const char* text);

/* ---- desktop lifetime (desktop_hooks.cpp) ---- */
void EnsureStarted();              /* hooks installed, system classes made */

}  // namespace user

#endif /* WIN16_USER_INTERNAL_H */
