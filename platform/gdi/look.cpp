// The Windows 3.1 look of the standard controls (see look.h). Everything is
// drawn with the system colour brushes (COLOR_x + 1), so painting a control
// makes no GDI object; the DC's state is saved and restored around it.

#include "gdi/look.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi/gdi_internal.h"

namespace gdi {
namespace {

// The handle is just the colour index plus one, so nothing is created and nothing needs deleting
// after the fill.
HBRUSH SysBrush(int index) { return static_cast<HBRUSH>(index + 1); }

// Edges are half-open like a RECT, so Bar(l, t, l + 1, b) paints a one-pixel-wide column from t to
// b - 1.
void Bar(HDC hdc, int l, int t, int r, int b, int colour_index) {
  RECT rc = {l, t, r, b};
  FillRect(hdc, &rc, SysBrush(colour_index));
}

// One raised (or sunken) bevel line pair inside r.
void Bevel(HDC hdc, const RECT& r, int light, int dark, int width) {
  // Pass i draws the ring i pixels in. Light top and left go first and dark bottom and right
  // after, so the top-right and bottom-left corner pixels end dark. With width 1 on {0,0,10,10},
  // (9,0) and (0,9) are dark and (0,0) is light.
  for (int i = 0; i < width; ++i) {
    Bar(hdc, r.left + i, r.top + i, r.right - i, r.top + i + 1, light);
    Bar(hdc, r.left + i, r.top + i, r.left + i + 1, r.bottom - i, light);
    Bar(hdc, r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i, dark);
    Bar(hdc, r.right - i - 1, r.top + i, r.right - i, r.bottom - i, dark);
  }
}

RECT Inset(RECT r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// Saves the DC and clips it to rc; the destructor restores it.
struct Scope {
  // The SaveDC level. Zero means the save failed, and the destructor then skips RestoreDC.
  HDC hdc;
  int saved;
  Scope(HDC h, const RECT& rc) : hdc(h), saved(SaveDC(h)) {
    // The clip is set after the save, so RestoreDC removes it along with any colour and mode the
    // painter changes.
    IntersectClipRect(h, rc.left, rc.top, rc.right, rc.bottom);
  }
  ~Scope() { if (saved) RestoreDC(hdc, saved); }
  // Copying is deleted so that one SaveDC is restored exactly once.
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Null counts as zero characters, so DrawText and the measuring calls never run strlen on null.
int Len(const char* s) { return s == nullptr ? 0 : static_cast<int>(std::strlen(s)); }

}  // namespace
}  // namespace gdi

using namespace gdi;

extern "C" {

void LookPaintButton(HDC hdc, const RECT* rc, const char* text, BOOL isDefault, BOOL pushed,
                     BOOL focused, BOOL enabled) {
  // A missing or empty rectangle returns before Scope, so the DC is not saved at all.
  if (rc == nullptr || IsEmpty(*rc)) return;
  Scope scope(hdc, *rc);
  RECT r = *rc;
  Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
  // Black outline with the corner pixels left out (rounded corners); the
  // default button's outline is two pixels thick.
  const int outline = isDefault ? 2 : 1;
  for (int i = 0; i < outline; ++i) {
    // The outer ring (i == 0) stops one pixel short of each corner, so the four corner pixels keep
    // the face colour. The inner ring of a default button runs full length. For r {0,0,40,20} the
    // top line covers x 1..38 and leaves (0,0) and (39,0).
    int c = i == 0 ? 1 : 0;
    Bar(hdc, r.left + c + i, r.top + i, r.right - c - i, r.top + i + 1, COLOR_WINDOWFRAME);
    Bar(hdc, r.left + c + i, r.bottom - i - 1, r.right - c - i, r.bottom - i, COLOR_WINDOWFRAME);
    Bar(hdc, r.left + i, r.top + c + i, r.left + i + 1, r.bottom - c - i, COLOR_WINDOWFRAME);
    Bar(hdc, r.right - i - 1, r.top + c + i, r.right - i, r.bottom - c - i, COLOR_WINDOWFRAME);
  }
  RECT face = Inset(r, outline);
  int shift = 0;
  if (pushed) {
    // Pushed: a shadow along the top and left, the text one pixel down-right.
    Bar(hdc, face.left, face.top, face.right, face.top + 1, COLOR_BTNSHADOW);
    Bar(hdc, face.left, face.top, face.left + 1, face.bottom, COLOR_BTNSHADOW);
    shift = 1;
  } else {
    // Raised: white highlight top-left, two-pixel shadow bottom-right.
    Bar(hdc, face.left, face.top, face.right - 1, face.top + 1, COLOR_BTNHIGHLIGHT);
    Bar(hdc, face.left, face.top, face.left + 1, face.bottom - 1, COLOR_BTNHIGHLIGHT);
    // The highlight lines stop one pixel short, and the two-pixel shadow drawn next covers the
    // bottom-right corner pixels.
    Bar(hdc, face.left, face.bottom - 2, face.right, face.bottom, COLOR_BTNSHADOW);
    Bar(hdc, face.right - 2, face.top, face.right, face.bottom, COLOR_BTNSHADOW);
    // The second highlight line sits one pixel in and ends at right - 2 / bottom - 2, where the
    // shadow begins.
    Bar(hdc, face.left + 1, face.top + 1, face.right - 2, face.top + 2, COLOR_BTNHIGHLIGHT);
    Bar(hdc, face.left + 1, face.top + 1, face.left + 2, face.bottom - 2, COLOR_BTNHIGHLIGHT);
  }
  // The text rectangle sits 2 pixels in at the sides, 1 at the top and 2 at the bottom; shift
  // moves all of it one pixel right and down when pushed.
  RECT tr = {face.left + 2 + shift, face.top + 1 + shift, face.right - 2 + shift, face.bottom - 2 + shift};
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawText(hdc, text, Len(text), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (focused) {
    RECT calc = {0, 0, 0, 0};
    // DT_CALCRECT only measures: from origin {0,0}, calc.right and calc.bottom become the text's
    // width and height.
    DrawText(hdc, text, Len(text), &calc, DT_SINGLELINE | DT_CALCRECT);
    int w = calc.right, h = calc.bottom;
    // Centres the measured text in tr the way DT_CENTER | DT_VCENTER did. With tr 60 wide and w
    // 30, x is tr.left + 15.
    int x = tr.left + (tr.right - tr.left - w) / 2, y = tr.top + (tr.bottom - tr.top - h) / 2;
    RECT fr = {x - 2, y, x + w + 2, y + h};
    // The focus rectangle is widened by 2 pixels each side, then kept inside the face inset by 2
    // so it never touches the bevel.
    fr = Intersect(fr, Inset(face, 2));
    DrawFocusRect(hdc, &fr);
  }
}

void LookPaintStatic(HDC hdc, const RECT* rc, const char* text, DWORD style, BOOL enabled) {
  if (rc == nullptr || IsEmpty(*rc)) return;
  Scope scope(hdc, *rc);
  const RECT& r = *rc;
  // Only the low four bits pick the kind; higher bits such as SS_NOPREFIX are flags read later.
  const DWORD kind = style & 0x0F;
  switch (kind) {
    case SS_BLACKRECT: Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_BTNSHADOW); return;
    case SS_WHITERECT: Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_BTNHIGHLIGHT); return;
    case SS_BLACKFRAME: FrameRect(hdc, &r, SysBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(hdc, &r, SysBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(hdc, &r, SysBrush(COLOR_BTNHIGHLIGHT)); return;
    case SS_ICON: {
      // The icon's name: "#32516" or a decimal number.
      WORD id = 32512;
      if (text != nullptr && *text != 0) {
        // A leading '#' is skipped; strtol stops at the first non-digit, so "32514x" gives 32514.
        long v = std::strtol(text[0] == '#' ? text + 1 : text, nullptr, 10);
        if (v > 0 && v <= 0xFFFF) id = static_cast<WORD>(v);
      }
      // The icon is always 32 x 32 at rc's top-left whatever rc's size, cut to rc by the Scope
      // clip; enabled has no effect on it.
      LookPaintIcon(hdc, r.left, r.top, id);
      return;
    }
    default: break;
  }
  // Text kinds need the face fill because TRANSPARENT mode below draws only the glyphs.
  Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
  UINT format = DT_EXPANDTABS;
  switch (kind) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT | DT_SINGLELINE; break;
    // Covers SS_LEFT and every kind not handled above.
    default: format |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  // DrawText takes a non-const rectangle, so it gets a copy.
  RECT tr = r;
  DrawText(hdc, text, Len(text), &tr, format);
}

void LookPaintEdit(HDC hdc, const RECT* rc, const char* text, int firstVisibleChar, int selStart,
                   int selEnd, int caretPos, BOOL focused, BOOL enabled, BOOL border) {
  if (rc == nullptr || IsEmpty(*rc)) return;
  Scope scope(hdc, *rc);
  RECT r = *rc;
  if (border) {
    // Sunken: grey and white outside, black and face colour inside.
    Bevel(hdc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, 1);
    Bevel(hdc, Inset(r, 1), COLOR_WINDOWFRAME, COLOR_BTNFACE, 1);
    // The two border rings take two pixels from each side before the white field is filled.
    r = Inset(r, 2);
  }
  Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_WINDOW);
  // Narrows the clip to the field so text, selection and caret cannot paint over the border;
  // Scope's restore undoes this too.
  IntersectClipRect(hdc, r.left, r.top, r.right, r.bottom);
  const int font = FontOfDc(hdc);
  const FontMetrics& m = Metrics(font);
  const std::string s = text == nullptr ? "" : text;
  const int n = static_cast<int>(s.size());
  // Keeps character positions within [0, n].
  auto clamp = [n](int v) { return std::max(0, std::min(v, n)); };
  const int first = clamp(firstVisibleChar);
  const int x0 = r.left + 2;
  // Centres one line vertically, but pins it to the top when the font is taller than the field.
  const int y = r.top + std::max(0, (r.bottom - r.top - m.height) / 2);
  // Widths are measured from the first visible character. It is called only with pos >= first: a
  // is raised to first, and the caret is skipped when before first.
  auto xOf = [&](int pos) { return x0 + TextWidth(font, s.data() + first, pos - first); };
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  // The whole tail is drawn; the clip cuts what passes the right edge.
  if (first < n) TextOut(hdc, x0, y, s.data() + first, n - first);
  // Example: selStart 7, selEnd 3, first 5, n 10 gives a 3, raised to 5, and b 7, so characters 5
  // and 6 are highlighted. If b < first, then a > b and nothing is drawn.
  int a = clamp(std::min(selStart, selEnd)), b = clamp(std::max(selStart, selEnd));
  a = std::max(a, first);
  if (focused && enabled && a < b) {
    // The selection: highlight colours over the selected characters.
    Bar(hdc, xOf(a), y, xOf(b), y + m.height, COLOR_HIGHLIGHT);
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    // The selected characters are redrawn over the bar in the highlight text colour; TRANSPARENT
    // mode keeps the bar behind them.
    TextOut(hdc, xOf(a), y, s.data() + a, b - a);
  }
  if (focused && enabled && caretPos >= first) {
    // A caret past the end of the text is drawn just after the last character.
    int cx = xOf(clamp(caretPos));
    Bar(hdc, cx, y, cx + 1, y + m.height, COLOR_WINDOWTEXT);
  }
}

int LookListBoxLineHeight(void) {
  // Line height comes from the system font even though the lines are measured with the DC's font.
  return Metrics(kSystemFont).height;
}

void LookPaintListBox(HDC hdc, const RECT* rc, int topIndex, int count, const char* const* lines,
                      const BYTE* selected, const int* tabStopsPx, int tabCount, int caretIndex,
                      BOOL focused, BOOL enabled) {
  if (rc == nullptr || IsEmpty(*rc)) return;
  Scope scope(hdc, *rc);
  const RECT& r = *rc;
  Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_WINDOW);
  const int font = FontOfDc(hdc);
  const int line_h = LookListBoxLineHeight();
  SetBkMode(hdc, TRANSPARENT);
  int y = r.top;
  for (int i = std::max(0, topIndex); i < count && y < r.bottom; ++i, y += line_h) {
    // selected is indexed by absolute line number, so it needs count entries.
    const bool sel = selected != nullptr && selected[i] != 0;
    if (sel) Bar(hdc, r.left, y, r.right, y + line_h, COLOR_HIGHLIGHT);
    // Disabled wins: selected lines keep the highlight bar but get grey text.
    SetTextColor(hdc, GetSysColor(!enabled ? COLOR_GRAYTEXT : sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const char* line = lines != nullptr && lines[i] != nullptr ? lines[i] : "";
    // Columns: each '\t' moves to the next tab stop past the text so far.
    const int x0 = r.left + 2;
    int x = x0, stop_index = 0;
    const char* p = line;
    for (;;) {
      const char* tab = std::strchr(p, '\t');
      int n = tab == nullptr ? static_cast<int>(std::strlen(p)) : static_cast<int>(tab - p);
      if (n > 0) TextOut(hdc, x, y, p, n);
      // x advances even when n is 0, so consecutive tabs each move on.
      x += TextWidth(font, p, n);
      if (tab == nullptr) break;
      int next = -1;
      if (tabCount > 0 && tabStopsPx != nullptr) {
        while (stop_index < tabCount && x0 + tabStopsPx[stop_index] <= x) ++stop_index;
        if (stop_index < tabCount) next = x0 + tabStopsPx[stop_index++];
      }
      // With no stops, or none left, the next multiple of 32 past x0 is used: 40 pixels of text
      // goes to x0 + 64, and exactly 32 also goes to 64.
      if (next < 0) next = x0 + ((x - x0) / 32 + 1) * 32;
      x = next;
      p = tab + 1;
    }
    // Only the caret line gets the focus rectangle, and only when it is among the lines drawn.
    if (focused && i == caretIndex) {
      RECT fr = {r.left, y, r.right, y + line_h};
      DrawFocusRect(hdc, &fr);
    }
  }
}

void LookVScrollParts(const RECT* rc, int min, int max, int pos, RECT* up, RECT* thumb,
                      RECT* down) {
  const RECT none = {0, 0, 0, 0};
  RECT u = none, t = none, d = none;
  if (rc != nullptr && !IsEmpty(*rc)) {
    const RECT& r = *rc;
    // Column r.left holds the black line, so the parts start one pixel right of it.
    const int left = r.left + 1;  // right of the black line
    // Arrow boxes are square; on a short bar they share its height.
    const int box = std::min(r.right - left, (r.bottom - r.top) / 2);
    if (box > 0) {
      u = RECT{left, r.top, r.right, r.top + box};
      d = RECT{left, r.bottom - box, r.right, r.bottom};
      // The trough between the lines under the up box and over the down box.
      const int trough_top = u.bottom, trough_bottom = d.top;
      const int thumb_h = r.right - left;
      // In that example room is 70 - 15 = 55 pixels of travel.
      const int room = trough_bottom - trough_top - thumb_h;
      // No thumb for an empty range or when the trough is shorter than the thumb; up and down
      // still come back.
      if (min < max && room >= 0) {
        const int p = std::clamp(pos, min, max);
        // 64-bit product avoids overflow of room * (p - min); division truncates. min 0, max 10,
        // pos 5 gives y = 15 + 275 / 10 = 42.
        const int y = trough_top + static_cast<int>(static_cast<long long>(room) * (p - min) / (max - min));
        t = RECT{left, y, r.right, y + thumb_h};
      }
    }
  }
  if (up != nullptr) *up = u;
  if (thumb != nullptr) *thumb = t;
  if (down != nullptr) *down = d;
}

namespace {

// A raised box with a black line on the side that faces the trough.
void ScrollBox(HDC hdc, const RECT& r, bool line_below, bool line_above) {
  // Face first, then the black line(s), then a one-pixel bevel on what is left.
  Bar(hdc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
  RECT face = r;
  if (line_below) {
    Bar(hdc, r.left, r.bottom - 1, r.right, r.bottom, COLOR_WINDOWFRAME);
    face.bottom -= 1;
  }
  if (line_above) {
    Bar(hdc, r.left, r.top, r.right, r.top + 1, COLOR_WINDOWFRAME);
    face.top += 1;
  }
  if (!IsEmpty(face)) Bevel(hdc, face, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, 1);
}

// A triangle pointing up or down, centred in r.
void Arrow(HDC hdc, const RECT& r, bool point_up, int colour_index) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Rows grow with the box width, one per 4 pixels, between 1 and 4: a 15-pixel box gets 3.
  const int rows = std::min(4, std::max(1, (r.right - r.left) / 4));
  for (int i = 0; i < rows; ++i) {
    // Row i is 2i + 1 pixels wide, widening away from the tip; the rows are centred on cy.
    int y = point_up ? cy - rows / 2 + i : cy + rows / 2 - i - 1;
    Bar(hdc, cx - i, y, cx + i + 1, y + 1, colour_index);
  }
}

}  // namespace

void LookPaintVScrollBar(HDC hdc, const RECT* rc, int min, int max, int pos, BOOL enabled) {
  if (rc == nullptr || IsEmpty(*rc)) return;
  Scope scope(hdc, *rc);
  const RECT& r = *rc;
  RECT up, thumb, down;
  // A disabled bar passes the range 0..0, so no thumb is placed while the arrow boxes still are.
  LookVScrollParts(rc, enabled ? min : 0, enabled ? max : 0, pos, &up, &thumb, &down);
  // Black line and trough go first so the boxes paint over them.
  Bar(hdc, r.left, r.top, r.left + 1, r.bottom, COLOR_WINDOWFRAME);
  Bar(hdc, r.left + 1, r.top, r.right, r.bottom, COLOR_SCROLLBAR);
  const bool can_scroll = enabled && min < max;
  const int arrow = can_scroll ? COLOR_BTNTEXT : COLOR_BTNSHADOW;
  if (!IsEmpty(up)) {
    ScrollBox(hdc, up, true, false);
    // The arrow is centred in the box minus its black line.
    Arrow(hdc, RECT{up.left, up.top, up.right, up.bottom - 1}, true, arrow);
  }
  if (!IsEmpty(down)) {
    ScrollBox(hdc, down, false, true);
    Arrow(hdc, RECT{down.left, down.top + 1, down.right, down.bottom}, false, arrow);
  }
  if (!IsEmpty(thumb)) {
    // The thumb's black lines fall on the trough's ends when it reaches them.
    ScrollBox(hdc, RECT{thumb.left, thumb.top - 1, thumb.right, thumb.bottom + 1}, true, true);
  }
}

}  // extern "C"
