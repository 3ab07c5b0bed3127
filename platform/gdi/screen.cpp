// The screen: its surface and the composition of window surfaces on it.
//
// Composition paints bottom-up: the desktop colour, then each layer USER
// gives, in order (user/screen_update.cpp walks the windows in z-order and
// clips each to its parent's client area).
//
// The screen keeps what it showed: each layer's surface version and place
// at its last composition. The next one compares the layers with those and
// redraws only the rectangles where something came, went, moved or was
// drawn on; between two screenshots of an installation most of the screen
// stays as it was.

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

// Where the layer's pixels land on `dst`: its surface at its place, within
// its clip and the destination.
RECT PlaceOf(const Surface* dst, const ScreenLayer& layer) {
  const Surface* s = layer.surface;
  if (s == nullptr) return RECT{0, 0, 0, 0};
  RECT r = Intersect(RECT{layer.x, layer.y, layer.x + s->width, layer.y + s->height}, layer.clip);
  return Intersect(r, RECT{0, 0, dst->width, dst->height});
}

// Copies the layer's surface onto `dst` within its clip and `within`
// (destination coordinates); unpainted pixels leave what is below.
void Put(Surface* dst, const ScreenLayer& layer, const RECT& within) {
  const Surface* s = layer.surface;
  if (s == nullptr) return;
  const int x0 = layer.x, y0 = layer.y;
  RECT r = Intersect(PlaceOf(dst, layer), within);
  if (IsEmpty(r)) return;
  const int n = r.right - r.left;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = s->Row(y - y0) + (r.left - x0);
    uint32_t* out = dst->Row(y) + r.left;
    // A select rather than a branch, so that the loop runs on whole vectors.
    for (int i = 0; i < n; ++i) out[i] = src[i] != kUnpainted ? src[i] : out[i];
  }
}

// The desktop colour, then the layers in order, within `r`.
void ComposeWithin(Surface* dst, const std::vector<ScreenLayer>& layers, const RECT& r) {
  FillSurface(Target{dst, 0, 0, r}, r, SysColour(COLOR_BACKGROUND));
  for (const ScreenLayer& layer : layers) Put(dst, layer, r);
}

// A layer as the screen last showed it.
struct Shown {
  uint64_t version = 0;  // its surface's
  int x = 0, y = 0;      // where the surface's (0,0) was
  RECT place = {0, 0, 0, 0};
};

// What the screen surface showed after its last composition.
struct ScreenState {
  bool valid = false;
  uint64_t screen_version = 0;  // the screen's own: changed when drawn on through a DC
  COLORREF desktop = 0;
  std::vector<Shown> layers;    // bottom first
};
ScreenState g_shown;

// The rectangles to redraw: kept few, overlapping ones merged.
class Dirty {
 public:
  void Add(RECT r) {
    if (IsEmpty(r)) return;
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < rects_.size(); ++i) {
        if (!Touches(rects_[i], r)) continue;
        r = Union(r, rects_[i]);
        rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
        merged = true;
        break;
      }
    }
    rects_.push_back(r);
    if (rects_.size() > kMost) {
      RECT all = rects_[0];
      for (const RECT& d : rects_) all = Union(all, d);
      rects_.assign(1, all);
    }
  }
  const std::vector<RECT>& rects() const { return rects_; }

 private:
  static constexpr size_t kMost = 16;
  static bool Touches(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
  }
  static RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }
  std::vector<RECT> rects_;
};

bool SamePlace(const Shown& a, const Shown& b) {
  return a.x == b.x && a.y == b.y && a.place.left == b.place.left && a.place.top == b.place.top &&
         a.place.right == b.place.right && a.place.bottom == b.place.bottom;
}

// What changed between the last composition and `now`, into *dirty; false
// when the layers that stayed changed their order (compose everything).
bool Changes(const std::vector<Shown>& before, const std::vector<Shown>& now, Dirty* dirty) {
  // The layers shown before, by version (a version names one surface).
  std::vector<std::pair<uint64_t, size_t>> by_version;
  by_version.reserve(before.size());
  for (size_t i = 0; i < before.size(); ++i) by_version.emplace_back(before[i].version, i);
  std::sort(by_version.begin(), by_version.end());
  std::vector<bool> kept(before.size(), false);
  size_t last_index = 0;
  bool any_kept = false;
  for (const Shown& layer : now) {
    auto it = std::lower_bound(by_version.begin(), by_version.end(), std::make_pair(layer.version, size_t{0}));
    if (it == by_version.end() || it->first != layer.version || kept[it->second]) {
      dirty->Add(layer.place);  // new, or drawn on since
      continue;
    }
    const Shown& old = before[it->second];
    kept[it->second] = true;
    if (any_kept && it->second < last_index) return false;  // above a layer it was below
    any_kept = true;
    last_index = it->second;
    if (!SamePlace(old, layer)) {
      dirty->Add(old.place);
      dirty->Add(layer.place);
    }
  }
  for (size_t i = 0; i < before.size(); ++i)
    if (!kept[i]) dirty->Add(before[i].place);  // gone, or drawn on since
  return true;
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
  g_shown = ScreenState();
}

int ScreenWidth() { return ScreenSurface()->width; }
int ScreenHeight() { return ScreenSurface()->height; }

void Compose(Surface* dst, const std::vector<ScreenLayer>& layers) {
  ComposeWithin(dst, layers, RECT{0, 0, dst->width, dst->height});
}

void ComposeScreenLayers(const std::vector<ScreenLayer>& layers) {
  Surface* dst = ScreenSurface();
  std::vector<Shown> now;
  now.reserve(layers.size());
  for (const ScreenLayer& layer : layers) {
    if (layer.surface == nullptr) continue;
    Shown shown;
    shown.version = layer.surface->version;
    shown.x = layer.x;
    shown.y = layer.y;
    shown.place = PlaceOf(dst, layer);
    if (IsEmpty(shown.place)) continue;  // adds nothing to the screen
    now.push_back(shown);
  }
  const COLORREF desktop = SysColour(COLOR_BACKGROUND);
  Dirty dirty;
  bool all = !g_shown.valid || g_shown.screen_version != dst->version || g_shown.desktop != desktop ||
             !Changes(g_shown.layers, now, &dirty);
  if (all) {
    Compose(dst, layers);
  } else {
    for (const RECT& r : dirty.rects()) ComposeWithin(dst, layers, Intersect(r, RECT{0, 0, dst->width, dst->height}));
  }
  g_shown.valid = true;
  g_shown.screen_version = dst->version;
  g_shown.desktop = desktop;
  g_shown.layers = std::move(now);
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
