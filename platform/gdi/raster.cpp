// Raster primitives and the shape calls: Rectangle, FillRect, FrameRect,
// InvertRect, DrawFocusRect, MoveTo/LineTo, GetPixel/SetPixel.

#include <algorithm>
#include <cstdlib>

#include "gdi/gdi_internal.h"

namespace gdi {

// When the rectangles do not overlap, the result is clamped to zero size rather than inverted, so
// row and column loops over it run zero times. For example, {0,0,10,10} with {20,0,30,10} gives
// {20,0,20,10}.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool IsEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// The surface tracks what is known to be painted in two ways: painted_before, a prefix of
// row-major pixel indices, and up to kMostPaintedRects separate rectangles. Once the prefix covers
// every pixel, nothing more is recorded.
void Surface::NotePainted(const RECT& given) {
  if (painted_before >= pixels.size()) return;
  const RECT r = Intersect(given, RECT{0, 0, width, height});
  if (IsEmpty(r)) return;
  // Whole rows reaching past the first pixel not known painted: known
  // painted up to their end at once (a window's background erase).
  if (r.left <= 0 && r.right >= width) {
    // For example, with width 100, rows 0 to 10 span indices 0 to 1000. A prefix ending anywhere
    // inside that span jumps to 1000. A span starting beyond the prefix does not extend it and is
    // kept as a rectangle instead.
    const size_t first = static_cast<size_t>(r.top) * width, end = static_cast<size_t>(r.bottom) * width;
    if (first <= painted_before && painted_before < end) {
      painted_before = std::min(end, pixels.size());
      return;
    }
  }
  // A small one saves looking at few pixels, and would take a place.
  const long area = static_cast<long>(r.right - r.left) * (r.bottom - r.top);
  // A rectangle under 64 pixels, such as 7 by 9 = 63, is not kept; once the table is full, further
  // rectangles are dropped.
  if (area >= 64 && painted_rect_count < kMostPaintedRects) painted_rects[painted_rect_count++] = r;
}

// The fill is clipped first. On a monochrome surface the colour goes through MonoOf; otherwise its
// top byte is dropped. Only the clipped area is noted as painted.
void FillSurface(const Target& t, RECT r, COLORREF colour) {
  if (t.surface == nullptr) return;
  r = Intersect(r, t.clip);
  uint32_t c = t.surface->mono ? MonoOf(colour) : (colour & 0xFFFFFF);
  for (int y = r.top; y < r.bottom; ++y) std::fill(t.surface->Row(y) + r.left, t.surface->Row(y) + r.right, c);
  t.surface->NotePainted(r);
}

// Single pixels are not recorded with NotePainted.
void PutPixel(const Target& t, int x, int y, COLORREF colour) {
  if (t.surface == nullptr) return;
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return;
  t.surface->Row(y)[x] = t.surface->mono ? MonoOf(colour) : (colour & 0xFFFFFF);
}

// The listed codes are shortcuts giving the same result as the loop. For example, 0xCC sets bits
// 2, 3, 6 and 7, which are exactly the cases where the source bit is 1, so the result is s.
uint32_t ApplyRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  // Bit k of the rop byte is the result for pattern/source/destination
  // bits (k >> 2 & 1, k >> 1 & 1, k & 1), evaluated on all 24 planes at once.
  switch (rop) {
    case 0xCC: return s & 0xFFFFFF;
    case 0x66: return (s ^ d) & 0xFFFFFF;
    case 0xF0: return p & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    default: break;
  }
  uint32_t result = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(rop & (1 << k))) continue;
    uint32_t m = ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    result |= m;
  }
  return result & 0xFFFFFF;
}

namespace {

// The pen's on/off pattern along a line, in pixels; empty = solid.
bool PenDotOn(int style, int step) {
  // step counts pixels from the line's start, so the pattern restarts on each line. PS_DOT gives 3
  // pixels on and 3 off; PS_DASH gives 18 on and 6 off.
  switch (style) {
    case PS_DASH: return step % 24 < 18;
    case PS_DOT: return step % 6 < 3;
    case PS_DASHDOT: return step % 30 < 18 || (step % 30 >= 24 && step % 30 < 27);
    case PS_DASHDOTDOT: return step % 36 < 18 || (step % 36 >= 24 && step % 36 < 27) ||
                               (step % 36 >= 30 && step % 36 < 33);
    default: return true;
  }
}

// Pen stamp of width w centred on (x, y): the pixels x - (w-1)/2 onwards.
void Stamp(const Target& t, int x, int y, int w, COLORREF c) {
  if (w <= 1) {
    PutPixel(t, x, y, c);
    return;
  }
  // Width 3 covers x-1 to x+1. Width 4 covers x-1 to x+2, so the extra pixel lies right and below.
  int x0 = x - (w - 1) / 2, y0 = y - (w - 1) / 2;
  FillSurface(t, RECT{x0, y0, x0 + w, y0 + w}, c);
}

// Draws the line from (x0,y0) up to but not including (x1,y1), surface
// coordinates. Wide pens are drawn only solid.
void PenLine(const Target& t, const GdiObject& pen, int x0, int y0, int x1, int y1) {
  // This is Bresenham's stepping. Because the end point is not drawn, lines that join end to end
  // draw each joint once.
  if (pen.pen_style == PS_NULL) return;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy, step = 0;
  int w = pen.pen_width;
  while (x0 != x1 || y0 != y1) {
    // Wide pens ignore the pen's pattern and stamp every step.
    if (w > 1 || PenDotOn(pen.pen_style, step)) Stamp(t, x0, y0, w, pen.colour);
    ++step;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

RECT Normalised(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Adds the target's offset to turn DC coordinates into surface coordinates.
RECT ToSurface(const Target& t, const RECT& r) {
  return RECT{r.left + t.dx, r.top + t.dy, r.right + t.dx, r.bottom + t.dy};
}

}  // namespace
}  // namespace gdi

using namespace gdi;

extern "C" {

// Without a pen, Rectangle(0,0,10,6) fills {0,0,9,5}. A shape under two pixels wide or high is
// filled in the pen colour. An inside-frame pen keeps its band within the bounds. Any other pen
// outlines the one-pixel edge columns and rows with PenLine, and wide stamps spill past the
// bounds.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Target t;
  if (!ResolveTarget(hdc, &t)) return FALSE;
  DcState* dc = LookupDc(hdc);
  RECT r = ToSurface(t, Normalised(left, top, right, bottom));
  GdiObject* pen = LookupType(dc->attrs.pen, ObjType::kPen);
  COLORREF fill;
  bool has_fill = BrushColour(dc->attrs.brush, &fill);
  if (pen == nullptr || pen->pen_style == PS_NULL) {
    // Without a pen the inside reaches one pixel short of right and bottom.
    if (has_fill) FillSurface(t, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, fill);
    return TRUE;
  }
  if (r.right - r.left < 2 || r.bottom - r.top < 2) {
    FillSurface(t, r, pen->colour);
    return TRUE;
  }
  int w = pen->pen_width;
  if (pen->pen_style == PS_INSIDEFRAME) {
    // For example, a 10 by 4 rectangle with a width-5 pen gives min(5, 2) = 2.
    w = std::min(w, std::min(r.right - r.left, r.bottom - r.top) / 2);
    if (w < 1) w = 1;
    if (has_fill) FillSurface(t, RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, fill);
    FillSurface(t, RECT{r.left, r.top, r.right, r.top + w}, pen->colour);
    FillSurface(t, RECT{r.left, r.bottom - w, r.right, r.bottom}, pen->colour);
    FillSurface(t, RECT{r.left, r.top, r.left + w, r.bottom}, pen->colour);
    FillSurface(t, RECT{r.right - w, r.top, r.right, r.bottom}, pen->colour);
    return TRUE;
  }
  if (has_fill) FillSurface(t, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, fill);
  // The outline runs along columns left and right-1, rows top and bottom-1.
  int l = r.left, tp = r.top, rr = r.right - 1, bb = r.bottom - 1;
  // Each side stops before its end point, so the four sides close the loop and draw each corner
  // once.
  PenLine(t, *pen, l, tp, rr, tp);
  PenLine(t, *pen, rr, tp, rr, bb);
  PenLine(t, *pen, rr, bb, l, bb);
  PenLine(t, *pen, l, bb, l, tp);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  Target t;
  if (rc == nullptr || !ResolveTarget(hdc, &t)) return 0;
  COLORREF c;
  // With a null or unknown brush nothing is drawn, yet the call still returns 1 unless the brush
  // handle is 0.
  if (!BrushColour(brush, &c)) return brush == 0 ? 0 : 1;
  FillSurface(t, ToSurface(t, *rc), c);
  return 1;
}

// The frame is one pixel wide, drawn just inside the rectangle's edges in the brush colour.
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  Target t;
  if (rc == nullptr || !ResolveTarget(hdc, &t)) return 0;
  COLORREF c;
  if (!BrushColour(brush, &c)) return brush == 0 ? 0 : 1;
  RECT r = ToSurface(t, *rc);
  if (IsEmpty(r)) return 1;
  FillSurface(t, RECT{r.left, r.top, r.right, r.top + 1}, c);
  FillSurface(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  FillSurface(t, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  FillSurface(t, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
  return 1;
}

// All 24 colour bits of each clipped pixel are flipped.
void InvertRect(HDC hdc, const RECT* rc) {
  Target t;
  if (rc == nullptr || !ResolveTarget(hdc, &t)) return;
  RECT r = Intersect(ToSurface(t, *rc), t.clip);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) t.surface->Row(y)[x] = (t.surface->Row(y)[x] ^ 0xFFFFFF) & 0xFFFFFF;
}

void DrawFocusRect(HDC hdc, const RECT* rc) {
  // A dotted frame drawn with XOR, so that drawing it twice removes it.
  Target t;
  if (rc == nullptr || !ResolveTarget(hdc, &t)) return;
  RECT r = ToSurface(t, *rc);
  if (IsEmpty(r)) return;
  // Only pixels with an even x+y are flipped, so the dots follow surface position and a second
  // call with the same rectangle flips them back.
  auto flip = [&](int x, int y) {
    if (x >= t.clip.left && x < t.clip.right && y >= t.clip.top && y < t.clip.bottom &&
        ((x + y) & 1) == 0)
      t.surface->Row(y)[x] = (t.surface->Row(y)[x] ^ 0xFFFFFF) & 0xFFFFFF;
  };
  for (int x = r.left; x < r.right; ++x) {
    flip(x, r.top);
    // A one-row rectangle would otherwise flip its row twice and cancel out; the columns skip the
    // corners for the same reason.
    if (r.bottom - 1 != r.top) flip(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    flip(r.left, y);
    if (r.right - 1 != r.left) flip(r.right - 1, y);
  }
}

// Only moves the current position. It returns the old position with x in the low word and y in the
// high word.
DWORD MoveTo(HDC hdc, int x, int y) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  POINT old = dc->attrs.pos;
  dc->attrs.pos = {x, y};
  return static_cast<DWORD>(MAKELONG(old.x, old.y));
}

BOOL LineTo(HDC hdc, int x, int y) {
  Target t;
  if (!ResolveTarget(hdc, &t)) return FALSE;
  DcState* dc = LookupDc(hdc);
  GdiObject* pen = LookupType(dc->attrs.pen, ObjType::kPen);
  POINT from = dc->attrs.pos;
  // The position moves even when no pen is found, so the next LineTo starts here.
  dc->attrs.pos = {x, y};
  if (pen != nullptr) PenLine(t, *pen, from.x + t.dx, from.y + t.dy, x + t.dx, y + t.dy);
  return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Target t;
  if (!ResolveTarget(hdc, &t)) return CLR_INVALID;
  x += t.dx;
  y += t.dy;
  // A point outside the clip, after the offset is added, gives CLR_INVALID.
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return CLR_INVALID;
  return t.surface->Row(y)[x] & 0xFFFFFF;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  Target t;
  if (!ResolveTarget(hdc, &t)) return CLR_INVALID;
  x += t.dx;
  y += t.dy;
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return CLR_INVALID;
  PutPixel(t, x, y, colour);
  // Returns the colour actually stored; on a monochrome surface, RGB(200,200,200) reads back as
  // 0xFFFFFF.
  return t.surface->Row(y)[x] & 0xFFFFFF;
}

}  // extern "C"
