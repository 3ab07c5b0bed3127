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
// stays as it was. It also keeps, per row, the span it redrew since the
// changes were last taken, so that a screenshot looks only at those.
//
// Within a rectangle, a window whose surface has no unpainted pixel in its
// place hides everything below it: what it hides is not drawn, and it is
// copied row by row rather than pixel by pixel.

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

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

// Between two compositions the installation goes on, and the screen's rows
// and the windows' are seldom still in the cache: each row's memory is
// asked for before it is drawn (the first rows of a rectangle at its
// start, then each some rows ahead of the one drawn), so that drawing does
// not wait for it a line at a time.
constexpr int kRowsAhead = 4;

template <bool kWrite>
void PrefetchRow(const uint32_t* p, int pixels) {
  const char* bytes = reinterpret_cast<const char*>(p);
  const size_t n = static_cast<size_t>(pixels) * 4;
  for (size_t b = 0; b < n; b += 64) __builtin_prefetch(bytes + b, kWrite ? 1 : 0, 3);
  __builtin_prefetch(bytes + n - 1, kWrite ? 1 : 0, 3);
}

// Fills `r` of the screen with the desktop colour.
void FillDesktop(Surface* dst, const RECT& r, COLORREF colour) {
  const uint32_t c = colour & 0xFFFFFF;
  const int n = r.right - r.left;
  if (n <= 0) return;
  for (int y = r.top; y < r.bottom && y < r.top + kRowsAhead; ++y) PrefetchRow<true>(dst->Row(y) + r.left, n);
  for (int y = r.top; y < r.bottom; ++y) {
    if (y + kRowsAhead < r.bottom) PrefetchRow<true>(dst->Row(y + kRowsAhead) + r.left, n);
    std::fill(dst->Row(y) + r.left, dst->Row(y) + r.right, c);
  }
}

// Copies the layer's surface onto `dst` within `r` (destination
// coordinates, inside the layer's place); unpainted pixels leave what is
// below, unless the layer has none there (`opaque`).
void PutRect(Surface* dst, const ScreenLayer& layer, const RECT& r, bool opaque) {
  const Surface* s = layer.surface;
  const int n = r.right - r.left;
  if (n <= 0) return;
  for (int y = r.top; y < r.bottom && y < r.top + kRowsAhead; ++y) {
    PrefetchRow<false>(s->Row(y - layer.y) + (r.left - layer.x), n);
    PrefetchRow<true>(dst->Row(y) + r.left, n);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = s->Row(y - layer.y) + (r.left - layer.x);
    uint32_t* out = dst->Row(y) + r.left;
    if (y + kRowsAhead < r.bottom) {
      PrefetchRow<false>(s->Row(y + kRowsAhead - layer.y) + (r.left - layer.x), n);
      PrefetchRow<true>(dst->Row(y + kRowsAhead) + r.left, n);
    }
    if (opaque) {
      std::memcpy(out, src, static_cast<size_t>(n) * 4);
      continue;
    }
    // A select rather than a branch, so that the loop runs on whole vectors.
    for (int i = 0; i < n; ++i) out[i] = src[i] != kUnpainted ? src[i] : out[i];
  }
}

// The first unpainted pixel among p[i, end), or end.
size_t FirstUnpaintedIn(const uint32_t* p, size_t i, size_t end) {
  for (; i < end; ++i)
    if (p[i] == kUnpainted) return i;
  return end;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has them, 32-byte vectors: 64 pixels a step in two
// loads' worth of instructions less.
__attribute__((target("avx2"))) size_t FirstUnpaintedWide(const uint32_t* p, size_t i, size_t total) {
  const __m256i top = _mm256_set1_epi32(static_cast<int>(kUnpainted));
  for (; i + 64 <= total; i += 64) {
    const __m256i* v = reinterpret_cast<const __m256i*>(p + i);
    const __m256i acc =
        _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)),
                                        _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3))),
                        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v + 4), _mm256_loadu_si256(v + 5)),
                                        _mm256_or_si256(_mm256_loadu_si256(v + 6), _mm256_loadu_si256(v + 7))));
    if (!_mm256_testz_si256(acc, top)) {
      const size_t at = FirstUnpaintedIn(p, i, i + 64);
      if (at < i + 64) return at;
    }
  }
  return i;  // the pixels from here on are fewer than 64
}
#endif

// The first unpainted pixel among p[from, end), or end.
size_t FirstUnpaintedSpan(const uint32_t* p, size_t from, size_t end) {
  size_t i = from;
  if (end - i < 16) return FirstUnpaintedIn(p, i, end);
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    i = FirstUnpaintedWide(p, i, end);
    if (i < end && p[i] == kUnpainted) return i;
  }
#endif
  while (i < end) {
    // Painted pixels have a clear top byte: OR a block of them together and
    // look closer only at a block where some top byte is set.
    const size_t stop = end - i < 64 ? end : i + 64;
    uint32_t any = 0;
    size_t k = i;
#if defined(__SSE2__)
    if (stop - i == 64) {
      const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
      __m128i acc = _mm_setzero_si128();
      for (int j = 0; j < 16; j += 4)
        acc = _mm_or_si128(acc, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v + j), _mm_loadu_si128(v + j + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + j + 2), _mm_loadu_si128(v + j + 3))));
      const __m128i top = _mm_and_si128(acc, _mm_set1_epi32(static_cast<int>(kUnpainted)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(top, _mm_setzero_si128())) != 0xFFFF) any = kUnpainted;
      k = stop;
    }
#endif
    for (; k < stop; ++k) any |= p[k];
    if (any & kUnpainted) {
      const size_t at = FirstUnpaintedIn(p, i, stop);
      if (at < stop) return at;
    }
    i = stop;
  }
  return end;
}

// The first unpainted pixel of `s` at or after pixel `from` (row-major),
// or the number of pixels when there is none. The rectangles drawing is
// known to have covered are not looked at: the rows are taken in bands
// that the same rectangles cover, and only the gaps between them are.
size_t FirstUnpainted(const Surface* s, size_t from) {
  const size_t total = s->pixels.size();
  const uint32_t* p = s->pixels.data();
  const int count = s->painted_rect_count;
  if (count == 0 || from >= total) return FirstUnpaintedSpan(p, from, total);
  const size_t w = static_cast<size_t>(s->width);
  int y = static_cast<int>(from / w);
  size_t first_x = from % w;  // in the first row only: the pixels before it are known painted
  struct Gap {
    int left, right;
  };
  while (y < s->height) {
    // The rectangles over row y, left to right, and the rows they all go on over.
    RECT over[Surface::kMostPaintedRects];
    int n = 0, band_end = s->height;
    for (int k = 0; k < count; ++k) {
      const RECT& r = s->painted_rects[k];
      if (r.top > y) {
        band_end = std::min(band_end, static_cast<int>(r.top));
      } else if (y < r.bottom) {
        band_end = std::min(band_end, static_cast<int>(r.bottom));
        int at = n++;
        for (; at > 0 && over[at - 1].left > r.left; --at) over[at] = over[at - 1];
        over[at] = r;
      }
    }
    Gap gaps[Surface::kMostPaintedRects + 1];
    int gap_count = 0, x = 0;
    for (int k = 0; k < n; ++k) {
      if (over[k].left > x) gaps[gap_count++] = Gap{x, static_cast<int>(over[k].left)};
      x = std::max(x, static_cast<int>(over[k].right));
    }
    if (x < s->width) gaps[gap_count++] = Gap{x, s->width};
    for (; gap_count > 0 && y < band_end; ++y, first_x = 0) {
      const size_t row = static_cast<size_t>(y) * w;
      for (int k = 0; k < gap_count; ++k) {
        const size_t left = std::max(static_cast<size_t>(gaps[k].left), first_x);
        const size_t right = static_cast<size_t>(gaps[k].right);
        if (left >= right) continue;
        const size_t at = FirstUnpaintedSpan(p, row + left, row + right);
        if (at < row + right) return at;
      }
    }
    y = band_end;
    first_x = 0;
  }
  return total;
}

// Whether the layer's surface has no unpainted pixel within its place.
// A surface wholly in its place is looked at from the first pixel not yet
// known to be painted, and remembers how far it is.
bool Opaque(const Surface* dst, const ScreenLayer& layer) {
  const Surface* s = layer.surface;
  const size_t total = s->pixels.size();
  if (s->painted_before >= total) return true;
  const RECT r = PlaceOf(dst, layer);
  const int n = r.right - r.left;
  if (r.left - layer.x == 0 && r.top - layer.y == 0 && n == s->width && r.bottom - r.top == s->height) {
    s->painted_before = FirstUnpainted(s, s->painted_before);
    return s->painted_before >= total;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = s->Row(y - layer.y) + (r.left - layer.x);
    for (int i = 0; i < n; ++i)
      if (src[i] == kUnpainted) return false;
  }
  return true;
}

// A set of pixels as rectangles that do not overlap.
using Region = std::vector<RECT>;
constexpr size_t kMostPieces = 256;

// *region less `cut`; *spare is scratch space.
void Subtract(Region* region, const RECT& cut, Region* spare) {
  bool any = false;
  for (const RECT& r : *region)
    if (!IsEmpty(Intersect(r, cut))) {
      any = true;
      break;
    }
  if (!any) return;
  Region& out = *spare;
  out.clear();
  for (const RECT& r : *region) {
    RECT i = Intersect(r, cut);
    if (IsEmpty(i)) {
      out.push_back(r);
      continue;
    }
    // What lies above, below, left and right of the cut.
    if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  region->swap(out);
}

// The desktop colour, then the layers in order, within `within` (pieces
// that do not overlap). A layer with no unpainted pixel in its place
// (opaque[i]) hides everything below it, so what it hides is not drawn:
// each pixel is drawn by the layers above the topmost opaque layer there,
// and by that one.
void ComposeWithin(Surface* dst, const std::vector<ScreenLayer>& layers, const std::vector<bool>& opaque,
                   const Region& within, bool desktop_shown = false) {
  // Kept from one composition to the next, so as not to be allocated again.
  static Region open, spare;                               // not hidden by an opaque layer above
  static std::vector<std::pair<size_t, RECT>> parts;       // what each layer draws, top first
  open.clear();
  parts.clear();
  for (const RECT& r : within) {
    const RECT piece = Intersect(r, RECT{0, 0, dst->width, dst->height});
    if (!IsEmpty(piece)) open.push_back(piece);
  }
  if (open.empty()) return;
  for (size_t i = layers.size(); i-- > 0 && !open.empty();) {
    if (layers[i].surface == nullptr) continue;
    const RECT place = PlaceOf(dst, layers[i]);
    if (IsEmpty(place)) continue;
    for (const RECT& r : open) {
      RECT part = Intersect(r, place);
      if (!IsEmpty(part)) parts.emplace_back(i, part);
    }
    // Past some pieces (hundreds of overlapping windows) lower layers are
    // drawn and then covered instead: slower, the same pixels.
    if (opaque[i] && open.size() < kMostPieces) Subtract(&open, place, &spare);
  }
  const COLORREF desktop = SysColour(COLOR_BACKGROUND);
  if (!desktop_shown)
    for (const RECT& r : open) FillDesktop(dst, r, desktop);
  for (size_t k = parts.size(); k-- > 0;) PutRect(dst, layers[parts[k].first], parts[k].second, opaque[parts[k].first]);
}

// A layer as the screen last showed it.
struct Shown {
  uint64_t version = 0;  // its surface's
  int x = 0, y = 0;      // where the surface's (0,0) was
  RECT place = {0, 0, 0, 0};
  bool opaque = false;   // no unpainted pixel in its place
};

// What the screen surface showed after its last composition.
struct ScreenState {
  bool valid = false;
  uint64_t screen_version = 0;  // the screen's own: changed when drawn on through a DC
  COLORREF desktop = 0;
  std::vector<Shown> layers;    // bottom first
};
ScreenState g_shown;

// What compositions changed since the changes were last taken.
struct ScreenChanges {
  std::vector<ScreenRowChange> rows;  // one a row of the screen (none: all of it)
  uint64_t taken = 0;                 // the name given when they were last taken
};
ScreenChanges g_changes;

void MarkChanged(const Surface* dst, const RECT& r) {
  if (g_changes.rows.size() != static_cast<size_t>(dst->height)) return;  // all of it already
  const RECT c = Intersect(r, RECT{0, 0, dst->width, dst->height});
  for (int y = c.top; y < c.bottom; ++y) {
    ScreenRowChange& row = g_changes.rows[static_cast<size_t>(y)];
    row.left = std::min(row.left, static_cast<int>(c.left));
    row.right = std::max(row.right, static_cast<int>(c.right));
  }
}

// The pixels to redraw: the union of the places given, as pieces that do
// not overlap (a window replaced by one that overlaps it is redrawn over
// the two places, not over the rectangle around both). Past some pieces,
// the rectangle around them all.
class Dirty {
 public:
  void Add(const RECT& r) {
    if (IsEmpty(r)) return;
    pieces_.assign(1, r);
    for (const RECT& d : rects_) {
      Subtract(&pieces_, d, &spare_);
      if (pieces_.empty()) return;
    }
    rects_.insert(rects_.end(), pieces_.begin(), pieces_.end());
    if (rects_.size() > kMost) {
      RECT all = rects_[0];
      for (const RECT& d : rects_)
        all = RECT{std::min(all.left, d.left), std::min(all.top, d.top), std::max(all.right, d.right),
                   std::max(all.bottom, d.bottom)};
      rects_.assign(1, all);
    }
  }
  const Region& rects() const { return rects_; }

 private:
  static constexpr size_t kMost = 64;
  Region rects_;
  Region pieces_, spare_;  // scratch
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

// Whether a program the machine starts (fork, then exec) gets the screen's
// pixels: it never looks at them, and were they shared, every page the
// next compositions write would first be copied for this process. Only
// the whole pages within the pixels are concerned; they are given back to
// the ordinary rule before the memory is freed, so that nothing later
// allocated there is kept from a child.
void ScreenPixelsToChildren(const Surface* s, bool given) {
  if (s == nullptr || s->pixels.empty()) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(s->pixels.data()) + page - 1) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(s->pixels.data() + s->pixels.size()) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, given ? MADV_DOFORK : MADV_DONTFORK);
}

// A screen made anew shows the colour it was filled with, and nothing
// else, until it is composed or drawn on (its version is renewed then):
// its first composition need not fill the desktop colour again.
struct Bare {
  uint64_t version = 0;  // the new screen's (0: none)
  COLORREF colour = 0;
};
Bare g_bare;

// A new screen of w x h pixels in the desktop colour. Every pixel is
// written at once, so its pages are made present in one step first (one
// call instead of a fault on each page; a host that cannot leaves them to
// the faults).
std::unique_ptr<Surface> NewScreen(int w, int h) {
  auto screen = std::make_unique<Surface>();
  screen->width = w;
  screen->height = h;
  const size_t n = static_cast<size_t>(w) * h;
  screen->pixels.reserve(n);
#if defined(MADV_POPULATE_WRITE)
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(screen->pixels.data()) + page - 1) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(screen->pixels.data() + n) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
  screen->pixels.assign(n, SysColour(COLOR_BACKGROUND));
  g_bare = Bare{screen->version, SysColour(COLOR_BACKGROUND)};
  return screen;
}

}  // namespace

Surface* ScreenSurface() {
  int w, h;
  ScreenSize(&w, &h);
  if (g_screen == nullptr || g_screen->width != w || g_screen->height != h) {
    ScreenPixelsToChildren(g_screen.get(), true);
    g_screen = NewScreen(w, h);
    ScreenPixelsToChildren(g_screen.get(), false);
  }
  return g_screen.get();
}

void ScreenReset() {
  ScreenPixelsToChildren(g_screen.get(), true);
  g_screen.reset();
  g_bare = Bare{};
  g_shown = ScreenState();
  g_changes.rows.clear();
}

uint64_t ScreenTakeChanges(std::vector<ScreenRowChange>* rows, uint64_t* since) {
  const Surface* s = ScreenSurface();
  const size_t height = static_cast<size_t>(s->height);
  // Drawn on, or made anew, since its last composition: all of it.
  const bool composed = g_shown.valid && g_shown.screen_version == s->version;
  if (composed && g_changes.rows.size() == height)
    *rows = g_changes.rows;
  else
    rows->assign(height, ScreenRowChange{0, s->width});
  *since = g_changes.taken;
  g_changes.taken = NextSurfaceVersion();
  g_changes.rows.assign(height, ScreenRowChange{s->width, 0});
  return g_changes.taken;
}

int ScreenWidth() { return ScreenSurface()->width; }
int ScreenHeight() { return ScreenSurface()->height; }

void Compose(Surface* dst, const std::vector<ScreenLayer>& layers) {
  std::vector<bool> opaque(layers.size(), false);
  for (size_t i = 0; i < layers.size(); ++i)
    opaque[i] = layers[i].surface != nullptr && !IsEmpty(PlaceOf(dst, layers[i])) && Opaque(dst, layers[i]);
  ComposeWithin(dst, layers, opaque, Region{RECT{0, 0, dst->width, dst->height}});
}

void ComposeScreenLayers(const std::vector<ScreenLayer>& layers) {
  Surface* dst = ScreenSurface();
  std::vector<Shown> now;
  std::vector<ScreenLayer> shown_layers;
  now.reserve(layers.size());
  shown_layers.reserve(layers.size());
  for (const ScreenLayer& layer : layers) {
    if (layer.surface == nullptr) continue;
    Shown shown;
    shown.version = layer.surface->version;
    shown.x = layer.x;
    shown.y = layer.y;
    shown.place = PlaceOf(dst, layer);
    if (IsEmpty(shown.place)) continue;  // adds nothing to the screen
    // Whether it hides what is below: known from the last composition when
    // the same pixels lie in the same place, else looked at.
    bool known = false;
    for (const Shown& before : g_shown.layers)
      if (before.version == shown.version && SamePlace(before, shown)) {
        shown.opaque = before.opaque;
        known = true;
        break;
      }
    if (!known) shown.opaque = Opaque(dst, layer);
    now.push_back(shown);
    shown_layers.push_back(layer);
  }
  std::vector<bool> opaque(now.size());
  for (size_t i = 0; i < now.size(); ++i) opaque[i] = now[i].opaque;
  const COLORREF desktop = SysColour(COLOR_BACKGROUND);
  Dirty dirty;
  bool all = !g_shown.valid || g_shown.screen_version != dst->version || g_shown.desktop != desktop ||
             !Changes(g_shown.layers, now, &dirty);
  if (all) {
    const bool bare = g_bare.version != 0 && g_bare.version == dst->version && g_bare.colour == desktop;
    ComposeWithin(dst, shown_layers, opaque, Region{RECT{0, 0, dst->width, dst->height}}, bare);
    g_changes.rows.clear();  // all of it
  } else {
    ComposeWithin(dst, shown_layers, opaque, dirty.rects());
    for (const RECT& r : dirty.rects()) MarkChanged(dst, r);
  }
  g_bare = Bare{};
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
