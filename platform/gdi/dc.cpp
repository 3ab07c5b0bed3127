// Device contexts: where a DC draws, its colours, modes, origin and clip,
// and the device's capabilities.

#include "gdi/gdi_internal.h"

namespace gdi {
namespace {

// While this is null, WindowSurface returns null and ResolveTarget fails for client and window
// DCs.
WindowSurfaceFn g_window_surface = nullptr;

}  // namespace

void SetWindowSurfaceSource(WindowSurfaceFn source) {
  g_window_surface = source;
}

Surface* WindowSurface(HWND hwnd, POINT* client_origin, RECT* client_rect) {
  return g_window_surface != nullptr ? g_window_surface(hwnd, client_origin, client_rect) : nullptr;
}

bool ResolveTarget(HDC hdc, Target* t) {
  *t = Target();
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return false;
  RECT area = {0, 0, 0, 0};  // what the DC may touch, surface coordinates
  int ox = 0, oy = 0;        // surface position of DC-space (0, 0)
  switch (dc->kind) {
    case DcKind::kMemory: {
      GdiObject* b = LookupType(dc->attrs.bitmap, ObjType::kBitmap);
      // A memory DC whose bitmap handle no longer names a bitmap has nowhere to draw.
      if (b == nullptr) return false;
      t->surface = b->surface.get();
      area = {0, 0, t->surface->width, t->surface->height};
      break;
    }
    case DcKind::kScreen:
      t->surface = ScreenSurface();
      if (t->surface == nullptr) return false;
      area = {0, 0, t->surface->width, t->surface->height};
      break;
    case DcKind::kClient:
    case DcKind::kWindow: {
      POINT co;
      RECT cr;
      t->surface = WindowSurface(dc->hwnd, &co, &cr);
      if (t->surface == nullptr) return false;
      if (dc->kind == DcKind::kClient) {
        ox = co.x;
        oy = co.y;
        // For example, a client origin of (4,23) and a client rect of 100 x 50 give an area of
        // {4,23,104,73}. A paint DC is narrowed further to its paint rect, shifted the same way.
        area = {co.x, co.y, co.x + cr.right, co.y + cr.bottom};
        if (dc->paint) {
          RECT p = {co.x + dc->paint_rect.left, co.y + dc->paint_rect.top,
                    co.x + dc->paint_rect.right, co.y + dc->paint_rect.bottom};
          area = Intersect(area, p);
        }
      } else {
        area = {0, 0, t->surface->width, t->surface->height};
      }
      break;
    }
  }
  RECT bounds = {0, 0, t->surface->width, t->surface->height};
  // This clamps the area to the surface, so the callers' row reads and writes stay in bounds even
  // when a client rect reaches past the surface.
  area = Intersect(area, bounds);
  if (dc->attrs.has_clip) {
    RECT c = dc->attrs.clip;
    // The extra clip is held in DC space, so only the client offset is added and not the viewport
    // origin: a clip of {0,0,10,10} at client origin (4,23) becomes {4,23,14,33}.
    area = Intersect(area, RECT{c.left + ox, c.top + oy, c.right + ox, c.bottom + oy});
  }
  // Whatever the call does next may change its pixels: within the client
  // area only, for a DC on it.
  if (dc->kind == DcKind::kClient)
    t->surface->TouchInside();
  else
    t->surface->Touch();
  // Logical (0,0) with a viewport origin of (5,5) on a client at (4,23) lands on surface (9,28).
  t->dx = ox + dc->attrs.org.x;
  t->dy = oy + dc->attrs.org.y;
  t->clip = area;
  return true;
}

}  // namespace gdi

using namespace gdi;

extern "C" {

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->attrs.bk_colour;
  // Colours are masked to 24 bits, so no drawing can carry kUnpainted's top byte onto a surface.
  dc->attrs.bk_colour = colour & 0xFFFFFF;
  return old;
}

COLORREF GetBkColor(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  return dc == nullptr ? CLR_INVALID : dc->attrs.bk_colour;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->attrs.text_colour;
  dc->attrs.text_colour = colour & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  return dc == nullptr ? CLR_INVALID : dc->attrs.text_colour;
}

int SetBkMode(HDC hdc, int mode) {
  DcState* dc = LookupDc(hdc);
  // Any mode other than TRANSPARENT or OPAQUE returns 0 and leaves the current mode as it is.
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->attrs.bk_mode;
  dc->attrs.bk_mode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  return dc == nullptr ? 0 : dc->attrs.bk_mode;
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  POINT old = dc->attrs.org;
  dc->attrs.org = {x, y};
  // The old origin comes back packed, with x in the low word and y in the high word.
  return static_cast<DWORD>(MAKELONG(old.x, old.y));
}

DWORD GetViewportOrg(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  return static_cast<DWORD>(MAKELONG(dc->attrs.org.x, dc->attrs.org.y));
}

// Region complexity results of the clip calls.
#define WIN16_ERROR 0
#define WIN16_NULLREGION 1
#define WIN16_SIMPLEREGION 2

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return WIN16_ERROR;
  // Logical coordinates; the clip is kept in DC space (before the origin).
  RECT r = {left + dc->attrs.org.x, top + dc->attrs.org.y, right + dc->attrs.org.x,
            bottom + dc->attrs.org.y};
  // Each call can only narrow the clip kept so far.
  dc->attrs.clip = dc->attrs.has_clip ? Intersect(dc->attrs.clip, r) : r;
  dc->attrs.has_clip = true;
  // An empty result still sets has_clip, so the DC then draws nothing.
  return IsEmpty(dc->attrs.clip) ? WIN16_NULLREGION : WIN16_SIMPLEREGION;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (LookupDc(hdc) == nullptr) return 0;
  // Every DC here is on the display: a 96 dpi screen of 24-bit colour.
  const int w = ScreenWidth(), h = ScreenHeight();
  switch (index) {
    case DRIVERVERSION: return 0x0300;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The width in pixels divided by 96 dots per inch, times 25.4 mm: 640 pixels gives 162560 /
    // 960 = 169 mm.
    case HORZSIZE: return w * 254 / 960;  // millimetres at 96 dpi
    case VERTSIZE: return h * 254 / 960;
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMFONTS: return 2;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT;
    case ASPECTX: return 36;
    case ASPECTY: return 36;
    // 51 is the diagonal of a 36 x 36 step, sqrt(36² + 36²) ≈ 50.9, rounded.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return 96;
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
  }
}

}  // extern "C"
