// Text: metrics and dialog base units, extents, TextOut's background
// modes, DrawText's alignment, word breaks and mnemonic underlines.

#include <cstring>
#include <string>

#include "gdi/gdi_fixture.h"
#include "gdi/gdi_internal.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

using TextTest = GdiTest;

// Bounding box of the pixels of colour c; empty when there are none.
RECT InkBox(HDC dc, int w, int h, COLORREF c) {
  RECT r = {w, h, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetPixel(dc, x, y) == c) {
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
  if (r.right == 0) r = RECT{0, 0, 0, 0};
  return r;
}

// The VGA system font: a 16-pixel bold cell, 13 above the base line with 3
// rows of internal leading; its header's average width is 7, while the
// dialog base units come from the average advance of the letters (8).
TEST_F(TextTest, SystemFontIsTheVgaSystemFontWithDialogBaseUnitsOfEightBySixteen) {
  HDC dc = GetDC(0);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent, 13);
  EXPECT_EQ(tm.tmInternalLeading, 3);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(tm.tmAveCharWidth, 7);
  EXPECT_EQ(tm.tmWeight, 700);
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const int letters_w = LOWORD(GetTextExtent(dc, letters, 52));
  LONG units = GetDialogBaseUnits();
  EXPECT_EQ(LOWORD(units), (letters_w + 26) / 52);
  EXPECT_EQ(LOWORD(units), 8);
  EXPECT_EQ(HIWORD(units), tm.tmHeight);
  ReleaseDC(0, dc);
}

TEST_F(TextTest, ExtentsAddUpAndHaveTheCellHeight) {
  HDC dc = GetDC(0);
  DWORD empty = GetTextExtent(dc, "", 0);
  EXPECT_EQ(LOWORD(empty), 0);
  EXPECT_EQ(HIWORD(empty), 16);
  DWORD w = GetTextExtent(dc, "W", 1), ww = GetTextExtent(dc, "WW", 2);
  EXPECT_GT(LOWORD(w), 0);
  EXPECT_EQ(LOWORD(ww), 2 * LOWORD(w));
  EXPECT_LT(LOWORD(GetTextExtent(dc, "i", 1)), LOWORD(w)) << "proportional font";
  // Count limits the text; the rest of the string is not measured.
  EXPECT_EQ(GetTextExtent(dc, "WWxyz", 2), ww);
  // A line of a setup dialog fits the width its template gives it (130
  // dialog units = 260 pixels).
  const char* line = "different directory and/or drive,";
  EXPECT_LE(LOWORD(GetTextExtent(dc, line, static_cast<int>(std::strlen(line)))), 260);
  ReleaseDC(0, dc);
}

TEST_F(TextTest, TextOutOpaqueFillsTheExtentTransparentKeepsIt) {
  Canvas c = MakeCanvas(60, 20, kWhite);
  SetTextColor(c.dc, kBlack);
  SetBkColor(c.dc, kBlue);
  SetBkMode(c.dc, OPAQUE);
  ASSERT_TRUE(TextOut(c.dc, 2, 2, "Ab", 2));
  DWORD ext = GetTextExtent(c.dc, "Ab", 2);
  RECT blue = InkBox(c.dc, 60, 20, kBlue);
  EXPECT_EQ(blue.left, 2);
  EXPECT_EQ(blue.top, 2);
  EXPECT_EQ(blue.right, 2 + LOWORD(ext));
  EXPECT_EQ(blue.bottom, 2 + HIWORD(ext));
  RECT ink = InkBox(c.dc, 60, 20, kBlack);
  EXPECT_GE(ink.left, 2);
  EXPECT_LE(ink.right, 2 + LOWORD(ext));
  EXPECT_GT(ink.bottom - ink.top, 8) << "letters are drawn at full size";

  RECT all = {0, 0, 60, 20};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(c.dc, TRANSPARENT);
  TextOut(c.dc, 2, 2, "Ab", 2);
  RECT none = InkBox(c.dc, 60, 20, kBlue);
  EXPECT_EQ(none.right, 0) << "no background in transparent mode";
  // Monochrome rendering: only the text colour and the background appear.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      COLORREF p = GetPixel(c.dc, x, y);
      ASSERT_TRUE(p == kWhite || p == kBlack) << x << "," << y;
    }
  FreeCanvas(c);
}

TEST_F(TextTest, DrawTextAlignsWrapsAndUnderlinesMnemonics) {
  Canvas c = MakeCanvas(200, 60, kWhite);
  SetBkMode(c.dc, TRANSPARENT);
  const int w = LOWORD(GetTextExtent(c.dc, "OK", 2));

  struct Case {
    const char* name;
    UINT format;
    int left_want;  // -1: not checked
  } cases[] = {
      {"left", DT_LEFT | DT_SINGLELINE, 10},
      {"centre", DT_CENTER | DT_SINGLELINE, 10 + (100 - w) / 2},
      {"right", DT_RIGHT | DT_SINGLELINE, 110 - w},
  };
  for (const Case& k : cases) {
    RECT all = {0, 0, 200, 60};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r = {10, 0, 110, 20};
    EXPECT_EQ(DrawText(c.dc, "OK", -1, &r, k.format), 16) << k.name;
    RECT ink = InkBox(c.dc, 200, 60, kBlack);
    EXPECT_NEAR(ink.left, k.left_want, 2) << k.name;
  }

  // Word breaks: a text wider than the rectangle takes two lines.
  RECT r = {0, 0, 80, 60};
  RECT calc = r;
  int h = DrawText(c.dc, "Please enter a valid name", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 32);
  EXPECT_EQ(calc.bottom, h);
  EXPECT_LE(calc.right, 80 + 0);

  // "&Ok" underlines the O: the row under the base line has ink below the
  // first letter only; "&&" shows an ampersand and no underline.
  auto underline_row_ink = [&](const char* text) {
    RECT all = {0, 0, 200, 60};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT t = {0, 0, 200, 20};
    DrawText(c.dc, text, -1, &t, DT_LEFT | DT_SINGLELINE);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    int n = 0;
    for (int x = 0; x < 200; ++x) n += GetPixel(c.dc, x, tm.tmAscent + 1) == kBlack;
    return n;
  };
  const int o_width = LOWORD(GetTextExtent(c.dc, "O", 1));
  EXPECT_EQ(underline_row_ink("&Ok"), o_width);
  EXPECT_EQ(underline_row_ink("Ok"), 0);
  EXPECT_EQ(underline_row_ink("A&&B"), 0);
  FreeCanvas(c);
}

TEST_F(TextTest, DrawTextVerticallyCentresASingleLine) {
  Canvas c = MakeCanvas(100, 40, kWhite);
  SetBkColor(c.dc, kBlue);
  SetBkMode(c.dc, OPAQUE);
  RECT r = {0, 0, 100, 40};
  DrawText(c.dc, "Mid", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  RECT back = InkBox(c.dc, 100, 40, kBlue);
  EXPECT_EQ(back.top, (40 - 16) / 2);
  EXPECT_EQ(back.bottom, (40 - 16) / 2 + 16);
  FreeCanvas(c);
}

// Glyphs drawn straight onto a surface (a caption's title) are the pixels
// TextOut draws through a DC in transparent mode, wherever the clip or the
// surface's edge cuts them, in both fonts.
TEST_F(TextTest, GlyphsWithoutADcAreTransparentTextOutsPixelsWhereverTheClipCutsThem) {
  const int w = 120, h = 40;
  const char* text = "Wg&Setup \xE9ty";  // an accented letter: code page 1252
  const int n = static_cast<int>(std::strlen(text));
  const COLORREF paper = RGB(192, 192, 192), ink = RGB(0, 0, 128);
  struct Case {
    const char* what;
    int x, y;
    RECT clip;
  } cases[] = {
      {"wholly inside", 5, 8, {0, 0, w, h}},
      {"cut on the left through a glyph", 5, 8, {9, 0, w, h}},
      {"cut one column into the first glyph", 5, 8, {6, 0, w, h}},
      {"cut on the right through a glyph", 5, 8, {0, 0, 33, h}},
      {"cut at the top and the bottom", 5, 8, {0, 12, w, 19}},
      {"off the surface's left and top edges", -4, -6, {0, 0, w, h}},
      {"off its right and bottom edges", 80, 30, {0, 0, w, h}},
      {"an empty clip", 5, 8, {50, 10, 50, 30}},
  };
  for (const int font : {gdi::kSystemFont, gdi::kTextFont}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (font == gdi::kTextFont ? ", text font" : ", system font"));
      Canvas canvas = MakeCanvas(w, h, paper);
      if (font == gdi::kTextFont) SelectObject(canvas.dc, GetStockObject(ANSI_VAR_FONT));
      SetBkMode(canvas.dc, TRANSPARENT);
      SetTextColor(canvas.dc, ink);
      const int saved = SaveDC(canvas.dc);
      IntersectClipRect(canvas.dc, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
      TextOut(canvas.dc, c.x, c.y, text, n);
      RestoreDC(canvas.dc, saved);

      gdi::Surface surface(w, h, false, paper);
      gdi::Target t{&surface, 0, 0, gdi::Intersect(c.clip, RECT{0, 0, w, h})};
      gdi::DrawGlyphs(t, font, c.x, c.y, text, n, ink);
      int inked = 0, differ = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const COLORREF want = GetPixel(canvas.dc, x, y);
          inked += want == ink;
          differ += surface.Row(y)[x] != want;
        }
      EXPECT_EQ(differ, 0);
      if (std::string(c.what) == "an empty clip") {
        EXPECT_EQ(inked, 0);
      } else {
        EXPECT_GT(inked, 10) << "some of the text shows";
      }
      FreeCanvas(canvas);
    }
  }
}

}  // namespace
