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
#include "user/user_internal.h"
#include "win16/screen.h"
#include "win16/transcript.h"

namespace user {
namespace {

using gdi::Intersect;
using gdi::IsEmpty;
using gdi::ScreenLayer;
using gdi::Surface;

// The window's surface, frame and caption painted, as a layer whose (0,0)
// lies at screen point `origin`, within `clip` (layer coordinates). `at`
// is the screen point of its parent's client area's (0,0) ((0,0) for a
// top-level window); *wr is set to the window's rectangle on the screen
// (empty when it is gone).
void Put(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND hwnd, POINT at, RECT* wr) {
  Surface* s = NcPaint(hwnd);
  // NcPaint may have asked the application (the title): look again.
  const Wnd* w = WndGet(hwnd);
  *wr = w == nullptr ? RECT{0, 0, 0, 0}
                     : RECT{w->rect.left + at.x, w->rect.top + at.y, w->rect.right + at.x, w->rect.bottom + at.y};
  if (s == nullptr || w == nullptr) return;
  ScreenLayer layer;
  layer.surface = s;
  layer.x = wr->left - origin.x;
  layer.y = wr->top - origin.y;
  layer.clip = clip;
  layers->push_back(layer);
}

void ComposeTree(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND hwnd, POINT at);

// The children of `parent`, bottom of the z-order first, inside the
// parent's client area.
void ComposeChildren(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND parent) {
  const Wnd* p = WndGet(parent);
  if (p == nullptr || p->children.empty()) return;
  const RECT local = WndClientRectLocal(p);
  const POINT c = WndClientOrigin(p);
  RECT client = {c.x - origin.x, c.y - origin.y, c.x - origin.x + (local.right - local.left),
                 c.y - origin.y + (local.bottom - local.top)};
  RECT inner = Intersect(clip, client);
  if (IsEmpty(inner)) return;
  // A copy: painting a child may run the application, which may change them.
  const std::vector<HWND> children = p->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) ComposeTree(layers, origin, inner, *it, c);
}

// The window and its children. Its parent is visible (the walk goes down
// from visible windows only), so its own style says whether it is.
void ComposeTree(std::vector<ScreenLayer>* layers, POINT origin, const RECT& clip, HWND hwnd, POINT at) {
  const Wnd* w = WndGet(hwnd);
  if (w == nullptr || !(w->style & WS_VISIBLE) || w->iconic) return;
  RECT wr;
  Put(layers, origin, clip, hwnd, at, &wr);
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
  const std::vector<HWND> tops = WndDesktop()->children;  // topmost first
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) ComposeTree(&layers, POINT{0, 0}, all, *it, POINT{0, 0});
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
  // Where its rectangle is measured from: its parent's client area, if any.
  const Wnd* self = WndGet(hwnd);
  const Wnd* parent = self != nullptr && self->parent != 0 ? WndGet(self->parent) : nullptr;
  const POINT at = parent != nullptr ? WndClientOrigin(parent) : POINT{0, 0};
  Put(&layers, origin, all, hwnd, at, &wr);
  ComposeChildren(&layers, origin, all, hwnd);
  gdi::Compose(&out, layers);
  if (!PngWrite(hostPath, w, h, out.pixels.data())) return FALSE;
  TranscriptAdd("screenshot", "file", hostPath, "window", std::to_string(hwnd).c_str(),
                static_cast<const char*>(nullptr));
  return TRUE;
}

}  // extern "C"
