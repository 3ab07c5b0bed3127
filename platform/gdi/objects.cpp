// The GDI object table: pens, brushes, bitmaps, fonts and DCs, the stock
// objects, selection and deletion.

#include <atomic>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "kernel/task_hooks.h"
#include "win16/desktop.h"
#include "win16/gditest.h"

namespace gdi {
namespace {

// Handles 1..21 stand for system colour brushes, so GDI handles start well
// above them. They are handed out in a ring so that a freed handle is not
// reused at once (a stale handle then fails instead of hitting a new object).
constexpr uint16_t kFirstHandle = 0x0100;
// Handles run from kFirstHandle up to this value and then wrap, which gives 65265 usable handles;
// with kMaxObjects at 16000, AddObject's search for a free handle always finds one.
constexpr uint16_t kLastHandle = 0xFFF0;
constexpr int kStockCount = 17;  // GetStockObject indexes 0..16
// Once the table holds this many objects of any kind, stock included, AddObject returns 0 and
// every creating call fails.
constexpr size_t kMaxObjects = 16000;

// The one table behind all handles: objects maps each handle to its object, next is the ring
// cursor for the next handle to try, stock caches each stock object by its GetStockObject index
// once made, and default_bitmap caches the shared memory-DC bitmap.
struct Table {
  std::unordered_map<uint16_t, GdiObject> objects;
  uint16_t next = kFirstHandle;
  HGDIOBJ stock[kStockCount] = {};
  HBITMAP default_bitmap = 0;  // the 1x1 monochrome bitmap of a new memory DC
};

Table& T() {
  static Table* table = new Table();  // lives for the process
  return *table;
}

// Stock objects belong to no task, so task cleanup and GdiObjectCount skip them. The stock flag
// also makes DeleteObject report success without removing them.
HGDIOBJ AddStock(GdiObject obj) {
  obj.stock = true;
  obj.owner = 0;
  return AddObject(std::move(obj));
}

// Only the low 24 bits of the colour are kept. A null brush still carries a colour, but
// BrushColour reports it as having no fill.
GdiObject MakeBrush(COLORREF c, bool null_brush) {
  GdiObject o;
  o.type = ObjType::kBrush;
  o.colour = c & 0xFFFFFF;
  o.null_brush = null_brush;
  return o;
}

// A width below 1 is raised to 1, so a width of 0 or -3 gives a one-pixel pen.
GdiObject MakePen(int style, int width, COLORREF c) {
  GdiObject o;
  o.type = ObjType::kPen;
  o.pen_style = style;
  o.pen_width = width < 1 ? 1 : width;
  o.colour = c & 0xFFFFFF;
  return o;
}

GdiObject MakeFont(int id) {
  GdiObject o;
  o.type = ObjType::kFont;
  o.font_id = id;
  return o;
}

// The new surface starts filled with 0.
GdiObject MakeBitmap(int w, int h, bool mono) {
  GdiObject o;
  o.type = ObjType::kBitmap;
  o.surface = std::make_unique<Surface>(w, h, mono, 0);
  return o;
}

}  // namespace

// Each stock object is made on its first request and cached, so every later call returns the same
// handle. An index outside 0..16 returns 0.
HGDIOBJ StockObject(int index) {
  Table& t = T();
  if (index < 0 || index >= kStockCount) return 0;
  if (t.stock[index] != 0) return t.stock[index];
  GdiObject o;
  switch (index) {
    case WHITE_BRUSH: o = MakeBrush(RGB(255, 255, 255), false); break;
    case LTGRAY_BRUSH: o = MakeBrush(RGB(192, 192, 192), false); break;
    case GRAY_BRUSH: o = MakeBrush(RGB(128, 128, 128), false); break;
    case DKGRAY_BRUSH: o = MakeBrush(RGB(64, 64, 64), false); break;
    case BLACK_BRUSH: o = MakeBrush(RGB(0, 0, 0), false); break;
    case NULL_BRUSH: o = MakeBrush(0, true); break;
    case WHITE_PEN: o = MakePen(PS_SOLID, 1, RGB(255, 255, 255)); break;
    case BLACK_PEN: o = MakePen(PS_SOLID, 1, RGB(0, 0, 0)); break;
    case NULL_PEN: o = MakePen(PS_NULL, 1, 0); break;
    case ANSI_VAR_FONT: o = MakeFont(kTextFont); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FONT: o = MakeFont(kSystemFont); break;
    default: return 0;  // 9 and DEFAULT_PALETTE: no palettes here
  }
  t.stock[index] = AddStock(std::move(o));
  return t.stock[index];
}

namespace {

// This is one shared stock 1x1 monochrome bitmap, made on first use. Because it is stock,
// SelectObject lets it sit in many memory DCs at once.
HBITMAP DefaultBitmap() {
  Table& t = T();
  if (t.default_bitmap == 0) t.default_bitmap = AddStock(MakeBitmap(1, 1, true));
  return t.default_bitmap;
}

// Moves a reference. The object the slot held loses one from select_count and the new one gains
// one. A handle of 0 or a dead handle is simply not counted. select_count is the number of DC
// slots, current or saved, that hold the object, and DeleteObject refuses while it is above 0.
void Select(HGDIOBJ* slot, HGDIOBJ h) {
  if (GdiObject* old = Lookup(*slot)) --old->select_count;
  *slot = h;
  if (GdiObject* o = Lookup(h)) ++o->select_count;
}

// Drops every reference the DC holds, including those in saved states. Objects it shared with
// other DCs keep correct counts after the DC goes.
void DeselectAll(DcState* dc) {
  Select(&dc->attrs.pen, 0);
  Select(&dc->attrs.brush, 0);
  Select(&dc->attrs.font, 0);
  Select(&dc->attrs.bitmap, 0);
  for (DcAttrs& a : dc->saved) {
    Select(&a.pen, 0);
    Select(&a.brush, 0);
    Select(&a.font, 0);
    Select(&a.bitmap, 0);
  }
  dc->saved.clear();
}

}  // namespace

// Values start at 1 and rise by one per call. The counter is atomic, so concurrent callers still
// get distinct values.
uint64_t NextSurfaceVersion() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Surface::Surface(int w, int h, bool m, uint32_t fill)
    : width(w), height(h), mono(m), pixels(static_cast<size_t>(w) * h, fill) {}

// A colour is white when its three channels add up to at least 384. For example, RGB(128,128,128)
// sums to 384 and becomes white, while RGB(127,128,128) sums to 383 and becomes black.
uint32_t MonoOf(COLORREF c) {
  int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
  return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

GdiObject* Lookup(HGDIOBJ h) {
  if (h == 0) return nullptr;
  auto& objs = T().objects;
  auto it = objs.find(h);
  return it == objs.end() ? nullptr : &it->second;
}

GdiObject* LookupType(HGDIOBJ h, ObjType type) {
  GdiObject* o = Lookup(h);
  return o != nullptr && o->type == type ? o : nullptr;
}

DcState* LookupDc(HDC hdc) {
  GdiObject* o = LookupType(hdc, ObjType::kDc);
  return o != nullptr ? o->dc.get() : nullptr;
}

// The cleanup hooks are installed before the first object exists. The loop steps the ring cursor
// past handles still in use, so a freed handle comes back only after the ring has gone around.
// Non-stock objects belong to whichever task is current at creation.
HGDIOBJ AddObject(GdiObject obj) {
  InstallGdiHooks();
  Table& t = T();
  if (t.objects.size() >= kMaxObjects) return 0;
  for (;;) {
    uint16_t h = t.next;
    t.next = t.next >= kLastHandle ? kFirstHandle : static_cast<uint16_t>(t.next + 1);
    if (t.objects.count(h) == 0) {
      if (!obj.stock) obj.owner = TaskGetCurrent();
      t.objects.emplace(h, std::move(obj));
      return h;
    }
  }
}

// This erases the object without checking or adjusting select counts; callers must do that first.
void RemoveObject(HGDIOBJ h) {
  T().objects.erase(h);
}

// With all false, only the task's own non-stock objects go. With all true, everything goes, and
// the stock caches are cleared so StockObject and DefaultBitmap make fresh objects. Handles are
// gathered before any erase because erasing invalidates the map iteration.
void FreeObjectsOf(HINSTANCE task, bool all) {
  Table& t = T();
  // DCs first: they hold selections of the other objects.
  std::vector<uint16_t> dcs, others;
  for (auto& [h, o] : t.objects) {
    if (!all && (o.stock || o.owner != task)) continue;
    (o.type == ObjType::kDc ? dcs : others).push_back(h);
  }
  // Deselecting first lowers the counts of objects the DC held that are not freed here, such as
  // stock objects.
  for (uint16_t h : dcs) {
    if (DcState* dc = LookupDc(h)) DeselectAll(dc);
    t.objects.erase(h);
  }
  for (uint16_t h : others) t.objects.erase(h);
  if (all) {
    for (HGDIOBJ& s : t.stock) s = 0;
    t.default_bitmap = 0;
  }
}

namespace {

void OnTaskDestroyed(HINSTANCE task) {
  FreeObjectsOf(task, false);
}

void OnDesktopClosed() {
  ScreenReset();
  FreeObjectsOf(0, true);
}

// Its constructor registers both cleanup hooks. Being a function-local static in InstallGdiHooks,
// it is built only once, however often AddObject runs.
struct Hooks {
  Hooks() {
    TaskAddDestroyHook(OnTaskDestroyed);
    DesktopAddCloseHook(OnDesktopClosed);
  }
};

}  // namespace

void InstallGdiHooks() {
  static Hooks hooks;
}

// Handles 1 to COLOR_BTNHIGHLIGHT+1 stand for system colours, at index handle-1; for example
// COLOR_WINDOW+1 gives the window colour. A null brush or an unknown handle returns false, which
// callers take as "draw nothing".
bool BrushColour(HBRUSH brush, COLORREF* colour) {
  if (brush >= 1 && brush <= COLOR_BTNHIGHLIGHT + 1) {
    *colour = SysColour(brush - 1);
    return true;
  }
  GdiObject* o = LookupType(brush, ObjType::kBrush);
  if (o == nullptr || o->null_brush) return false;
  *colour = o->colour;
  return true;
}

// The DcState pointer is taken before the move: the table then owns the same heap object, so dc
// stays valid. Every new DC starts with the black pen, white brush and system font, and memory DCs
// also get the default bitmap.
HDC NewDc(DcKind kind, HWND hwnd) {
  GdiObject o;
  o.type = ObjType::kDc;
  o.dc = std::make_unique<DcState>();
  o.dc->kind = kind;
  o.dc->hwnd = hwnd;
  DcState* dc = o.dc.get();
  HDC h = AddObject(std::move(o));
  if (h == 0) return 0;
  Select(&dc->attrs.pen, StockObject(BLACK_PEN));
  Select(&dc->attrs.brush, StockObject(WHITE_BRUSH));
  Select(&dc->attrs.font, StockObject(SYSTEM_FONT));
  if (kind == DcKind::kMemory) Select(&dc->attrs.bitmap, DefaultBitmap());
  return h;
}

void FreeDc(HDC hdc) {
  if (DcState* dc = LookupDc(hdc)) DeselectAll(dc);
  RemoveObject(hdc);
}

// Each object in the saved copy is counted again, so an object that only a saved state still holds
// cannot be deleted.
void SaveAttrs(DcState* dc) {
  DcAttrs copy = dc->attrs;
  dc->saved.push_back(copy);
  for (HGDIOBJ h : {copy.pen, copy.brush, copy.font, copy.bitmap}) {
    if (GdiObject* o = Lookup(h)) ++o->select_count;
  }
}

// With three saved states, level -1 means 3 and -3 means 1. States above the level are dropped and
// released. The state at the level becomes current and leaves the stack too, so restoring that
// level again fails.
bool RestoreAttrs(DcState* dc, int level) {
  // level: 1-based index of the saved state, as SaveDC returned it;
  // negative counts back from the last one.
  int n = static_cast<int>(dc->saved.size());
  if (level < 0) level = n + 1 + level;
  if (level < 1 || level > n) return false;
  auto release = [](const DcAttrs& a) {
    for (HGDIOBJ h : {a.pen, a.brush, a.font, a.bitmap})
      if (GdiObject* o = Lookup(h)) --o->select_count;
  };
  while (static_cast<int>(dc->saved.size()) > level) {
    release(dc->saved.back());
    dc->saved.pop_back();
  }
  DcAttrs a = dc->saved.back();
  dc->saved.pop_back();
  Select(&dc->attrs.pen, a.pen);
  Select(&dc->attrs.brush, a.brush);
  Select(&dc->attrs.font, a.font);
  Select(&dc->attrs.bitmap, a.bitmap);
  // The new current slots took their own references in Select, so dropping the saved copy's
  // references leaves exactly one per slot.
  release(a);
  // This also brings back the attributes that are not objects, such as colours, modes and the
  // current position.
  dc->attrs = a;
  return true;
}

}  // namespace gdi

using namespace gdi;

extern "C" {

HBRUSH CreateSolidBrush(COLORREF colour) {
  return AddObject(MakeBrush(colour, false));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  // Any style outside PS_SOLID..PS_INSIDEFRAME yields 0 and no object.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return 0;
  return AddObject(MakePen(style, width, colour));
}

HGDIOBJ GetStockObject(int index) {
  return StockObject(index);
}

// Returns the handle the slot held before, or 0 on failure with nothing changed. Pens, brushes and
// fonts go into any DC; a DC handle is never selectable.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DcState* dc = LookupDc(hdc);
  GdiObject* o = Lookup(obj);
  if (dc == nullptr || o == nullptr) return 0;
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case ObjType::kPen: slot = &dc->attrs.pen; break;
    case ObjType::kBrush: slot = &dc->attrs.brush; break;
    case ObjType::kFont: slot = &dc->attrs.font; break;
    case ObjType::kBitmap:
      // A bitmap goes into memory DCs only, and into one DC at a time.
      if (dc->kind != DcKind::kMemory) return 0;
      // Selecting a bitmap again into the DC that already holds it is allowed.
      if (!o->stock && o->select_count > 0 && dc->attrs.bitmap != obj) return 0;
      slot = &dc->attrs.bitmap;
      break;
    case ObjType::kDc: return 0;
  }
  HGDIOBJ old = *slot;
  Select(slot, obj);
  return old;
}

// DC handles are refused here; they go through DeleteDC or ReleaseDC. Deleting a stock object
// reports success but keeps it alive.
BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = Lookup(obj);
  if (o == nullptr || o->type == ObjType::kDc) return FALSE;
  if (o->stock) return TRUE;
  // Deleting an object that a DC still holds would leave the DC drawing
  // with a dangling object; refuse it.
  if (o->select_count > 0) return FALSE;
  RemoveObject(obj);
  return TRUE;
}

// hdc may be 0. Each side must be at most 0x7FFF and the area at most 16M pixels, so 0x7FFF by
// 0x7FFF is refused. A screen DC gives a colour bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DcState* dc = hdc == 0 ? nullptr : LookupDc(hdc);
  if (hdc != 0 && dc == nullptr) return 0;
  if (width < 0 || height < 0 || width > 0x7FFF || height > 0x7FFF) return 0;
  if (static_cast<long>(width) * height > 16L * 1024 * 1024) return 0;
  // A zero size gives a 1x1 monochrome bitmap; a memory DC that still has
  // its monochrome default bitmap gives monochrome bitmaps, as on the
  // original platform.
  bool mono = width == 0 || height == 0;
  if (dc != nullptr && dc->kind == DcKind::kMemory) {
    GdiObject* b = LookupType(dc->attrs.bitmap, ObjType::kBitmap);
    if (b != nullptr && b->surface->mono) mono = true;
  }
  if (width == 0 || height == 0) width = height = 1;
  return AddObject(MakeBitmap(width, height, mono));
}

// Only one plane at 1 bit per pixel makes a monochrome bitmap. Bits are copied only for that
// format and for one plane at 24 bits; any other format keeps the zero-filled surface.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return 0;
  if (static_cast<long>(width) * height > 16L * 1024 * 1024) return 0;
  bool mono = planes == 1 && bitsPerPixel == 1;
  GdiObject o = MakeBitmap(width, height, mono);
  if (bits != nullptr) {
    const BYTE* p = static_cast<const BYTE*>(bits);
    if (mono) {
      // Rows of 1-bit pixels, most significant bit first, padded to words.
      int stride = ((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          o.surface->Row(y)[x] = (p[y * stride + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
    } else if (planes == 1 && bitsPerPixel == 24) {
      // Rows of blue, green, red bytes, padded to words.
      int stride = ((width * 3 + 1) / 2) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const BYTE* q = p + y * stride + x * 3;
          o.surface->Row(y)[x] = RGB(q[2], q[1], q[0]);
        }
    }
  }
  return AddObject(std::move(o));
}

// The source DC is only checked for being live; the new memory DC has no window.
HDC CreateCompatibleDC(HDC hdc) {
  if (hdc != 0 && LookupDc(hdc) == nullptr) return 0;
  return NewDc(DcKind::kMemory, 0);
}

// Only memory DCs are deleted here; any other kind returns FALSE and stays.
BOOL DeleteDC(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr || dc->kind != DcKind::kMemory) return FALSE;
  FreeDc(hdc);
  return TRUE;
}

// Returns the new depth: 1 for the first save, 2 for the next, and so on.
int SaveDC(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  SaveAttrs(dc);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDc) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  return RestoreAttrs(dc, savedDc) ? TRUE : FALSE;
}

// Stock objects are excluded, since they have no owning task.
int GdiObjectCount(HINSTANCE task) {
  int n = 0;
  for (auto& [h, o] : T().objects)
    if (!o.stock && o.owner == task) ++n;
  return n;
}

int GdiObjectCountAll(void) {
  int n = 0;
  for (auto& [h, o] : T().objects)
    if (!o.stock) ++n;
  return n;
}

}  // extern "C"
