// Windows and window classes: creation, destruction, the window tree and
// z-order, extra bytes, texts, positions.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>

#include "user/paint_internal.h"
#include "user/user_internal.h"
#include "win16/desktop.h"
#include "win16/gdi.h"

namespace user {
namespace {

// Owns every window record and every class. The desktop record is kept apart in WndDesktop and
// never enters `windows`. Classes are appended and only cleared by WndResetAll, so a class's slot
// index fixes its atom.
struct State {
  std::vector<std::unique_ptr<WndClass>> classes;
  std::map<HWND, std::unique_ptr<Wnd>> windows;
  HWND next_handle = 0x1000;
};

State& S() {
  static State* s = new State();
  return *s;
}

// Hands out even handles from 0x1000, stepping by 2 and wrapping after 0xFFF0 back to 0x1000, and
// skips handles still in use. It returns 0 when a full cycle of tries finds none free. Example:
// with next_handle at 0xFFF0, the call returns 0xFFF0 and the next call starts again at 0x1000.
HWND NewHandle() {
  State& s = S();
  for (int tries = 0; tries < 0x10000; ++tries) {
    HWND h = s.next_handle;
    s.next_handle = (HWND)(s.next_handle + 2);
    if (s.next_handle < 0x1000 || s.next_handle > 0xFFF0) s.next_handle = 0x1000;
    if (!s.windows.count(h)) return h;
  }
  return 0;
}

// Top-level windows, and windows whose parent record is gone, are siblings in the desktop's list.
std::vector<HWND>& SiblingList(Wnd* w) {
  Wnd* p = w->parent ? WndGet(w->parent) : WndDesktop();
  if (!p) p = WndDesktop();
  return p->children;
}

void Unlink(Wnd* w) {
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w->hwnd), list.end());
}

// Checks a read of `width` bytes at `index`. With 4 extra bytes, index 2 width 2 passes and index
// 3 width 2 fails. Negative indexes always fail.
int ExtraAccess(const std::vector<BYTE>& bytes, int index, int width) {
  return index >= 0 && index + width <= (int)bytes.size();
}

}  // namespace

bool NameEquals(const char* a, const char* b) {
  return a && b && strcasecmp(a, b) == 0;
}

// Example: size 4 and src "hello" store "hel" and return 3. A null src stores an empty string.
int CopyText(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return 0;
  int n = 0;
  if (src)
    while (n < size - 1 && src[n]) {
      dst[n] = src[n];
      ++n;
    }
  dst[n] = 0;
  return n;
}

// The desktop handle resolves to the separate desktop record, not to a map entry.
Wnd* WndGet(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (hwnd == kDesktopHwnd) return WndDesktop();
  auto& m = S().windows;
  auto it = m.find(hwnd);
  return it == m.end() ? nullptr : it->second.get();
}

// The desktop record is built on the first call. Its rect is refreshed from the screen metrics on
// every call.
Wnd* WndDesktop() {
  static Wnd* desk = nullptr;
  if (!desk) {
    desk = new Wnd();
    desk->hwnd = kDesktopHwnd;
    desk->style = WS_VISIBLE | WS_CLIPCHILDREN;
  }
  desk->rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return desk;
}

// An integer atom matches by atom, a string by case-insensitive name. A class of the given
// instance is returned at once. Otherwise a fallback is returned: a system or CS_GLOBALCLASS match
// replaces any earlier fallback, and a plain class of another instance is taken only while there
// is no fallback yet.
WndClass* ClassFind(LPCSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  WndClass* global = nullptr;
  for (auto& c : S().classes) {
    if (IS_INTRESOURCE(name)) {
      if (c->atom != (ATOM)(uintptr_t)name) continue;
    } else if (!NameEquals(c->name.c_str(), name)) {
      continue;
    }
    if (c->instance == instance) return c.get();
    if (c->system || (c->style & CS_GLOBALCLASS) || !global) global = c.get();
  }
  return global;
}

// Registering the same system class twice does nothing. Every system class is global, with the
// arrow cursor and the window-colour brush.
void ClassRegisterSystem(LPCSTR name, WNDPROC proc, int wnd_extra, UINT style) {
  for (auto& c : S().classes)
    if (c->system && NameEquals(c->name.c_str(), name)) return;
  auto c = std::make_unique<WndClass>();
  c->name = name;
  c->proc = proc;
  c->wnd_extra = wnd_extra;
  c->style = style | CS_GLOBALCLASS;
  c->system = true;
  c->cursor = LoadCursor(0, IDC_ARROW);
  c->background = (HBRUSH)(COLOR_WINDOW + 1);
  // The atom is 0xC000 plus the slot index, the same rule RegisterClass uses.
  c->atom = (ATOM)(0xC000 + S().classes.size());
  S().classes.push_back(std::move(c));
}

HWND WndTopLevel(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  while (w && w->parent) w = WndGet(w->parent);
  return w ? w->hwnd : 0;
}

// Walks parent links up to the top-level window; owners are not followed. An unknown handle counts
// as disabled.
bool WndEnabledChain(HWND hwnd) {
  for (Wnd* w = WndGet(hwnd); w; w = w->parent ? WndGet(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return false;
  return WndGet(hwnd) != nullptr;
}

// Walks parent links the same way. An unknown handle counts as invisible.
bool WndVisibleChain(HWND hwnd) {
  for (Wnd* w = WndGet(hwnd); w; w = w->parent ? WndGet(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return WndGet(hwnd) != nullptr;
}

// Takes the window size, removes the frame on each side, the caption at the top and a vertical
// scroll bar on the right. A thick frame wins over a dialog frame, which wins over a thin border.
// Example with metrics frame 4 and caption 20: a 300x200 WS_OVERLAPPEDWINDOW gives a client rect
// of (4,24)-(296,196).
RECT WndClientRectLocal(const Wnd* w) {
  RECT r = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (w->hwnd == kDesktopHwnd) return r;
  int fx = 0, fy = 0;
  DWORD st = w->style;
  if (st & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if ((st & WS_CAPTION) == WS_DLGFRAME || (w->ex_style & WS_EX_DLGMODALFRAME) ||
             ((st & DS_MODALFRAME) && !(st & WS_CHILD) && IsDialogWindow(w->hwnd))) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (st & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  r.left += fx;
  r.right -= fx;
  r.top += fy;
  r.bottom -= fy;
  if ((st & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (st & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  // Keeps the client rect from going negative when a window is smaller than its decoration.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The bar's width is cut at the window's right edge and never goes negative.
RECT WndVScrollRectLocal(const Wnd* w) {
  if (!w || w->hwnd == kDesktopHwnd || !(w->style & WS_VSCROLL)) return RECT{0, 0, 0, 0};
  RECT cl = WndClientRectLocal(w);
  int right = std::min<int>(cl.right + GetSystemMetrics(SM_CXVSCROLL), w->rect.right - w->rect.left);
  return RECT{cl.right, cl.top, std::max<int>(cl.right, right), cl.bottom};
}

// Adds each ancestor's client origin recursively. A top-level window's rect is already in screen
// coordinates because the desktop's origin is 0,0.
POINT WndClientOrigin(const Wnd* w) {
  POINT p = {0, 0};
  if (w->hwnd == kDesktopHwnd) return p;
  RECT cl = WndClientRectLocal(w);
  p.x = w->rect.left + cl.left;
  p.y = w->rect.top + cl.top;
  if (w->parent) {
    Wnd* par = WndGet(w->parent);
    if (par) {
      POINT o = WndClientOrigin(par);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

void WndForEachTopLevel(void (*fn)(HWND, void*), void* ctx) {
  // Iterates a copy so the callback may create, destroy or reorder top-level windows. Handles
  // destroyed along the way are skipped.
  std::vector<HWND> list = WndDesktop()->children;
  for (HWND h : list)
    if (WndGet(h)) fn(h, ctx);
}

// Windows come out in ascending handle order, as the map keeps them.
std::vector<HWND> WndListOfTask(HINSTANCE task) {
  std::vector<HWND> out;
  for (auto& [h, w] : S().windows)
    if (w->task == task) out.push_back(h);
  return out;
}

// Control state is deleted by hand because Wnd does not own `internal`. The desktop record
// survives but loses its children.
void WndResetAll() {
  State& s = S();
  for (auto& [h, w] : s.windows) {
    delete w->internal;
    w->internal = nullptr;
  }
  s.windows.clear();
  s.classes.clear();
  s.next_handle = 0x1000;
  WndDesktop()->children.clear();
}

/* ---- creation and destruction ---------------------------------------- */

namespace {

// Shared by CreateWindow and CreateWindowEx. It fails with 0 when the desktop is closed, the class
// is unknown, the parent handle is bad, a child has no parent, or no handle is free.
HWND CreateWorker(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                  int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  EnsureStarted();
  if (!DesktopIsOpen()) return 0;
  WndClass* cls = ClassFind(class_name, instance);
  if (!cls) return 0;
  Wnd* par = nullptr;
  if (parent) {
    par = WndGet(parent);
    if (!par) return 0;
  }
  // A parent given to a non-child window makes it an owned pop-up. Its owner is the parent's
  // top-level window.
  if ((style & WS_CHILD) && !par) return 0;
  HWND h = NewHandle();
  if (!h) return 0;
  auto owned = std::make_unique<Wnd>();
  Wnd* w = owned.get();
  w->hwnd = h;
  w->cls = cls;
  w->instance = instance;
  w->task = TaskGetCurrent();
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child, the menu argument is its control id.
    w->id = (WORD)menu;
  } else if (par) {
    w->owner = WndTopLevel(parent);
  }
  // Overlapped windows (neither child nor pop-up) always get a caption and WS_CLIPSIBLINGS.
  if (!(style & WS_CHILD) && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  // WS_VISIBLE is held back until the end, where ShowWindow sets it and sends WM_SHOWWINDOW. The
  // window is therefore invisible during WM_CREATE.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  // CW_USEDEFAULT puts the window at 0,0 and makes it three quarters of the screen in each
  // direction.
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (cx == CW_USEDEFAULT) {
    cx = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    cy = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  }
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  w->rect = {x, y, x + cx, y + cy};
  // An integer-resource title leaves the text empty.
  w->text = (title && !IS_INTRESOURCE(title)) ? title : "";
  w->proc = cls->proc;
  w->extra.assign(cls->wnd_extra, 0);
  // The record enters the map before any message is sent, so the sends below can find it.
  S().windows[h] = std::move(owned);
  /* Children line up in creation order (a dialog's tab order); a new
     top-level window comes to the top. */
  if (w->parent) SiblingList(w).push_back(h);
  else SiblingList(w).insert(SiblingList(w).begin(), h);
  if (w->owner) {
    Wnd* o = WndGet(w->owner);
    if (o) o->last_active_popup = h;
  }

  CREATESTRUCT cs = {};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.style = (LONG)style;
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;
  // The window is destroyed and the call fails with 0 if WM_NCCREATE returns zero, WM_CREATE
  // returns -1, or the window vanishes during either.
  if (!SendMessage(h, WM_NCCREATE, 0, (LPARAM)&cs) || !WndGet(h)) {
    DestroyWindow(h);
    return 0;
  }
  if (SendMessage(h, WM_CREATE, 0, (LPARAM)&cs) == -1 || !WndGet(h)) {
    DestroyWindow(h);
    return 0;
  }
  // WM_SIZE carries the client size. WM_MOVE carries the client origin in the parent's client
  // coordinates.
  RECT cl = WndClientRectLocal(w);
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cl.right - cl.left, cl.bottom - cl.top));
  SendMessage(h, WM_MOVE, 0, MAKELPARAM(w->rect.left + cl.left, w->rect.top + cl.top));
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  // Also returns 0 when the window was destroyed while being shown.
  return WndGet(h) ? h : 0;
}

// WM_DESTROY reaches a window before its children and walks a copy of the child list. A window
// that disappears during its own WM_DESTROY ends the walk down its branch.
void SendDestroyTree(HWND h) {
  Wnd* w = WndGet(h);
  if (!w) return;
  SendMessage(h, WM_DESTROY, 0, 0);
  w = WndGet(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) SendDestroyTree(k);
}

// Frees children before their parent. Each window gets WM_NCDESTROY before the focus, queue, timer
// and paint records drop it. It then leaves its sibling list and the map, which frees the Wnd.
void FreeTree(HWND h) {
  Wnd* w = WndGet(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) FreeTree(k);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  w = WndGet(h);
  if (!w) return;
  FocusWindowDestroyed(h);
  QueueRemoveWindow(h);
  TimerRemoveWindow(h);
  PaintWindowDestroyed(h);
  Unlink(w);
  // No remaining window keeps this handle as its last active pop-up.
  for (auto& [oh, ow] : S().windows)
    if (ow->last_active_popup == h) ow->last_active_popup = 0;
  delete w->internal;
  w->internal = nullptr;
  S().windows.erase(h);
}

}  // namespace
}  // namespace user

using namespace user;

// Rejects a null structure, procedure or name, an atom or empty name, extra sizes outside
// 0..kMaxExtraBytes, and a name already used by the same instance or by a system class. Another
// instance may reuse a name.
ATOM RegisterClass(const WNDCLASS* wc) {
  EnsureStarted();
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  if (IS_INTRESOURCE(wc->lpszClassName) || !wc->lpszClassName[0]) return 0;
  if (wc->cbClsExtra < 0 || wc->cbClsExtra > kMaxExtraBytes || wc->cbWndExtra < 0 ||
      wc->cbWndExtra > kMaxExtraBytes)
    return 0;
  for (auto& c : S().classes)
    if (NameEquals(c->name.c_str(), wc->lpszClassName) &&
        (c->instance == wc->hInstance || c->system))
      return 0;
  auto c = std::make_unique<WndClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cls_extra = wc->cbClsExtra;
  c->wnd_extra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->extra.assign(wc->cbClsExtra, 0);
  // The first class registered on a fresh desktop gets atom 0xC000.
  c->atom = (ATOM)(0xC000 + S().classes.size());
  ATOM atom = c->atom;
  S().classes.push_back(std::move(c));
  return atom;
}

// Fails while any window of the class exists. The slot keeps its atom but loses its name and
// procedure.
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
  auto& v = S().classes;
  for (size_t i = 0; i < v.size(); ++i) {
    WndClass* c = v[i].get();
    if (c->system || c->instance != instance || !NameEquals(c->name.c_str(), className)) continue;
    for (auto& [h, w] : S().windows)
      if (w->cls == c) return FALSE;
    c->name.clear();  /* the slot stays so that atoms keep their meaning */
    c->proc = nullptr;
    return TRUE;
  }
  return FALSE;
}

namespace user {

// Compares each class's instance with the task handle. Slots already emptied are skipped.
void ClassRemoveTask(HINSTANCE task) {
  for (auto& c : S().classes) {
    if (c->system || c->instance != task || c->name.empty()) continue;
    c->name.clear();  /* the slot stays so that atoms keep their meaning */
    c->proc = nullptr;
  }
}

}  // namespace user

// The menu name always comes back null. lpszClassName points at the class record's own string.
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASS wc) {
  EnsureStarted();
  WndClass* c = ClassFind(className, instance);
  if (!c || !wc) return FALSE;
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->cls_extra;
  wc->cbWndExtra = c->wnd_extra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = c->name.c_str();
  return TRUE;
}

// An unknown window copies an empty string and returns 0. The desktop reports "#32769".
int GetClassName(HWND hwnd, LPSTR buffer, int maxCount) {
  Wnd* w = WndGet(hwnd);
  if (!buffer || maxCount <= 0) return 0;
  if (!w) return CopyText(buffer, maxCount, "");
  if (hwnd == kDesktopHwnd) return CopyText(buffer, maxCount, "#32769");
  return CopyText(buffer, maxCount, w->cls->name.c_str());
}

// Predefined GCW_ indexes read class fields. Any other index reads the class extra bytes as a
// little-endian word. Example: bytes 0x34, 0x12 give 0x1234.
WORD GetClassWord(HWND hwnd, int index) {
  Wnd* w = WndGet(hwnd);
  if (!w || !w->cls) return 0;
  WndClass* c = w->cls;
  switch (index) {
    case GCW_HBRBACKGROUND: return c->background;
    case GCW_HCURSOR: return c->cursor;
    case GCW_HICON: return c->icon;
    case GCW_HMODULE: return c->instance;
    case GCW_CBWNDEXTRA: return (WORD)c->wnd_extra;
    case GCW_CBCLSEXTRA: return (WORD)c->cls_extra;
    case GCW_STYLE: return (WORD)c->style;
    case GCW_ATOM: return c->atom;
  }
  if (!ExtraAccess(c->extra, index, 2)) return 0;
  return (WORD)(c->extra[index] | (c->extra[index + 1] << 8));
}

// Among the predefined indexes, only background, cursor, icon and style are stored. Every other
// index goes through the extra-byte path and returns 0 when out of range.
WORD SetClassWord(HWND hwnd, int index, WORD value) {
  Wnd* w = WndGet(hwnd);
  if (!w || !w->cls) return 0;
  WndClass* c = w->cls;
  // Read first so the call returns the value before the change.
  WORD old = GetClassWord(hwnd, index);
  switch (index) {
    case GCW_HBRBACKGROUND: c->background = value; return old;
    case GCW_HCURSOR: c->cursor = value; return old;
    case GCW_HICON: c->icon = value; return old;
    case GCW_STYLE: c->style = value; return old;
  }
  if (!ExtraAccess(c->extra, index, 2)) return 0;
  c->extra[index] = LOBYTE(value);
  c->extra[index + 1] = HIBYTE(value);
  return old;
}

// Reads four class extra bytes, low byte first. Out of range gives 0.
LONG GetClassLong(HWND hwnd, int index) {
  Wnd* w = WndGet(hwnd);
  if (!w || !w->cls || !ExtraAccess(w->cls->extra, index, 4)) return 0;
  const BYTE* b = &w->cls->extra[index];
  return (LONG)(b[0] | (b[1] << 8) | (b[2] << 16) | ((DWORD)b[3] << 24));
}

LONG SetClassLong(HWND hwnd, int index, LONG value) {
  Wnd* w = WndGet(hwnd);
  if (!w || !w->cls || !ExtraAccess(w->cls->extra, index, 4)) return 0;
  LONG old = GetClassLong(hwnd, index);
  for (int i = 0; i < 4; ++i) w->cls->extra[index + i] = (BYTE)((DWORD)value >> (8 * i));
  return old;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWorker(0, className, windowName, style, x, y, width, height, parent, menu,
                      instance, param);
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
  return CreateWorker(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                      instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  if (!w || hwnd == kDesktopHwnd) return FALSE;
  // A window already on its way out returns TRUE at once. This stops re-entry from its own
  // handlers or from an owner's teardown loop.
  if (w->destroying) return TRUE;
  w->destroying = true;
  /* Owned pop-ups go first. */
  std::vector<HWND> owned;
  for (auto& [h, ow] : S().windows)
    if (ow->owner == hwnd && !ow->destroying) owned.push_back(h);
  // Owned pop-ups go before their owner. The owner may vanish meanwhile, so it is looked up again.
  for (HWND h : owned) DestroyWindow(h);
  w = WndGet(hwnd);
  if (!w) return TRUE;
  // Hidden first so the area it covered is repainted: a child invalidates its rect in the parent,
  // a top-level window the whole desktop.
  if (w->style & WS_VISIBLE) {
    HWND parent = w->parent;
    w->style &= ~WS_VISIBLE;
    if (parent) InvalidateRect(parent, &w->rect, TRUE);
    else InvalidateRect(kDesktopHwnd, nullptr, TRUE);
  }
  // Recorded before the tree is freed, while the handle still names a window.
  bool was_active = GetActiveWindow() == hwnd;
  HWND owner = w->owner;
  SendDestroyTree(hwnd);
  FreeTree(hwnd);
  /* The owner takes over, as when a dialog or a message box goes away; its
     WM_ACTIVATE gives the focus back to the control that had it. */
  if (was_active && IsWindow(owner) && IsWindowVisible(owner) && IsWindowEnabled(owner))
    SetActiveWindow(owner);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return WndGet(hwnd) != nullptr; }

// Follows parent links only, so owned pop-ups are not children and a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = WndGet(w->parent);
  }
  return FALSE;
}

// Searches only top-level windows, topmost first. The class compares without regard to case and
// the title exactly. A null argument matches anything.
HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  for (HWND h : WndDesktop()->children) {
    Wnd* w = WndGet(h);
    if (!w || w->destroying) continue;
    if (className) {
      if (IS_INTRESOURCE(className)) {
        if (w->cls->atom != (ATOM)(uintptr_t)className) continue;
      } else if (!NameEquals(w->cls->name.c_str(), className)) {
        continue;
      }
    }
    if (windowName && w->text != windowName) continue;
    return h;
  }
  return 0;
}

/* ---- the tree ----------------------------------------------------------- */

HWND GetDesktopWindow(void) { return kDesktopHwnd; }

// GW_CHILD gives the topmost child and GW_OWNER the owner. The sibling commands walk the list the
// window lives in; the desktop has no siblings.
HWND GetWindow(HWND hwnd, UINT cmd) {
  Wnd* w = WndGet(hwnd);
  if (!w) return 0;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  if (hwnd == kDesktopHwnd) return 0;
  auto& list = SiblingList(w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end()) return 0;
  switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it + 1 == list.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == list.begin()) ? 0 : *(it - 1);
  }
  return 0;
}

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : kDesktopHwnd, GW_CHILD); }

// For a pop-up or overlapped window this returns the owner, so walks through GetParent can leave
// the child tree.
HWND GetParent(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// Only child windows move. A new parent of 0 or the desktop handle stores parent 0, making the
// window a desktop child. The window goes to the top of its new sibling list, and the old parent
// is returned.
HWND SetParent(HWND child, HWND newParent) {
  Wnd* w = WndGet(child);
  if (!w || !(w->style & WS_CHILD)) return 0;
  Wnd* np = WndGet(newParent ? newParent : kDesktopHwnd);
  if (!np) return 0;
  HWND old = w->parent;
  Unlink(w);
  w->parent = newParent == kDesktopHwnd ? 0 : newParent;
  SiblingList(w).insert(SiblingList(w).begin(), child);
  return old;
}

// Falls back to the owner itself when the recorded pop-up is gone, being destroyed, or owned by
// another window.
HWND GetLastActivePopup(HWND owner) {
  Wnd* w = WndGet(owner);
  if (!w) return 0;
  Wnd* p = WndGet(w->last_active_popup);
  if (p && p->owner == owner && !p->destroying) return p->hwnd;
  return owner;
}

/* ---- position ------------------------------------------------------------ */

void GetWindowRect(HWND hwnd, LPRECT rect) {
  // The rect is stored in parent client coordinates; adding the parent's client origin gives
  // screen coordinates. An unknown window gives an empty rect.
  Wnd* w = WndGet(hwnd);
  if (!rect) return;
  if (!w) {
    *rect = {0, 0, 0, 0};
    return;
  }
  *rect = w->rect;
  if (w->parent) {
    Wnd* par = WndGet(w->parent);
    if (par) {
      POINT o = WndClientOrigin(par);
      rect->left += o.x;
      rect->right += o.x;
      rect->top += o.y;
      rect->bottom += o.y;
    }
  }
}

void GetClientRect(HWND hwnd, LPRECT rect) {
  Wnd* w = WndGet(hwnd);
  if (!rect) return;
  if (!w) {
    *rect = {0, 0, 0, 0};
    return;
  }
  // The result is always based at 0,0; only the size comes from the client rect.
  RECT cl = WndClientRectLocal(w);
  *rect = {0, 0, cl.right - cl.left, cl.bottom - cl.top};
}

void ClientToScreen(HWND hwnd, LPPOINT pt) {
  Wnd* w = WndGet(hwnd);
  if (!w || !pt) return;
  // Shifts by the window's client origin in screen coordinates, the reverse of ScreenToClient.
  POINT o = WndClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
}

void ScreenToClient(HWND hwnd, LPPOINT pt) {
  Wnd* w = WndGet(hwnd);
  if (!w || !pt) return;
  POINT o = WndClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
}

// pt is in the parent's client coordinates, the same space as its children's rects. The first
// visible child in z-order that contains the point wins. A point inside the client area but on no
// child gives the parent; a point outside gives 0. Example: a child at (10,10)-(60,30) and pt
// (20,15) returns the child.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Wnd* w = WndGet(parent);
  if (!w) return 0;
  RECT cl;
  GetClientRect(parent, &cl);
  if (pt.x < cl.left || pt.y < cl.top || pt.x >= cl.right || pt.y >= cl.bottom) return 0;
  for (HWND k : w->children) {
    Wnd* c = WndGet(k);
    if (c && (c->style & WS_VISIBLE) && pt.x >= c->rect.left && pt.x < c->rect.right &&
        pt.y >= c->rect.top && pt.y < c->rect.bottom)
      return k;
  }
  return parent;
}

// Takes the topmost visible top-level window that contains the point, then descends one child
// level at a time until no deeper visible child holds it. A point on a frame or caption stops at
// that window, since ChildWindowFromPoint returns 0 there.
HWND WindowFromPoint(POINT pt) {
  for (HWND h : WndDesktop()->children) {
    Wnd* w = WndGet(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (pt.x < w->rect.left || pt.x >= w->rect.right || pt.y < w->rect.top ||
        pt.y >= w->rect.bottom)
      continue;
    HWND cur = h;
    for (;;) {
      POINT local = pt;
      ScreenToClient(cur, &local);
      HWND child = ChildWindowFromPoint(cur, local);
      if (!child || child == cur) return cur;
      cur = child;
    }
  }
  return 0;
}

// Builds the new rect first: a move keeps the size, a resize keeps the new left and top, and
// negative sizes become 0. Example: rect (10,10)-(110,60) with x 50, y 20 and SWP_NOSIZE gives
// (50,20)-(150,70).
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = WndGet(hwnd);
  if (!w || hwnd == kDesktopHwnd) return FALSE;
  RECT old = w->rect;
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    r.right = x + (r.right - r.left);
    r.bottom = y + (r.bottom - r.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + (cx < 0 ? 0 : cx);
    r.bottom = r.top + (cy < 0 ? 0 : cy);
  }
  bool moved = r.left != old.left || r.top != old.top;
  bool sized = (r.right - r.left) != (old.right - old.left) ||
               (r.bottom - r.top) != (old.bottom - old.top);
  // The old area is invalidated in the parent, or on the desktop, before the rect changes.
  if ((moved || sized) && (w->style & WS_VISIBLE) && !(flags & SWP_NOREDRAW)) {
    if (w->parent) InvalidateRect(w->parent, &old, TRUE);
    else InvalidateRect(kDesktopHwnd, &old, TRUE);
  }
  w->rect = r;
  if (!(flags & SWP_NOZORDER)) {
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    // HWND_BOTTOM goes last. HWND_TOP, or an insertAfter not in the list, goes first. Otherwise
    // the window lands right after insertAfter.
    if (insertAfter == HWND_BOTTOM) {
      list.push_back(hwnd);
    } else {
      auto it = std::find(list.begin(), list.end(), insertAfter);
      list.insert(insertAfter == HWND_TOP || it == list.end() ? list.begin() : it + 1, hwnd);
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // ShowWindow sends messages that may destroy the window, so the record is looked up again.
  w = WndGet(hwnd);
  if (!w) return TRUE;
  RECT cl = WndClientRectLocal(w);
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(r.left + cl.left, r.top + cl.top));
  if (sized)
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(cl.right - cl.left, cl.bottom - cl.top));
  // A z-order change alone also repaints the whole window, as a move or resize does.
  if ((moved || sized || !(flags & SWP_NOZORDER)) && IsWindowVisible(hwnd) &&
      !(flags & SWP_NOREDRAW))
    InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, 0, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Only a top-level window is also activated.
BOOL BringWindowToTop(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  if (!w) return FALSE;
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (!w->parent) SetActiveWindow(hwnd);
  return TRUE;
}

// Returns the visibility before the call. Minimize, maximize and restore commands update iconic,
// zoomed and their style bits even when visibility does not change.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
  Wnd* w = WndGet(hwnd);
  if (!w || hwnd == kDesktopHwnd) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  bool show = cmdShow != SW_HIDE;
  switch (cmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      w->iconic = true;
      w->zoomed = false;
      w->style |= WS_MINIMIZE;
      w->style &= ~WS_MAXIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      w->zoomed = true;
      w->iconic = false;
      w->style |= WS_MAXIMIZE;
      w->style &= ~WS_MINIMIZE;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      w->iconic = w->zoomed = false;
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      break;
  }
  // WM_SHOWWINDOW is sent before WS_VISIBLE changes, so the procedure still sees the old state.
  if (show != (bool)was) {
    SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
    w = WndGet(hwnd);
    if (!w) return was;
    if (show) {
      w->style |= WS_VISIBLE;
      InvalidateRect(hwnd, nullptr, TRUE);
    } else {
      w->style &= ~WS_VISIBLE;
      if (w->parent) InvalidateRect(w->parent, &w->rect, TRUE);
      else InvalidateRect(kDesktopHwnd, &w->rect, TRUE);
      // Hiding drops the focus when it is on this window or inside it.
      if (GetFocus() == hwnd || IsChild(hwnd, GetFocus())) SetFocus(0);
    }
  }
  // Showing a top-level window with an activating command raises and activates it, even when it
  // was already visible.
  if (show && !w->parent && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE &&
      cmdShow != SW_SHOWMINNOACTIVE) {
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    SetActiveWindow(hwnd);
  }
  return was;
}

BOOL IsWindowVisible(HWND hwnd) { return WndVisibleChain(hwnd) ? TRUE : FALSE; }

BOOL IsIconic(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  return w && w->iconic;
}

BOOL IsZoomed(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  return w && w->zoomed;
}

/* ---- words, longs, texts, enabling ------------------------------------ */

WORD GetWindowWord(HWND hwnd, int index) {
  // GWW_HWNDPARENT reports GetParent, so a pop-up gives its owner. Other indexes read the extra
  // bytes as a little-endian word.
  Wnd* w = WndGet(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return GetParent(hwnd);
    case GWW_ID: return w->id;
  }
  if (!ExtraAccess(w->extra, index, 2)) return 0;
  return (WORD)(w->extra[index] | (w->extra[index + 1] << 8));
}

// Setting GWW_HWNDPARENT re-parents a child through SetParent. For a pop-up it only replaces the
// owner, without touching any sibling list.
WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Wnd* w = WndGet(hwnd);
  if (!w) return 0;
  WORD old = GetWindowWord(hwnd, index);
  switch (index) {
    case GWW_HINSTANCE: w->instance = value; return old;
    case GWW_ID: w->id = value; return old;
    case GWW_HWNDPARENT:
      if (w->style & WS_CHILD) SetParent(hwnd, value);
      else w->owner = value;
      return old;
  }
  if (!ExtraAccess(w->extra, index, 2)) return 0;
  w->extra[index] = LOBYTE(value);
  w->extra[index + 1] = HIBYTE(value);
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
  Wnd* w = WndGet(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return (LONG)w->style;
    case GWL_EXSTYLE: return (LONG)w->ex_style;
    case GWL_WNDPROC: return (LONG)(uintptr_t)w->proc;
  }
  if (!ExtraAccess(w->extra, index, 4)) return 0;
  const BYTE* b = &w->extra[index];
  return (LONG)(b[0] | (b[1] << 8) | (b[2] << 16) | ((DWORD)b[3] << 24));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  Wnd* w = WndGet(hwnd);
  if (!w) return 0;
  LONG old = GetWindowLong(hwnd, index);
  switch (index) {
    case GWL_STYLE: {
      // WS_VISIBLE stays as it was; only ShowWindow changes it.
      DWORD keep_visible = w->style & WS_VISIBLE;
      w->style = ((DWORD)value & ~WS_VISIBLE) | keep_visible;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case GWL_EXSTYLE: w->ex_style = (DWORD)value; return old;
    // A procedure cannot be set through a LONG, so nothing changes and 0 comes back.
    case GWL_WNDPROC: return 0;  /* a procedure does not fit; see SubclassWindow */
  }
  if (!ExtraAccess(w->extra, index, 4)) return 0;
  for (int i = 0; i < 4; ++i) w->extra[index + i] = (BYTE)((DWORD)value >> (8 * i));
  return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  return w ? w->proc : nullptr;
}

// A null procedure is refused. The previous procedure is returned for CallWindowProc to chain to.
WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc) {
  Wnd* w = WndGet(hwnd);
  if (!w || !proc) return nullptr;
  WNDPROC old = w->proc;
  w->proc = proc;
  return old;
}

// A null procedure yields 0.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Goes through WM_SETTEXT so the window's procedure stores the text. A null text becomes the empty
// string.
void SetWindowText(HWND hwnd, LPCSTR text) {
  SendMessage(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Emptied first, so an unknown window or a procedure that writes nothing leaves "".
  buffer[0] = 0;
  if (!WndGet(hwnd)) return 0;
  return (int)SendMessage(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)buffer);
}

int GetWindowTextLength(HWND hwnd) {
  if (!WndGet(hwnd)) return 0;
  return (int)SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

// Returns whether the window was disabled before. A call that changes nothing sends no WM_ENABLE.
// When disabling, focus handling runs before WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Wnd* w = WndGet(hwnd);
  if (!w) return FALSE;
  BOOL was_disabled = (w->style & WS_DISABLED) != 0;
  if ((bool)enable == !was_disabled) return was_disabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    FocusWindowDisabled(hwnd);
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // WM_ENABLE may destroy the window, so the window is checked before repainting.
  if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  return w && !(w->style & WS_DISABLED);
}
