// What the screen shows: the windows' pending paints delivered, then their
// surfaces handed to GDI's composition in z-order; and screenshots.
//
// Composition goes bottom-up: each visible top-level window from the last
// in z-order to the first. A window's surface goes on the screen clipped to
// its parent's client area (and that parent's clip, recursively); its
// children follow it, last in z-order first, so the first child is on top.

#include <string>
#include <vector>

#include "gdi/gdi_internal.h"
#include "host/png_writer.h"
#include "user/paint_internal.h"
#include "win16/screen.h"
#include "win16/transcript.h"

namespace user {
namespace {

using gdi::Intersect;
using gdi::IsEmpty;
using gdi::ScreenLayer;
using gdi::Surface;

// The window's surface, frame and caption painted, as a layer whose (0,0)
// lies at screen point `origin`, within `clip` (layer coordinates); *wr
// the window's rectangle.
void Put(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND hwnd, RECT* wr_out) {
  Surface* s = NcPaint(hwnd);
  RECT& wr = *wr_out;
  GetWindowRect(hwnd, &wr);
  if (s == nullptr) return;
  ScreenLayer layer;
  layer.surface = s;
  layer.x = wr.left - origin.x;
  layer.y = wr.top - origin.y;
  layer.clip = clip;
  layers->push_back(layer);
}

void ComposeTree(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND hwnd);

// The children of `parent`, bottom of the z-order first, inside the
// parent's client area.
void ComposeChildren(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip,
                     HWND parent) {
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
    ComposeTree(layers, origin, inner, w);
}

void ComposeTree(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND hwnd) {
  if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) return;
  RECT wr;
  Put(layers, origin, clip, hwnd, &wr);
  RECT own = Intersect(clip, RECT{wr.left - origin.x, wr.top - origin.y, wr.right - origin.x,
                                  wr.bottom - origin.y});
  ComposeChildren(layers, origin, own, hwnd);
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

void ComposeScreen() {
  Surface* s = gdi::ScreenSurface();
  std::vector<ScreenLayer> layers;
  RECT all = {0, 0, s->width, s->height};
  HWND top = GetTopWindow(0);
  if (top != 0) {
    for (HWND w = GetWindow(top, GW_HWNDLAST); w != 0; w = GetWindow(w, GW_HWNDPREV))
      ComposeTree(&layers, POINT{0, 0}, all, w);
  }
  gdi::ComposeScreenLayers(layers);
}

}  // namespace
}  // namespace user

using namespace user;

extern "C" {

void ScreenUpdate(void) {
  InstallPaintHooks();
  DeliverPaints();
  ComposeScreen();
}

BOOL ScreenSavePng(const char* hostPath) {
  if (hostPath == nullptr) return FALSE;
  ScreenUpdate();
  // Only what changed since the last screenshot is looked at again.
  std::vector<gdi::ScreenRowChange> changes;
  uint64_t since = 0;
  const uint64_t now = gdi::ScreenTakeChanges(&changes, &since);
  Surface* s = gdi::ScreenSurface();
  std::vector<PngRowSpan> spans(changes.size());
  for (size_t y = 0; y < changes.size(); ++y) spans[y] = PngRowSpan{changes[y].left, changes[y].right};
  if (!PngWriteChanged(hostPath, s->width, s->height, s->pixels.data(), spans.data(), since, now)) return FALSE;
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
  Surface out(w, h, false, 0);
  std::vector<ScreenLayer> layers;
  RECT all = {0, 0, w, h};
  POINT origin = {wr.left, wr.top};
  Put(&layers, origin, all, hwnd, &wr);
  ComposeChildren(&layers, origin, all, hwnd);
  gdi::Compose(&out, layers);
  if (!PngWrite(hostPath, w, h, out.pixels.data())) return FALSE;
  TranscriptAdd("screenshot", "file", hostPath, "window", std::to_string(hwnd).c_str(),
                static_cast<const char*>(nullptr));
  return TRUE;
}

}  // extern "C"
