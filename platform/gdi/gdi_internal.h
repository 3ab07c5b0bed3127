/*
 * gdi_internal.h - the GDI object table, device contexts and raster
 * surfaces. Private to the platform: GDI's own, and USER's, which paints
 * windows on these surfaces.
 *
 * Every pen, brush, bitmap, font and DC is a GdiObject in one table keyed
 * by its 16-bit handle. Objects made by a task are counted against it
 * (GdiObjectCount in win16/gditest.h) and freed when the task ends; stock
 * objects belong to nobody and are never freed by DeleteObject.
 *
 * A DC draws on a Surface: the selected bitmap's (memory DC), a window's
 * backing surface (window and paint DCs) or the screen. DCs on windows find
 * their surface again at every call, so a window that is resized or
 * destroyed under a DC leaves the DC drawing nowhere rather than on freed
 * memory.
 */
#ifndef WIN16_GDI_GDI_INTERNAL_H
#define WIN16_GDI_GDI_INTERNAL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "win16/gdi.h"
#include "win16/resource.h"

namespace gdi {

/* A raster: width x height pixels, row-major, each a COLORREF (0x00BBGGRR).
   A monochrome surface holds only black and white. A window's surface
   starts out kUnpainted: pixels that no paint has touched let the screen
   composition show what lies below (the inside of a static frame shows the
   controls under it). Every drawing operation writes opaque pixels. */
constexpr uint32_t kUnpainted = 0xFF000000u;

/* A surface's version changes whenever its pixels may have changed: it is
   taken from one counter for the process when the surface is made and at
   every drawing call that resolves a DC onto it (Touch), so two looks at a
   surface with the same version see the same pixels, and no two surfaces
   ever share one. The screen composition redraws only what changed. */
uint64_t NextSurfaceVersion();

struct Surface {
  int width = 0;                 /* pixels */
  int height = 0;                /* pixels */
  bool mono = false;             /* 1 bit per pixel on the original */
  std::vector<uint32_t> pixels;  /* width * height, COLORREF */
  uint64_t version = NextSurfaceVersion();
  /* The same, but for drawing through a DC on a window's client area,
     which cannot reach outside it: a window's frame and caption, painted
     around the client area, are as they were while this holds. */
  uint64_t outer_version = version;
  /* Every pixel before this one (row-major) is known to be painted.
     Drawing never writes kUnpainted (every path keeps colours to 24 bits),
     so a painted pixel stays painted: the screen's composition, asking
     whether a window hides what is below it, looks at each pixel once
     over the surface's life, from here on. */
  mutable size_t painted_before = 0;
  /* Rectangles drawing is known to have covered whole (fills, frames), so
     that the composition need not look at their pixels: the first few
     given while the surface is not yet known painted through. A fill
     that covers whole rows from painted_before on moves painted_before
     instead. */
  static constexpr int kMostPaintedRects = 24;
  RECT painted_rects[kMostPaintedRects] = {};
  int painted_rect_count = 0;

  Surface() = default;
  Surface(int w, int h, bool m, uint32_t fill);
  /* Marks the pixels as about to change. Everything that writes a
     surface through a Target it made itself calls it. */
  void Touch() { outer_version = version = NextSurfaceVersion(); }
  /* Marks only the client area of a window's surface as about to change. */
  void TouchInside() { version = NextSurfaceVersion(); }
  /* Notes that every pixel of r (within the surface) now holds a colour. */
  void NotePainted(const RECT& r);
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

/* The colour a monochrome surface stores for `c`: white when c is light. */
uint32_t MonoOf(COLORREF c);

enum class ObjType : uint8_t { kPen, kBrush, kBitmap, kFont, kDc };

enum class DcKind : uint8_t {
  kMemory,   /* CreateCompatibleDC: draws on its selected bitmap */
  kScreen,   /* GetDC(NULL): the screen surface */
  kClient,   /* GetDC(hwnd) or BeginPaint: the window's client area */
  kWindow,   /* GetWindowDC: the whole window */
};

/* Attributes that SaveDC keeps. */
struct DcAttrs {
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  HBITMAP bitmap = 0;            /* memory DCs only */
  COLORREF bk_colour = 0xFFFFFF;
  COLORREF text_colour = 0;
  int bk_mode = OPAQUE;
  POINT pos = {0, 0};            /* current position (MoveTo) */
  POINT org = {0, 0};            /* viewport origin, logical (0,0) in DC space */
  RECT clip = {0, 0, 0, 0};      /* extra clip in DC space; empty = none */
  bool has_clip = false;
};

struct DcState {
  DcKind kind = DcKind::kMemory;
  HWND hwnd = 0;                 /* window DCs */
  bool paint = false;            /* made by BeginPaint */
  RECT paint_rect = {0, 0, 0, 0};/* BeginPaint: client rect it may draw in */
  DcAttrs attrs;
  std::vector<DcAttrs> saved;    /* SaveDC stack */
};

struct GdiObject {
  ObjType type = ObjType::kPen;
  HINSTANCE owner = 0;           /* task that made it; 0 for stock objects */
  bool stock = false;
  int select_count = 0;          /* DCs it is selected into */
  /* pen */
  int pen_style = PS_SOLID;
  int pen_width = 1;             /* pixels, at least 1 */
  /* pen and brush colour */
  COLORREF colour = 0;
  bool null_brush = false;
  /* bitmap */
  std::unique_ptr<Surface> surface;
  /* font: index into the font table of text.cpp */
  int font_id = 0;
  /* DC */
  std::unique_ptr<DcState> dc;
};

/* ---- object table (objects.cpp) ---------------------------------------- */

GdiObject* Lookup(HGDIOBJ h);
GdiObject* LookupType(HGDIOBJ h, ObjType type);
DcState* LookupDc(HDC hdc);
/* Adds an object owned by the current task; 0 when the table is full. */
HGDIOBJ AddObject(GdiObject obj);
/* Removes it (no checks); frees its surface or DC state. */
void RemoveObject(HGDIOBJ h);
/* Frees every object of `task` (DCs first), or all when task is 0 and
   `all` is true. */
void FreeObjectsOf(HINSTANCE task, bool all);

/* A new DC owned by the current task with the default objects selected
   (black pen, white brush, system font; memory DCs the 1x1 monochrome
   bitmap). FreeDc releases its selections and removes it. */
HDC NewDc(DcKind kind, HWND hwnd);
void FreeDc(HDC hdc);
HGDIOBJ StockObject(int index);

/* Resolves a brush handle: a GDI brush, or 1..21 for a system colour brush.
   false for the null brush or an unknown handle. */
bool BrushColour(HBRUSH brush, COLORREF* colour);

/* ---- system colours (syscolor.cpp) ------------------------------------- */

COLORREF SysColour(int index);
/* Changes whenever SetSysColors changes a colour. */
uint32_t SysColourGeneration();

/* ---- DCs (dc.cpp) ------------------------------------------------------ */

/* Where a DC draws: the surface, and the DC-space to surface translation
   and clip (surface coordinates, already intersected with the surface).
   surface is null when the DC draws nowhere (window gone, empty clip). */
struct Target {
  Surface* surface = nullptr;
  int dx = 0;                    /* surface x = logical x + dx */
  int dy = 0;
  RECT clip = {0, 0, 0, 0};      /* surface coordinates, exclusive */
};
bool ResolveTarget(HDC hdc, Target* t);

/* ---- raster primitives (raster.cpp); rects in surface coordinates ------ */

RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& r);
void FillSurface(const Target& t, RECT r, COLORREF colour);
void PutPixel(const Target& t, int x, int y, COLORREF colour);
/* Rop3 on one pixel value (24-bit colour planes). */
uint32_t ApplyRop3(uint8_t rop, uint32_t pattern, uint32_t source, uint32_t dest);

/* ---- window surfaces (kept by USER) ------------------------------------ */

/* USER keeps each window's backing surface (it knows the window's size and
   where its client area lies); a DC on a window finds the surface again at
   every call through the function USER gives here: the surface, made or
   resized to the window's size, and the client area's place in it; null
   when hwnd is not a window. Until USER gives one, window DCs draw nowhere. */
using WindowSurfaceFn = Surface* (*)(HWND hwnd, POINT* client_origin, RECT* client_rect);
void SetWindowSurfaceSource(WindowSurfaceFn source);
Surface* WindowSurface(HWND hwnd, POINT* client_origin, RECT* client_rect);

/* Registers the task and desktop hooks that free GDI objects and the screen
   (once per process; every entry point that makes state calls it). */
void InstallGdiHooks();

/* ---- icons (icons.cpp) ------------------------------------------------- */

/* IDI_APPLICATION .. IDI_ASTERISK: drawn by GDI, the id is the handle. */
bool IsStockIcon(WORD id);
/* The handle DrawIcon knows a module's icon resource by (made at its first
   use, kept for the process); 0 for none, an empty icon or a full table. */
HICON ModuleIconHandle(const ICONRES* icon);

/* ---- the screen (screen.cpp) ------------------------------------------- */

/* The composed screen, as the last composition left it. The live window
   reads its pixels (ScreenPixels); it never draws on it. */
Surface* ScreenSurface();
/* Forgets the screen surface (desktop closed). */
void ScreenReset();
int ScreenWidth();
int ScreenHeight();

/* One window's surface as composition puts it on a destination: its (0,0)
   at (x, y) of the destination, inside clip (destination coordinates). */
struct ScreenLayer {
  const Surface* surface = nullptr;
  int x = 0;
  int y = 0;
  RECT clip = {0, 0, 0, 0};
};
/* Fills dst with the desktop colour, then puts the layers on it in order,
   the bottom one first. Pixels that no paint touched (kUnpainted) let what
   lies below show. USER gives the layers: its windows in z-order. */
void Compose(Surface* dst, const std::vector<ScreenLayer>& layers);
/* The same onto the screen surface, redrawing only what changed since its
   last composition: the places of layers that came, went, moved or were
   drawn on (their versions). Anything drawn on the screen itself through a
   DC, a new screen size or desktop colour, composes it all again. */
void ComposeScreenLayers(const std::vector<ScreenLayer>& layers);
/* The pixels of one screen row that compositions changed: [left, right),
   none when left >= right. */
struct ScreenRowChange {
  int left;
  int right;
};
/* What compositions changed on the screen since the last call: one span a
   row into *rows, and the names of the screen as that call left it
   (*since, 0 the first time) and as it is now (returned; never 0). Outside
   the spans the screen shows what it showed then. */
uint64_t ScreenTakeChanges(std::vector<ScreenRowChange>* rows, uint64_t* since);

/* ---- text (text.cpp) --------------------------------------------------- */

enum FontId { kSystemFont = 0, kTextFont = 1 };
struct FontMetrics {
  int height;       /* ascent + descent */
  int ascent;
  int descent;
  int ave_width;    /* tmAveCharWidth: the font's own figure */
  int max_width;
  int weight;
  int letter_width; /* average advance of a-z and A-Z, rounded: the dialog base unit */
  int internal_leading;  /* rows of the ascent above the tallest capitals */
};
const FontMetrics& Metrics(int font_id);
int FontOfDc(HDC hdc);
/* Advance width of text[0..count) in the font, pixels. */
int TextWidth(int font_id, const char* text, int count);
/* Draws the text with the top of its cell at logical (x, y) in the DC's
   text colour (and the background when OPAQUE); underlines character
   `underline` (index into text) when >= 0. */
void DrawTextRun(HDC hdc, int x, int y, const char* text, int count, int underline);
/* The same, transparent and without a DC: the text's glyphs in `colour`
   with the top of its cell at (x, y) of the target's surface, within its
   clip (the target's translation is not applied). */
void DrawGlyphs(const Target& t, int font_id, int x, int y, const char* text, int count, COLORREF colour);

}  // namespace gdi

#endif /* WIN16_GDI_GDI_INTERNAL_H */
