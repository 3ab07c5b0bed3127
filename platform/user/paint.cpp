// Window painting: each window's backing surface, its update rectangle,
// InvalidateRect/ValidateRect, BeginPaint/EndPaint, GetDC/ReleaseDC and
// the WM_PAINT queue that GetMessage asks for.
//
// A window's surface covers the whole window (frame, caption and client
// area); GDI's DCs on a window draw on it (USER gives GDI the surface at
// every call) and the screen is composed from these surfaces
// (screen_update.cpp). The update "region" is kept as its bounding
// rectangle, in client coordinates.

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "kernel/task_hooks.h"
#include "user/paint_internal.h"
#include "win16/desktop.h"

namespace user {
namespace {

using gdi::DcKind;
using gdi::DcState;
using gdi::FreeDc;
using gdi::Intersect;
using gdi::IsEmpty;
using gdi::LookupDc;
using gdi::NewDc;
using gdi::Surface;

struct WindowPaint {
  std::unique_ptr<Surface> surface;  // window size; null while never shown
  bool pending = false;              // update rectangle not empty
  RECT update = {0, 0, 0, 0};        // client coordinates
  bool erase = false;                // BeginPaint must erase first
};

std::unordered_map<HWND, WindowPaint>& Windows() {
  static auto* windows = new std::unordered_map<HWND, WindowPaint>();
  return *windows;
}

RECT ClientRectOf(HWND hwnd) {
  RECT r = {0, 0, 0, 0};
  GetClientRect(hwnd, &r);
  return r;
}

void AddUpdate(WindowPaint& wp, RECT r, bool erase) {
  if (IsEmpty(r)) return;
  if (wp.pending) {
    wp.update = RECT{std::min(wp.update.left, r.left), std::min(wp.update.top, r.top),
                     std::max(wp.update.right, r.right), std::max(wp.update.bottom, r.bottom)};
  } else {
    wp.update = r;
    wp.pending = true;
  }
  if (erase) wp.erase = true;
}

// Makes the window's surface match its size. A window seen for the first
// time, or resized, is wholly invalid and erased.
WindowPaint* Sync(HWND hwnd) {
  if (hwnd == 0 || !IsWindow(hwnd)) return nullptr;
  WindowPaint& wp = Windows()[hwnd];
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int w = std::max(0, wr.right - wr.left), h = std::max(0, wr.bottom - wr.top);
  if (wp.surface == nullptr || wp.surface->width != w || wp.surface->height != h) {
    wp.surface = std::make_unique<Surface>(w, h, false, gdi::kUnpainted);
    AddUpdate(wp, ClientRectOf(hwnd), true);
  }
  return &wp;
}

// The background brush BeginPaint erases with: the class's, except for
// two system classes. Dialogs are grey (the button face colour). Statics
// paint their own background, and a static frame leaves its inside alone so
// that whatever lies under it shows, so they are not erased.
HBRUSH BackgroundOf(HWND hwnd) {
  char name[16] = "";
  GetClassName(hwnd, name, sizeof name);
  if (std::strcmp(name, "#32770") == 0) return COLOR_BTNFACE + 1;
  if (strcasecmp(name, "static") == 0) return 0;
  return GetClassWord(hwnd, GCW_HBRBACKGROUND);
}

bool PendingIn(HWND hwnd, HINSTANCE task, bool any_task, HWND* found) {
  for (HWND w = hwnd; w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w)) continue;
    if (any_task || GetWindowTask(w) == task) {
      WindowPaint* wp = Sync(w);
      if (wp != nullptr && wp->pending) {
        *found = w;
        return true;
      }
    }
    if (PendingIn(GetWindow(w, GW_CHILD), task, any_task, found)) return true;
  }
  return false;
}

void OnDesktopClosed() {
  Windows().clear();
}

struct Hooks {
  Hooks() {
    gdi::InstallGdiHooks();
    DesktopAddCloseHook(OnDesktopClosed);
    gdi::SetWindowSurfaceSource(PaintSurface);
  }
};

}  // namespace

void InstallPaintHooks() {
  static Hooks hooks;
}

Surface* PaintSurface(HWND hwnd, POINT* client_origin, RECT* client_rect) {
  WindowPaint* wp = Sync(hwnd);
  if (wp == nullptr) return nullptr;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT o = {0, 0};
  ClientToScreen(hwnd, &o);
  client_origin->x = o.x - wr.left;
  client_origin->y = o.y - wr.top;
  *client_rect = ClientRectOf(hwnd);
  return wp->surface.get();
}

HWND NextPendingAnyTask() {
  InstallPaintHooks();
  HWND found = 0;
  PendingIn(GetTopWindow(0), 0, true, &found);
  return found;
}

void ForceValidate(HWND hwnd) {
  auto it = Windows().find(hwnd);
  if (it != Windows().end()) {
    it->second.pending = false;
    it->second.erase = false;
  }
}

}  // namespace user

using namespace user;

HWND PaintNextPending(HINSTANCE task) {
  InstallPaintHooks();
  HWND found = 0;
  PendingIn(GetTopWindow(0), task, false, &found);
  return found;
}

void PaintWindowDestroyed(HWND hwnd) {
  Windows().erase(hwnd);
  user::NcForget(hwnd);
}

extern "C" {

void InvalidateRect(HWND hwnd, const RECT* rc, BOOL bErase) {
  InstallPaintHooks();
  if (hwnd == 0) {
    // The whole desktop: every window.
    std::vector<HWND> all;
    for (auto& [h, wp] : Windows()) all.push_back(h);
    for (HWND h : all) InvalidateRect(h, nullptr, bErase);
    return;
  }
  WindowPaint* wp = Sync(hwnd);
  if (wp == nullptr) return;
  RECT client = ClientRectOf(hwnd);
  AddUpdate(*wp, rc == nullptr ? client : Intersect(*rc, client), bErase != FALSE);
}

void ValidateRect(HWND hwnd, const RECT* rc) {
  auto it = Windows().find(hwnd);
  if (it == Windows().end() || !it->second.pending) return;
  WindowPaint& wp = it->second;
  if (rc == nullptr) {
    wp.pending = false;
    wp.erase = false;
    return;
  }
  // A bounding rectangle can only shrink when rc covers whole sides of it.
  RECT u = wp.update, v = *rc;
  if (v.left <= u.left && v.right >= u.right) {
    if (v.top <= u.top && v.bottom >= u.bottom) { wp.pending = false; wp.erase = false; return; }
    if (v.top <= u.top && v.bottom > u.top) u.top = v.bottom;
    else if (v.bottom >= u.bottom && v.top < u.bottom) u.bottom = v.top;
  } else if (v.top <= u.top && v.bottom >= u.bottom) {
    if (v.left <= u.left && v.right > u.left) u.left = v.right;
    else if (v.right >= u.right && v.left < u.right) u.right = v.left;
  }
  wp.update = u;
  if (IsEmpty(u)) { wp.pending = false; wp.erase = false; }
}

void UpdateWindow(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  WindowPaint* wp = Sync(hwnd);
  if (wp != nullptr && wp->pending) SendMessage(hwnd, WM_PAINT, 0, 0);
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL bErase) {
  (void)bErase;
  WindowPaint* wp = Sync(hwnd);
  bool pending = wp != nullptr && wp->pending;
  if (rc != nullptr) *rc = pending ? wp->update : RECT{0, 0, 0, 0};
  return pending ? TRUE : FALSE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (ps == nullptr) return 0;
  std::memset(ps, 0, sizeof *ps);
  if (!IsWindow(hwnd)) return 0;
  InstallPaintHooks();
  WindowPaint* wp = Sync(hwnd);
  HDC hdc = NewDc(DcKind::kClient, hwnd);
  if (hdc == 0) return 0;
  DcState* dc = LookupDc(hdc);
  dc->paint = true;
  dc->paint_rect = wp->pending ? wp->update : RECT{0, 0, 0, 0};
  ps->hdc = hdc;
  ps->rcPaint = dc->paint_rect;
  ps->fErase = FALSE;
  if (wp->pending && wp->erase) {
    HBRUSH brush = BackgroundOf(hwnd);
    if (brush != 0) FillRect(hdc, &ps->rcPaint, brush);
    else ps->fErase = TRUE;  // no class brush: the window erases itself
  }
  wp->pending = false;
  wp->erase = false;
  return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return;
  DcState* dc = LookupDc(ps->hdc);
  if (dc != nullptr && dc->paint && dc->hwnd == hwnd) FreeDc(ps->hdc);
}

HDC GetDC(HWND hwnd) {
  InstallPaintHooks();
  if (hwnd == 0) return NewDc(DcKind::kScreen, 0);
  if (!IsWindow(hwnd)) return 0;
  return NewDc(DcKind::kClient, hwnd);
}

HDC GetWindowDC(HWND hwnd) {
  InstallPaintHooks();
  if (hwnd == 0) return NewDc(DcKind::kScreen, 0);
  if (!IsWindow(hwnd)) return 0;
  return NewDc(DcKind::kWindow, hwnd);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr || dc->kind == DcKind::kMemory || dc->paint) return 0;
  if (dc->hwnd != hwnd) return 0;
  FreeDc(hdc);
  return 1;
}

}  // extern "C"
