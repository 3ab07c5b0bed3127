// PatBlt and BitBlt: the ternary raster operations between the selected
// brush (pattern), a source DC and the destination.

#include <vector>

#include "gdi/gdi_internal.h"

namespace gdi {
namespace {

bool UsesSource(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }

// The pattern colour of the DC's brush as its surface stores it.
uint32_t PatternOf(DcState* dc, const Surface* s) {
  COLORREF c = 0;
  BrushColour(dc->attrs.brush, &c);
  return s->mono ? MonoOf(c) : c;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

extern "C" {

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  if (UsesSource(code)) return FALSE;
  return BitBlt(hdc, x, y, width, height, 0, 0, 0, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
            DWORD rop) {
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  Target dt;
  if (!ResolveTarget(dst, &dt)) return FALSE;
  DcState* ddc = LookupDc(dst);
  if (width < 0) { x += width; xSrc += width; width = -width; }
  if (height < 0) { y += height; ySrc += height; height = -height; }
  const bool with_source = UsesSource(code);
  Target st;
  DcState* sdc = nullptr;
  if (with_source) {
    if (!ResolveTarget(src, &st)) return FALSE;
    sdc = LookupDc(src);
  }
  // Destination rectangle in surface coordinates, clipped; with a source,
  // also clipped to what the source can give.
  RECT d = Intersect(RECT{x + dt.dx, y + dt.dy, x + dt.dx + width, y + dt.dy + height}, dt.clip);
  int sx_off = 0, sy_off = 0;  // source surface pos = dest surface pos + off
  if (with_source) {
    sx_off = (xSrc + st.dx) - (x + dt.dx);
    sy_off = (ySrc + st.dy) - (y + dt.dy);
    RECT s_area = {st.clip.left - sx_off, st.clip.top - sy_off, st.clip.right - sx_off,
                   st.clip.bottom - sy_off};
    d = Intersect(d, s_area);
  }
  if (IsEmpty(d)) return TRUE;
  Surface* ds = dt.surface;
  const uint32_t pattern = PatternOf(ddc, ds);
  // Read the source first, converted to the destination's format, so that
  // a blit within one surface reads the pixels before it writes them.
  const int w = d.right - d.left, h = d.bottom - d.top;
  std::vector<uint32_t> source;
  if (with_source) {
    source.resize(static_cast<size_t>(w) * h);
    Surface* ss = st.surface;
    for (int j = 0; j < h; ++j) {
      const uint32_t* row = ss->Row(d.top + j + sy_off) + d.left + sx_off;
      for (int i = 0; i < w; ++i) {
        uint32_t v = row[i] & 0xFFFFFF;
        if (ss->mono && !ds->mono) {
          // Monochrome to colour: white bits take the destination's
          // background colour, black bits its text colour.
          v = v ? ddc->attrs.bk_colour : ddc->attrs.text_colour;
        } else if (!ss->mono && ds->mono) {
          // Colour to monochrome: the source's background colour becomes
          // white, every other colour black.
          v = v == sdc->attrs.bk_colour ? 0xFFFFFF : 0;
        }
        source[static_cast<size_t>(j) * w + i] = v;
      }
    }
  }
  for (int j = 0; j < h; ++j) {
    uint32_t* row = ds->Row(d.top + j) + d.left;
    for (int i = 0; i < w; ++i) {
      uint32_t s = with_source ? source[static_cast<size_t>(j) * w + i] : 0;
      row[i] = ApplyRop3(code, pattern, s, row[i]);
    }
  }
  return TRUE;
}

}  // extern "C"
