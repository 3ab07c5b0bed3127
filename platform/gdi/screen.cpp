// The screen: its surface and the composition of window surfaces on it.
//
// Composition paints bottom-up: the desktop colour, then each layer USER
// gives, in order (user/screen_update.cpp walks the windows in z-order and
// clips each to its parent's client area).

#include <algorithm>
#include <memory>

#include "gdi/gdi_internal.h"
#include "win16/desktop.h"
#include "win16/machine.h"
#include "win16/screen.h"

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

// Copies the layer's surface onto `dst` within its clip.
void Put(Surface* dst, const ScreenLayer& layer) {
  const Surface* s = layer.surface;
  if (s == nullptr) return;
  const int x0 = layer.x, y0 = layer.y;
  RECT r = Intersect(RECT{x0, y0, x0 + s->width, y0 + s->height}, layer.clip);
  r = Intersect(r, RECT{0, 0, dst->width, dst->height});
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = s->Row(y - y0) + (r.left - x0);
    uint32_t* out = dst->Row(y) + r.left;
    for (int i = 0; i < r.right - r.left; ++i)
      if (src[i] != kUnpainted) out[i] = src[i];
  }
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

void Compose(Surface* dst, const std::vector<ScreenLayer>& layers) {
  RECT all = {0, 0, dst->width, dst->height};
  FillSurface(Target{dst, 0, 0, all}, all, SysColour(COLOR_BACKGROUND));
  for (const ScreenLayer& layer : layers) Put(dst, layer);
}

}  // namespace gdi

using namespace gdi;

extern "C" {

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

}  // extern "C"
