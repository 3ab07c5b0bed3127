// Text: the two fonts (read by FreeType from Debian font packages), their
// metrics, TextOut, GetTextExtent, GetTextMetrics and DrawText.
//
// The system font is the bitmap system font of the VGA driver (vgasys.fon,
// the free re-creation in fonts-wine): a 16-pixel cell with an ascent of
// 13 (3 rows of internal leading on top) and a descent of 3, bold, its
// characters numbered as code page 1252. Its font header gives the cell,
// tmAveCharWidth (7) and tmMaxCharWidth. The dialog base units come from
// its glyphs and from nowhere else: cx = the average advance of the letters
// a-z and A-Z, rounded (8), cy = the cell height (16); see
// GetDialogBaseUnits below. The dialog templates were laid out for it.
//
// The text font (ANSI_VAR_FONT) is DejaVu Sans at 12 pixels per em. Both
// are drawn monochrome (no anti-aliasing: every text pixel is the text
// colour, so XOR blits and screenshots compare exactly).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi_internal.h"

#ifndef WIN16_SYSTEM_FONT
#define WIN16_SYSTEM_FONT "/usr/share/wine/fonts/vgasys.fon"
#endif
#ifndef WIN16_TEXT_FONT
#define WIN16_TEXT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace gdi {
namespace {

constexpr int kPixelSize = 12;     // pixels per em of a scalable font
constexpr int kInternalLeading = 1;  // a scalable font's row above its ascender

struct Glyph {
  bool loaded = false;
  int advance = 0;                 // pixels
  int left = 0;                    // bitmap offset from the pen position
  int top = 0;                     // bitmap rows above the base line
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> bits;       // width * rows, 1 = ink
};

struct Font {
  bool tried = false;
  FT_Face face = nullptr;
  bool byte_codes = false;         // characters numbered as code page 1252 bytes
  FontMetrics metrics = {16, 13, 3, 7, 15, 700, 8, 3};
  Glyph glyphs[256];
};

FT_Library g_library = nullptr;
Font g_fonts[2];

// Code page 1252 characters 0x80..0x9F, as Unicode (0 = undefined).
const uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

unsigned UnicodeOf(uint8_t c) {
  if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : '?';
  return c;
}

void LoadGlyph(Font& f, uint8_t c) {
  Glyph& g = f.glyphs[c];
  g.loaded = true;
  if (f.face == nullptr) {
    g.advance = f.metrics.ave_width;
    return;
  }
  const unsigned code = f.byte_codes ? c : UnicodeOf(c);
  if (FT_Load_Char(f.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
  FT_GlyphSlot slot = f.face->glyph;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(slot->bitmap.width);
  g.rows = static_cast<int>(slot->bitmap.rows);
  g.bits.assign(static_cast<size_t>(g.width) * g.rows, 0);
  for (int y = 0; y < g.rows; ++y) {
    const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
    for (int x = 0; x < g.width; ++x)
      g.bits[static_cast<size_t>(y) * g.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

const Glyph& GlyphOf(Font& f, uint8_t c) {
  if (!f.glyphs[c].loaded) LoadGlyph(f, c);
  return f.glyphs[c];
}

// The places of a glyph's inked bits (column, row, column, row, ...), made
// the first time DrawGlyphs draws it (not at load: text through a DC has
// no use for them); not listed for a glyph too large to list.
struct InkList {
  bool made = false;
  bool listed = false;
  std::vector<uint8_t> places;
};

const InkList& InkOf(int font_id, const Glyph& g, uint8_t c) {
  // Made at the first caption and kept for the process, like the fonts.
  static auto* lists = new InkList[2][256];
  InkList& ink = lists[font_id == kTextFont ? 1 : 0][c];
  if (ink.made) return ink;
  ink.made = true;
  ink.listed = g.width <= 256 && g.rows <= 256;
  if (!ink.listed) return ink;
  size_t count = 0;
  for (uint8_t bit : g.bits) count += bit;
  ink.places.reserve(2 * count);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.bits[static_cast<size_t>(y) * g.width + x]) {
        ink.places.push_back(static_cast<uint8_t>(x));
        ink.places.push_back(static_cast<uint8_t>(y));
      }
  return ink;
}

Font& FontById(int id) {
  Font& f = g_fonts[id == kTextFont ? 1 : 0];
  if (f.tried) return f;
  f.tried = true;
  const char* path = id == kTextFont ? WIN16_TEXT_FONT : WIN16_SYSTEM_FONT;
  if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  if (g_library == nullptr || FT_New_Face(g_library, path, 0, &f.face) != 0) {
    std::fprintf(stderr, "win16: cannot load the font %s; text will not be drawn\n", path);
    f.face = nullptr;
    return f;
  }
  FontMetrics& m = f.metrics;
  FT_WinFNT_HeaderRec fnt;
  if (!FT_IS_SCALABLE(f.face) && f.face->num_fixed_sizes > 0 &&
      FT_Select_Size(f.face, 0) == 0 && FT_Get_WinFNT_Header(f.face, &fnt) == 0) {
    // A Windows bitmap font: its own header gives the cell. Its one
    // character map numbers the characters as the font's code page.
    if (f.face->charmap == nullptr && f.face->num_charmaps > 0)
      FT_Set_Charmap(f.face, f.face->charmaps[0]);
    f.byte_codes = true;
    m.ascent = fnt.ascent;
    m.descent = fnt.pixel_height - fnt.ascent;
    m.height = fnt.pixel_height;
    m.ave_width = fnt.avg_width;
    m.max_width = fnt.max_width;
    m.weight = fnt.weight;
    m.internal_leading = fnt.internal_leading;
  } else {
    FT_Set_Pixel_Sizes(f.face, 0, kPixelSize);
    m.ascent = static_cast<int>(f.face->size->metrics.ascender >> 6) + kInternalLeading;
    m.descent = static_cast<int>(-(f.face->size->metrics.descender >> 6));
    m.height = m.ascent + m.descent;
    m.weight = id == kTextFont ? 400 : 700;
    m.ave_width = -1;
    m.max_width = -1;
    m.internal_leading = kInternalLeading;
  }
  int total = 0, widest = 0;
  for (int c = 'A'; c <= 'z'; ++c) {
    if (c > 'Z' && c < 'a') continue;
    total += GlyphOf(f, static_cast<uint8_t>(c)).advance;
  }
  for (int c = 32; c < 256; ++c) widest = std::max(widest, GlyphOf(f, static_cast<uint8_t>(c)).advance);
  m.letter_width = (total + 26) / 52;
  if (m.ave_width < 0) m.ave_width = m.letter_width;
  if (m.max_width < 0) m.max_width = widest;
  return f;
}

// Text with '&' prefixes resolved: the characters to show and the index of
// the one to underline (-1 none).
struct Prefixed {
  std::string text;
  int underline = -1;
};

Prefixed StripPrefixes(const char* s, int n, bool no_prefix) {
  Prefixed p;
  for (int i = 0; i < n; ++i) {
    if (!no_prefix && s[i] == '&' && i + 1 < n) {
      ++i;
      if (s[i] != '&') p.underline = static_cast<int>(p.text.size());
    } else if (!no_prefix && s[i] == '&') {
      continue;  // a lone '&' at the end shows nothing
    }
    p.text.push_back(s[i]);
  }
  return p;
}

int Length(const char* s, int count) {
  if (s == nullptr) return 0;
  if (count < 0) return static_cast<int>(std::strlen(s));
  return count;
}

}  // namespace

const FontMetrics& Metrics(int font_id) {
  return FontById(font_id).metrics;
}

int FontOfDc(HDC hdc) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr) return kSystemFont;
  GdiObject* f = LookupType(dc->attrs.font, ObjType::kFont);
  return f == nullptr ? kSystemFont : f->font_id;
}

int TextWidth(int font_id, const char* text, int count) {
  Font& f = FontById(font_id);
  int w = 0;
  for (int i = 0; i < count; ++i) w += GlyphOf(f, static_cast<uint8_t>(text[i])).advance;
  return w;
}

void DrawTextRun(HDC hdc, int x, int y, const char* text, int count, int underline) {
  Target t;
  if (!ResolveTarget(hdc, &t)) return;
  DcState* dc = LookupDc(hdc);
  Font& f = FontById(FontOfDc(hdc));
  const FontMetrics& m = f.metrics;
  int sx = x + t.dx, sy = y + t.dy;
  if (dc->attrs.bk_mode == OPAQUE) {
    int w = TextWidth(FontOfDc(hdc), text, count);
    FillSurface(t, RECT{sx, sy, sx + w, sy + m.height}, dc->attrs.bk_colour);
  }
  const COLORREF ink = dc->attrs.text_colour;
  const int base = sy + m.ascent;
  for (int i = 0; i < count; ++i) {
    const Glyph& g = GlyphOf(f, static_cast<uint8_t>(text[i]));
    for (int gy = 0; gy < g.rows; ++gy)
      for (int gx = 0; gx < g.width; ++gx)
        if (g.bits[static_cast<size_t>(gy) * g.width + gx])
          PutPixel(t, sx + g.left + gx, base - g.top + gy, ink);
    if (i == underline) FillSurface(t, RECT{sx, base + 1, sx + g.advance, base + 2}, ink);
    sx += g.advance;
  }
}

void DrawGlyphs(const Target& t, int font_id, int x, int y, const char* text, int count, COLORREF colour) {
  if (t.surface == nullptr) return;
  Font& f = FontById(font_id);
  const uint32_t c = t.surface->mono ? MonoOf(colour) : (colour & 0xFFFFFF);
  const int base = y + f.metrics.ascent;
  const RECT& clip = t.clip;
  for (int i = 0; i < count; ++i) {
    const uint8_t ch = static_cast<uint8_t>(text[i]);
    const Glyph& g = GlyphOf(f, ch);
    // The glyph's bitmap at (gx0, gy0), its columns and rows within the clip.
    const int gx0 = x + g.left, gy0 = base - g.top;
    x += g.advance;
    if (gx0 >= clip.left && gy0 >= clip.top && gx0 + g.width <= clip.right && gy0 + g.rows <= clip.bottom) {
      const InkList& ink = InkOf(font_id, g, ch);
      if (ink.listed) {
        // Wholly inside the clip: its ink, pixel by pixel.
        uint32_t* const at = t.surface->Row(gy0) + gx0;
        const size_t stride = static_cast<size_t>(t.surface->width);
        for (size_t k = 0; k < ink.places.size(); k += 2) at[ink.places[k + 1] * stride + ink.places[k]] = c;
        continue;
      }
    }
    const int from_x = std::max(0, static_cast<int>(clip.left) - gx0);
    const int to_x = std::min(g.width, static_cast<int>(clip.right) - gx0);
    const int from_y = std::max(0, static_cast<int>(clip.top) - gy0);
    const int to_y = std::min(g.rows, static_cast<int>(clip.bottom) - gy0);
    for (int gy = from_y; gy < to_y; ++gy) {
      const uint8_t* bits = g.bits.data() + static_cast<size_t>(gy) * g.width;
      uint32_t* row = t.surface->Row(gy0 + gy);
      // A select rather than a branch: ink and paper alternate too often
      // for a branch to be foreseen.
      for (int gx = from_x; gx < to_x; ++gx) row[gx0 + gx] = bits[gx] ? c : row[gx0 + gx];
    }
  }
}

}  // namespace gdi

using namespace gdi;

namespace {

struct Line {
  std::string text;
  int underline = -1;
};

// Splits the text into the lines DrawText shows: at line breaks unless
// single-line, and at spaces where a line would pass `width` with
// DT_WORDBREAK. A word longer than the width stays whole on its line.
std::vector<Line> SplitLines(int font, const Prefixed& p, UINT format, int width) {
  std::vector<Line> lines;
  const std::string& s = p.text;
  size_t start = 0;
  auto push = [&](size_t from, size_t to) {
    Line l;
    l.text = s.substr(from, to - from);
    if (p.underline >= static_cast<int>(from) && p.underline < static_cast<int>(to))
      l.underline = p.underline - static_cast<int>(from);
    lines.push_back(l);
  };
  while (start <= s.size()) {
    size_t end = s.size();
    if (!(format & DT_SINGLELINE)) {
      size_t nl = s.find('\n', start);
      if (nl != std::string::npos) end = nl;
    }
    size_t line_end = end;
    if (line_end > start && s[line_end - 1] == '\r') --line_end;
    if (format & DT_WORDBREAK) {
      size_t from = start;
      while (TextWidth(font, s.data() + from, static_cast<int>(line_end - from)) > width) {
        // Take as many words as fit; at least one.
        size_t cut = std::string::npos;
        for (size_t i = from; i < line_end; ++i) {
          if (s[i] != ' ') continue;
          if (TextWidth(font, s.data() + from, static_cast<int>(i - from)) > width) break;
          cut = i;
        }
        if (cut == std::string::npos) {
          cut = s.find(' ', from);
          if (cut == std::string::npos || cut >= line_end) break;
        }
        push(from, cut);
        from = cut;
        while (from < line_end && s[from] == ' ') ++from;
      }
      push(from, line_end);
    } else {
      push(start, line_end);
    }
    if (end == s.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" {

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  if (LookupDc(hdc) == nullptr) return FALSE;
  if (text == nullptr || count <= 0) return TRUE;
  DrawTextRun(hdc, x, y, text, count, -1);
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
  if (LookupDc(hdc) == nullptr) return 0;
  int font = FontOfDc(hdc);
  int n = text == nullptr || count < 0 ? 0 : count;
  return static_cast<DWORD>(MAKELONG(TextWidth(font, text, n), Metrics(font).height));
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  if (tm == nullptr || LookupDc(hdc) == nullptr) return FALSE;
  const FontMetrics& m = Metrics(FontOfDc(hdc));
  std::memset(tm, 0, sizeof *tm);
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internal_leading;
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = m.ave_width;
  tm->tmMaxCharWidth = m.max_width;
  tm->tmWeight = m.weight;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmPitchAndFamily = 0x22;  // variable pitch, Swiss
  tm->tmCharSet = 0;            // ANSI
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  return TRUE;
}

int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) {
  DcState* dc = LookupDc(hdc);
  if (dc == nullptr || rc == nullptr) return 0;
  const int font = FontOfDc(hdc);
  const FontMetrics& m = Metrics(font);
  Prefixed p = StripPrefixes(text == nullptr ? "" : text, Length(text, count),
                             (format & DT_NOPREFIX) != 0);
  if (format & DT_EXPANDTABS) {
    // Tabs to spaces up to the next multiple of 8 average characters.
    std::string out;
    int removed_before_underline = 0;
    for (size_t i = 0; i < p.text.size(); ++i) {
      if (p.text[i] == '\t') {
        int w = TextWidth(font, out.data(), static_cast<int>(out.size()));
        int stop = (w / (8 * m.ave_width) + 1) * 8 * m.ave_width;
        int spaces = 0;
        while (w < stop) { out.push_back(' '); w += TextWidth(font, " ", 1); ++spaces; }
        if (static_cast<int>(i) < p.underline) removed_before_underline += spaces - 1;
      } else {
        out.push_back(p.text[i]);
      }
    }
    if (p.underline >= 0) p.underline += removed_before_underline;
    p.text = out;
  }
  const int width = rc->right - rc->left;
  std::vector<Line> lines = SplitLines(font, p, format, width);
  const int height = static_cast<int>(lines.size()) * m.height;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines)
      widest = std::max(widest, TextWidth(font, l.text.data(), static_cast<int>(l.text.size())));
    rc->right = rc->left + widest;
    rc->bottom = rc->top + height;
    return height;
  }
  int y = rc->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - m.height) / 2;
    else if (format & DT_BOTTOM) y = rc->bottom - m.height;
  }
  // Clip to the rectangle unless DT_NOCLIP, keeping the DC's own clip.
  const bool had_clip = dc->attrs.has_clip;
  const RECT old_clip = dc->attrs.clip;
  if (!(format & DT_NOCLIP)) {
    RECT r = {rc->left + dc->attrs.org.x, rc->top + dc->attrs.org.y, rc->right + dc->attrs.org.x,
              rc->bottom + dc->attrs.org.y};
    dc->attrs.clip = had_clip ? Intersect(old_clip, r) : r;
    dc->attrs.has_clip = true;
  }
  for (const Line& l : lines) {
    int n = static_cast<int>(l.text.size());
    int w = TextWidth(font, l.text.data(), n);
    int x = rc->left;
    if (format & DT_CENTER) x = rc->left + (width - w) / 2;
    else if (format & DT_RIGHT) x = rc->right - w;
    DrawTextRun(hdc, x, y, l.text.data(), n, l.underline);
    y += m.height;
  }
  dc->attrs.has_clip = had_clip;
  dc->attrs.clip = old_clip;
  return height;
}

LONG GetDialogBaseUnits(void) {
  const FontMetrics& m = Metrics(kSystemFont);
  return MAKELONG(m.letter_width, m.height);
}

}  // extern "C"
