// The non-client area of a window: border, dialog frame and caption, in
// the Windows 3.1 look.
//
// Geometry comes from the window (its rectangle and where the client area
// lies in it); the style only decides what is drawn there:
//   - a 1-pixel black border around the window (WS_BORDER, WS_DLGFRAME,
//     DS_MODALFRAME, WS_THICKFRAME);
//   - a dialog or thick frame between that border and the caption/client
//     block, in the active caption colour for an active dialog frame (the
//     inactive caption colour otherwise) and the border colour for a thick
//     frame, with a black line on its inner edge;
//   - the caption (WS_CAPTION): the rows just above the client area, filled
//     with the active or inactive caption colour, with a black line under
//     it, the title centred in the caption text colour and, with
//     WS_SYSMENU, the system menu box at its left;
//   - the vertical scroll bar (WS_VSCROLL) right of the client area, from
//     the window's scroll range and position.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "gdi/look.h"
#include "user/paint_internal.h"

namespace user {
namespace {

using gdi::FillSurface;
using gdi::FontMetrics;
using gdi::Intersect;
using gdi::IsEmpty;
using gdi::Metrics;
using gdi::Surface;
using gdi::SysColour;
using gdi::Target;
using gdi::TextWidth;

void Fill(const Target& t, int l, int tp, int r, int b, COLORREF c) {
  FillSurface(t, RECT{l, tp, r, b}, c);
}

// A one-pixel outline: its top and bottom filled, its sides written a
// pixel a row (a fill one pixel wide costs a fill's set-up on every row).
void Frame(const Target& t, const RECT& r, COLORREF colour) {
  Fill(t, r.left, r.top, r.right, r.top + 1, colour);
  Fill(t, r.left, r.bottom - 1, r.right, r.bottom, colour);
  if (t.surface == nullptr) return;
  const uint32_t c = t.surface->mono ? gdi::MonoOf(colour) : (colour & 0xFFFFFF);
  const int top = std::max(static_cast<int>(r.top), static_cast<int>(t.clip.top));
  const int bottom = std::min(static_cast<int>(r.bottom), static_cast<int>(t.clip.bottom));
  const int lx = r.left, rx = r.right - 1;
  const bool left = lx >= t.clip.left && lx < t.clip.right;
  const bool right = rx >= t.clip.left && rx < t.clip.right;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = t.surface->Row(y);
    if (left) row[lx] = c;
    if (right) row[rx] = c;
  }
  if (left) t.surface->NotePainted(RECT{lx, top, lx + 1, bottom});
  if (right) t.surface->NotePainted(RECT{rx, top, rx + 1, bottom});
}

// The frame band (everything outside the inner block) in `band`, the
// window's black border (`border`) and the inner block's black outline.
// Beside the inner block each row holds only a few of these pixels on each
// side: those rows are written in one pass rather than as two bands and two
// outlines, a fill's set-up each for a few pixels.
void Ring(const Target& t, const RECT& inner, COLORREF band, bool border) {
  Surface* s = t.surface;
  const int w = s->width, h = s->height;
  Fill(t, 0, 0, w, inner.top, band);
  Fill(t, 0, inner.bottom, w, h, band);
  const uint32_t c = s->mono ? gdi::MonoOf(band) : (band & 0xFFFFFF);
  const uint32_t black = s->mono ? gdi::MonoOf(RGB(0, 0, 0)) : 0;
  const bool outline = !IsEmpty(inner);
  for (int y = inner.top; y < inner.bottom; ++y) {
    uint32_t* row = s->Row(y);
    for (int x = 0; x < inner.left; ++x) row[x] = c;
    for (int x = inner.right; x < w; ++x) row[x] = c;
    if (border) row[0] = row[w - 1] = black;
    if (outline) row[inner.left] = row[inner.right - 1] = black;
  }
  const int left_end = std::max(inner.left + (outline ? 1 : 0), border ? 1 : 0);
  const int right_start = std::min(inner.right - (outline ? 1 : 0), border ? w - 1 : w);
  s->NotePainted(RECT{0, inner.top, left_end, inner.bottom});
  s->NotePainted(RECT{right_start, inner.top, w, inner.bottom});
  if (border) {
    Fill(t, 0, 0, w, 1, RGB(0, 0, 0));
    Fill(t, 0, h - 1, w, h, RGB(0, 0, 0));
    for (int y = 0; y < inner.top; ++y) s->Row(y)[0] = s->Row(y)[w - 1] = black;
    for (int y = inner.bottom; y < h; ++y) s->Row(y)[0] = s->Row(y)[w - 1] = black;
  }
  if (outline) {
    Fill(t, inner.left, inner.top, inner.right, inner.top + 1, RGB(0, 0, 0));
    Fill(t, inner.left, inner.bottom - 1, inner.right, inner.bottom, RGB(0, 0, 0));
  }
}

// The system menu box: a grey square with a white bar and its shadow.
void SysMenuBox(const Target& t, int l, int tp, int size) {
  Fill(t, l, tp, l + size, tp + size, SysColour(COLOR_BTNFACE));
  Fill(t, l + size - 1, tp, l + size, tp + size, RGB(0, 0, 0));
  int bar_w = size / 2 + 2, bar_x = l + (size - bar_w) / 2, bar_y = tp + size / 2 - 1;
  Fill(t, bar_x + 1, bar_y + 1, bar_x + bar_w + 1, bar_y + 4, SysColour(COLOR_BTNSHADOW));
  Fill(t, bar_x, bar_y, bar_x + bar_w, bar_y + 3, RGB(255, 255, 255));
  Frame(t, RECT{bar_x - 1, bar_y - 1, bar_x + bar_w + 1, bar_y + 4}, RGB(0, 0, 0));
}

// Minimize and maximize boxes: raised grey squares with a black arrow.
void ArrowBox(const Target& t, int l, int tp, int size, bool up) {
  Fill(t, l, tp, l + size, tp + size, SysColour(COLOR_BTNFACE));
  Fill(t, l, tp, l + 1, tp + size, RGB(0, 0, 0));
  Fill(t, l + 1, tp + size - 2, l + size, tp + size, SysColour(COLOR_BTNSHADOW));
  Fill(t, l + size - 2, tp, l + size, tp + size, SysColour(COLOR_BTNSHADOW));
  int cx = l + size / 2, cy = tp + size / 2;
  for (int i = 0; i < 4; ++i) {
    int y = up ? cy - 2 + i : cy + 1 - i;
    Fill(t, cx - i, y, cx + i + 1, y + 1, RGB(0, 0, 0));
  }
}

// The scroll bar right of the client area (co, cw, ch: the client area in
// the window surface).
void VScrollBar(HWND hwnd, const Surface* s, POINT co, int cw, int ch) {
  RECT bar = {co.x + cw, co.y, std::min(s->width, co.x + cw + GetSystemMetrics(SM_CXVSCROLL)),
              co.y + ch};
  if (IsEmpty(bar)) return;
  int min = 0, max = 0;
  GetScrollRange(hwnd, SB_VERT, &min, &max);
  HDC hdc = GetWindowDC(hwnd);
  if (hdc == 0) return;
  LookPaintVScrollBar(hdc, &bar, min, max, GetScrollPos(hwnd, SB_VERT), IsWindowEnabled(hwnd));
  ReleaseDC(hwnd, hdc);
}

// Everything the frame and caption are drawn from, and the surface's
// version outside the client area once they were: the same again on a
// surface nobody drew on since, or only within its client area, would
// paint the same pixels, so it is not painted (the screen would otherwise
// take every window for changed at every composition, and every paint of
// a dialog's client area would draw its caption's text again).
struct NcDrawn {
  uint64_t version = 0;  // the surface's outer_version
  DWORD style = 0, ex_style = 0;
  bool active = false, enabled = false;
  POINT co = {0, 0};
  RECT cr = {0, 0, 0, 0};
  int width = 0, height = 0;
  int scroll_min = 0, scroll_max = 0, scroll_pos = 0;
  uint32_t colours = 0;  // the system colours' generation
  char title[256] = "";

  bool operator==(const NcDrawn& o) const {
    return version == o.version && style == o.style && ex_style == o.ex_style && active == o.active &&
           enabled == o.enabled && co.x == o.co.x && co.y == o.co.y && cr.left == o.cr.left &&
           cr.top == o.cr.top && cr.right == o.cr.right && cr.bottom == o.cr.bottom && width == o.width &&
           height == o.height && scroll_min == o.scroll_min && scroll_max == o.scroll_max &&
           scroll_pos == o.scroll_pos && colours == o.colours && std::strcmp(title, o.title) == 0;
  }
};

std::unordered_map<HWND, NcDrawn>& Drawn() {
  static auto* drawn = new std::unordered_map<HWND, NcDrawn>();
  return *drawn;
}

void PaintFrame(HWND hwnd, Surface* s, POINT co, RECT cr, const char* title);

}  // namespace

void NcForget(HWND hwnd) {
  Drawn().erase(hwnd);
}

Surface* NcPaint(HWND hwnd) {
  POINT co;
  RECT cr;
  Surface* s = PaintSurface(hwnd, &co, &cr);
  if (s == nullptr || s->width == 0 || s->height == 0) return s;
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  if (!(style & WS_VSCROLL) && co.x == 0 && co.y == 0 && cr.right >= s->width && cr.bottom == s->height) {
    // All of it is client area (most controls): no frame, nothing to paint
    // and nothing else to ask. What was drawn for a frame it had is void.
    if (!Drawn().empty()) Drawn().erase(hwnd);
    return s;
  }
  NcDrawn now;
  now.version = s->outer_version;
  now.style = style;
  now.ex_style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  now.active = GetActiveWindow() == hwnd;
  now.enabled = IsWindowEnabled(hwnd) != FALSE;
  now.co = co;
  now.cr = cr;
  now.width = s->width;
  now.height = s->height;
  if (now.style & WS_VSCROLL) {
    GetScrollRange(hwnd, SB_VERT, &now.scroll_min, &now.scroll_max);
    now.scroll_pos = GetScrollPos(hwnd, SB_VERT);
  }
  now.colours = gdi::SysColourGeneration();
  GetWindowText(hwnd, now.title, sizeof now.title);
  auto it = Drawn().find(hwnd);
  if (it != Drawn().end() && it->second == now) return s;
  PaintFrame(hwnd, s, co, cr, now.title);
  now.version = s->outer_version;
  Drawn()[hwnd] = now;
  return s;
}

namespace {

void PaintFrame(HWND hwnd, Surface* s, POINT co, RECT cr, const char* title) {
  s->Touch();
  Target t;
  t.surface = s;
  t.clip = RECT{0, 0, s->width, s->height};
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  const bool has_caption = (style & WS_CAPTION) == WS_CAPTION;
  const bool dlg_frame = (style & DS_MODALFRAME) || (ex_style & WS_EX_DLGMODALFRAME) ||
                         (!has_caption && (style & WS_DLGFRAME));
  const bool thick = (style & WS_THICKFRAME) != 0;
  const bool border = (style & WS_BORDER) || dlg_frame || thick;
  const bool active = GetActiveWindow() == hwnd;
  const int cw = cr.right, ch = cr.bottom;
  const bool vscroll = (style & WS_VSCROLL) != 0;
  // USER decides where the client area lies (a child's DS_MODALFRAME bit is
  // a control style, SS_NOPREFIX for a static): no room around it, no frame.
  const int bar_w = vscroll ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  if (co.x == 0 && co.y == 0 && cw + bar_w >= s->width && ch == s->height) {
    if (vscroll) VScrollBar(hwnd, s, co, cw, ch);
    return;
  }

  const RECT outer = {0, 0, s->width, s->height};
  const int cap_h = has_caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
  // The block of caption and client area that the frame surrounds.
  RECT inner = {co.x - 1, co.y - cap_h, co.x + cw + 1, co.y + ch + 1};
  if (!has_caption) inner.top = co.y - 1;
  inner = Intersect(inner, outer);

  COLORREF frame_colour = thick ? SysColour(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                                : SysColour(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  if (!dlg_frame && !thick) frame_colour = RGB(0, 0, 0);
  Ring(t, inner, frame_colour, border);
  if (vscroll) VScrollBar(hwnd, s, co, cw, ch);

  if (!has_caption || cap_h <= 1) return;
  // Caption bar: the rows [co.y - cap_h + 1, co.y - 1), a black line under it.
  const int cap_top = std::max(0, co.y - cap_h + 1);
  const int cap_bottom = co.y - 1;
  int cap_left = co.x, cap_right = co.x + cw;
  Fill(t, cap_left, cap_top, cap_right, cap_bottom,
       SysColour(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  Fill(t, cap_left, cap_bottom, cap_right, co.y, RGB(0, 0, 0));
  const int box = cap_bottom - cap_top;
  if ((style & WS_SYSMENU) && box > 4) {
    SysMenuBox(t, cap_left, cap_top, box);
    cap_left += box;
  }
  if ((style & WS_MAXIMIZEBOX) && (style & WS_SYSMENU) && !(style & WS_CHILD) && box > 4 &&
      (style & WS_THICKFRAME)) {
    ArrowBox(t, cap_right - box, cap_top, box, true);
    ArrowBox(t, cap_right - 2 * box, cap_top, box, false);
    cap_right -= 2 * box;
  }
  const int n = static_cast<int>(std::strlen(title));
  if (n == 0) return;
  // The title in the system font, centred, clipped to the caption bar.
  Target caption = t;
  caption.clip = Intersect(t.clip, RECT{cap_left, cap_top, cap_right, cap_bottom});
  const FontMetrics& m = Metrics(gdi::kSystemFont);
  int tw = TextWidth(gdi::kSystemFont, title, n);
  int x = cap_left + (cap_right - cap_left - tw) / 2;
  if (x < cap_left + 2) x = cap_left + 2;
  int y = cap_top + (cap_bottom - cap_top - m.height) / 2;
  gdi::DrawGlyphs(caption, gdi::kSystemFont, x, y, title, n,
                  SysColour(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
}

}  // namespace
}  // namespace user
