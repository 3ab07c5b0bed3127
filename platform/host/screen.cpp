// The screen: composition of the window surfaces in z-order, and
// screenshots.
//
// Composition paints bottom-up: the desktop colour, then each visible
// top-level window from the last in z-order to the first. A window's
// surface goes on the screen clipped to its parent's client area (and that
// parent's clip, recursively); its children follow it, last in z-order
// first, so the first child is on top.

#include <algorithm>
#include <memory>
#include <string>

#include "gdi/gdi_internal.h"
#include "host/png_writer.h"
#include "win16/desktop.h"
#include "win16/machine.h"
#include "win16/screen.h"
#include "win16/transcript.h"

namespace gdi {
namespace {

std::unique_ptr<Surface> g_screen;

void ScreenSize(int* w, int* h) {
  *w = 640;
  *h = 480;
  if (DesktopIsOpen()) MachineGetScreenSize(w, h);
  if (*w <= 0 || *w > 4096) *w = 640;
  if (*h <= 0 || *h > 4096) *h = 480;
}

// Copies the window's surface (window rect `wr`, screen coordinates) onto
// `dst`, whose (0,0) is at screen point `origin`, within `clip` (dst
// coordinates).
void Put(Surface* dst, POINT origin, const RECT& clip, HWND hwnd) {
  NcPaint(hwnd);
  POINT co;
  RECT cr;
  Surface* s = WindowSurface(hwnd, &co, &cr);
  if (s == nullptr) return;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int x0 = wr.left - origin.x, y0 = wr.top - origin.y;
  RECT r = Intersect(RECT{x0, y0, x0 + s->width, y0 + s->height}, clip);
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = s->Row(y - y0) + (r.left - x0);
    uint32_t* out = dst->Row(y) + r.left;
    // A select rather than a branch, so that the loop runs on whole vectors.
    for (int i = 0; i < r.right - r.left; ++i) out[i] = src[i] != kUnpainted ? src[i] : out[i];
  }
}

void ComposeTree(Surface* dst, POINT origin, const RECT& clip, HWND hwnd);

// The children of `parent`, bottom of the z-order first, inside the
// parent's client area.
void ComposeChildren(Surface* dst, POINT origin, const RECT& clip, HWND parent) {
  HWND first = GetWindow(parent, GW_CHILD);
  if (first == 0) return;
  RECT cr;
  GetClientRect(parent, &cr);
  POINT c = {0, 0};
  ClientToScreen(parent, &c);
  RECT client = {c.x - origin.x, c.y - origin.y, c.x - origin.x + cr.right, c.y - origin.y + cr.bottom};
  RECT inner = Intersect(clip, client);
  if (IsEmpty(inner)) return;
  for (HWND w = GetWindow(first, GW_HWNDLAST); w != 0; w = GetWindow(w, GW_HWNDPREV))
    ComposeTree(dst, origin, inner, w);
}

void ComposeTree(Surface* dst, POINT origin, const RECT& clip, HWND hwnd) {
  if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) return;
  Put(dst, origin, clip, hwnd);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  RECT own = Intersect(clip, RECT{wr.left - origin.x, wr.top - origin.y, wr.right - origin.x,
                                  wr.bottom - origin.y});
  ComposeChildren(dst, origin, own, hwnd);
}

// Sends WM_PAINT to every window with a pending update. A window whose
// WM_PAINT leaves its update pending is validated so that the loop ends.
void DeliverPaints() {
  for (int guard = 0; guard < 10000; ++guard) {
    HWND w = NextPendingAnyTask();
    if (w == 0) return;
    SendMessage(w, WM_PAINT, 0, 0);
    HWND again = NextPendingAnyTask();
    if (again == w) ForceValidate(w);
  }
}

void Compose() {
  Surface* s = ScreenSurface();
  FillSurface(Target{s, 0, 0, RECT{0, 0, s->width, s->height}}, RECT{0, 0, s->width, s->height},
              SysColour(COLOR_BACKGROUND));
  RECT all = {0, 0, s->width, s->height};
  HWND top = GetTopWindow(0);
  if (top == 0) return;
  for (HWND w = GetWindow(top, GW_HWNDLAST); w != 0; w = GetWindow(w, GW_HWNDPREV))
    ComposeTree(s, POINT{0, 0}, all, w);
}

}  // namespace

Surface* ScreenSurface() {
  int w, h;
  ScreenSize(&w, &h);
  if (g_screen == nullptr || g_screen->width != w || g_screen->height != h)
    g_screen = std::make_unique<Surface>(w, h, false, SysColour(COLOR_BACKGROUND));
  return g_screen.get();
}

void ScreenReset() {
  g_screen.reset();
}

int ScreenWidth() { return ScreenSurface()->width; }
int ScreenHeight() { return ScreenSurface()->height; }

}  // namespace gdi

using namespace gdi;

extern "C" {

void ScreenUpdate(void) {
  InstallPaintHooks();
  DeliverPaints();
  Compose();
}

void ScreenGetSize(int* width, int* height) {
  Surface* s = ScreenSurface();
  if (width != nullptr) *width = s->width;
  if (height != nullptr) *height = s->height;
}

COLORREF ScreenGetPixel(int x, int y) {
  Surface* s = ScreenSurface();
  if (x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  return s->Row(y)[x];
}

const COLORREF* ScreenPixels(int* width, int* height) {
  Surface* s = ScreenSurface();
  if (width) *width = s->width;
  if (height) *height = s->height;
  return s->pixels.empty() ? nullptr : s->pixels.data();
}

BOOL ScreenSavePng(const char* hostPath) {
  if (hostPath == nullptr) return FALSE;
  ScreenUpdate();
  Surface* s = ScreenSurface();
  if (!PngWrite(hostPath, s->width, s->height, s->pixels.data())) return FALSE;
  TranscriptAdd("screenshot", "file", hostPath, static_cast<const char*>(nullptr));
  return TRUE;
}

BOOL ScreenSaveWindowPng(HWND hwnd, const char* hostPath) {
  if (hostPath == nullptr || !IsWindow(hwnd)) return FALSE;
  ScreenUpdate();
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return FALSE;
  Surface out(w, h, false, SysColour(COLOR_BACKGROUND));
  RECT all = {0, 0, w, h};
  POINT origin = {wr.left, wr.top};
  Put(&out, origin, all, hwnd);
  ComposeChildren(&out, origin, all, hwnd);
  if (!PngWrite(hostPath, w, h, out.pixels.data())) return FALSE;
  TranscriptAdd("screenshot", "file", hostPath, "window", std::to_string(hwnd).c_str(),
                static_cast<const char*>(nullptr));
  return TRUE;
}

}  // extern "C"
