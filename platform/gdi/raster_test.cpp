// Raster rules: Rectangle's edges, lines, the raster operations of BitBlt
// and PatBlt, monochrome conversions, and the gauge's XOR percentage.

#include <cstdio>
#include <string>

#include "gdi/gdi_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Six hex digits make failure messages readable; with RGB packing red into the low byte, kRed
// prints as 0000FF, and CLR_INVALID prints as eight digits, so it never matches a colour.
std::string Hex(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c));
  return buf;
}

struct PixelCase {
  int x, y;
  COLORREF want;
};

// Each case is an EXPECT, so every wrong pixel is reported with the label and its coordinates
// rather than stopping at the first.
void ExpectPixels(HDC dc, const char* what, std::initializer_list<PixelCase> cases) {
  for (const PixelCase& c : cases)
    EXPECT_EQ(Hex(GetPixel(dc, c.x, c.y)), Hex(c.want)) << what << " at " << c.x << "," << c.y;
}

using RasterTest = GdiTest;

TEST_F(RasterTest, RectangleLeavesRightAndBottomEdgesOut) {
  Canvas dc_canvas = MakeCanvas(10, 10, kWhite);
  HDC dc = dc_canvas.dc;
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old_brush = SelectObject(dc, red);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // With bounds (2,2)-(6,5) the outline takes columns 2 and 5 and rows 2 and 4; column 6 and row 5
  // stay outside, leaving a red interior of columns 3 to 4 on row 3.
  ASSERT_TRUE(Rectangle(dc, 2, 2, 6, 5));
  ExpectPixels(dc, "pen outline",
               {{2, 2, kBlack}, {5, 2, kBlack}, {2, 4, kBlack}, {5, 4, kBlack}, {3, 4, kBlack}});
  ExpectPixels(dc, "brush inside", {{3, 3, kRed}, {4, 3, kRed}});
  ExpectPixels(dc, "outside the exclusive edges",
               {{6, 2, kWhite}, {2, 5, kWhite}, {6, 5, kWhite}, {1, 1, kWhite}});

  // Without a pen the inside stops one pixel short of right and bottom.
  SelectObject(dc, GetStockObject(NULL_PEN));
  RECT all = {0, 0, 10, 10};
  // The canvas is cleared first so the earlier black outline cannot satisfy the next expectations.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(Rectangle(dc, 2, 2, 6, 5));
  // With no outline the fill covers columns 2 to 4 and rows 2 to 3, so (5,3) and (4,4) stay white.
  ExpectPixels(dc, "null pen", {{2, 2, kRed}, {4, 3, kRed}, {5, 3, kWhite}, {4, 4, kWhite}});

  // The old brush goes back before the red one is deleted, so the DC never holds a deleted brush.
  SelectObject(dc, old_brush);
  DeleteObject(red);
  FreeCanvas(dc_canvas);
}

TEST_F(RasterTest, WidePenCentresOnTheEdgeAndInsideFrameStaysInside) {
  Canvas dc_canvas = MakeCanvas(20, 20, kWhite);
  HDC dc = dc_canvas.dc;
  HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
  HGDIOBJ old_pen = SelectObject(dc, wide);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 5, 5, 15, 15);
  // A width-3 pen centred on left column 5 covers columns 4 to 6; the right side is drawn on
  // column 14 (right minus one) and covers 13 to 15, so 16 stays white.
  ExpectPixels(dc, "width 3 centred on column 5 and 14",
               {{4, 8, kBlack}, {6, 8, kBlack}, {7, 8, kWhite}, {3, 8, kWhite},
                {15, 8, kBlack}, {16, 8, kWhite}, {10, 10, kWhite}});
  SelectObject(dc, old_pen);
  DeleteObject(wide);

  RECT all = {0, 0, 20, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // PS_INSIDEFRAME keeps the whole width within the bounds: columns 5 to 7 on the left and 12 to
  // 14 on the right.
  HPEN inside = CreatePen(PS_INSIDEFRAME, 3, kBlack);
  old_pen = SelectObject(dc, inside);
  Rectangle(dc, 5, 5, 15, 15);
  ExpectPixels(dc, "inside frame", {{4, 8, kWhite}, {5, 8, kBlack}, {7, 8, kBlack}, {8, 8, kWhite},
                                    {14, 8, kBlack}, {15, 8, kWhite}});
  SelectObject(dc, old_pen);
  DeleteObject(inside);
  FreeCanvas(dc_canvas);
}

TEST_F(RasterTest, LineToStopsBeforeItsEndPoint) {
  Canvas dc_canvas = MakeCanvas(10, 10, kWhite);
  HDC dc = dc_canvas.dc;
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveTo(dc, 1, 1);
  LineTo(dc, 5, 1);
  LineTo(dc, 5, 4);
  // Each LineTo leaves its end point undrawn: (5,1) is black only because the second line starts
  // there, and (5,4) stays white.
  ExpectPixels(dc, "lines", {{1, 1, kBlack}, {4, 1, kBlack}, {5, 1, kBlack}, {5, 3, kBlack},
                             {5, 4, kWhite}, {0, 1, kWhite}, {6, 1, kWhite}});
  // MoveTo returns the previous current position, x in the low word and y in the high, so this
  // checks that LineTo left it at (5,4).
  EXPECT_EQ(MoveTo(dc, 0, 0), static_cast<DWORD>(MAKELONG(5, 4)));
  FreeCanvas(dc_canvas);
}

// Each case blits a 1x1 source of kS onto a fresh 1x1 destination of kD with a kP brush as the
// pattern. For example, SRCINVERT gives 0x55F00F ^ 0xCC6633 = 0x99963C. Results that use ~ are
// masked to 24 bits because ~ also sets the top byte.
TEST_F(RasterTest, RasterOperationsCombinePatternSourceAndDestination) {
  constexpr COLORREF kD = RGB(0x33, 0x66, 0xCC);
  constexpr COLORREF kS = RGB(0x0F, 0xF0, 0x55);
  constexpr COLORREF kP = RGB(0xAA, 0x11, 0x80);
  struct Case {
    const char* name;
    DWORD rop;
    COLORREF want;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, kS},
      {"SRCINVERT", SRCINVERT, kS ^ kD},
      {"SRCAND", SRCAND, kS & kD},
      {"SRCPAINT", SRCPAINT, kS | kD},
      {"NOTSRCCOPY", NOTSRCCOPY, ~kS & 0xFFFFFF},
      {"SRCERASE", SRCERASE, kS & ~kD & 0xFFFFFF},
      {"MERGECOPY", MERGECOPY, kP & kS},
      {"PATCOPY", PATCOPY, kP},
      {"PATINVERT", PATINVERT, kP ^ kD},
      {"DSTINVERT", DSTINVERT, ~kD & 0xFFFFFF},
      {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, 0xFFFFFF},
  };
  Canvas src = MakeCanvas(1, 1, kS);
  for (const Case& c : cases) {
    // A new destination for each case keeps one operation's result from feeding the next.
    Canvas dst_canvas = MakeCanvas(1, 1, kD);
  HDC dst = dst_canvas.dc;
    HBRUSH p = CreateSolidBrush(kP);
    HGDIOBJ old_brush = SelectObject(dst, p);
    ASSERT_TRUE(BitBlt(dst, 0, 0, 1, 1, src.dc, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(Hex(GetPixel(dst, 0, 0)), Hex(c.want)) << c.name;
    SelectObject(dst, old_brush);
    DeleteObject(p);
    FreeCanvas(dst_canvas);
  }
  FreeCanvas(src);
}

TEST_F(RasterTest, PatBltRefusesOperationsThatNeedASource) {
  Canvas dc_canvas = MakeCanvas(4, 4, kWhite);
  HDC dc = dc_canvas.dc;
  // SRCCOPY reads a source, and PatBlt has none, so the call must fail.
  EXPECT_FALSE(PatBlt(dc, 0, 0, 4, 4, SRCCOPY));
  // The 2x2 fill covers (1,1) to (2,2) only, with right and bottom exclusive.
  EXPECT_TRUE(PatBlt(dc, 1, 1, 2, 2, BLACKNESS));
  ExpectPixels(dc, "blackness", {{1, 1, kBlack}, {2, 2, kBlack}, {3, 3, kWhite}, {0, 0, kWhite}});
  FreeCanvas(dc_canvas);
}

TEST_F(RasterTest, MonochromeBitmapsConvertThroughTheDcColours) {
  // A memory DC starts with a 1x1 monochrome bitmap, so a bitmap made
  // compatible with it is monochrome too.
  HDC mono_dc = CreateCompatibleDC(0);
  HBITMAP mono = CreateCompatibleBitmap(mono_dc, 2, 1);
  HGDIOBJ old = SelectObject(mono_dc, mono);
  SetPixel(mono_dc, 0, 0, RGB(250, 250, 250));  // light: stored white
  SetPixel(mono_dc, 1, 0, RGB(0, 0, 200));      // dark: stored black
  EXPECT_EQ(Hex(GetPixel(mono_dc, 0, 0)), Hex(kWhite));
  EXPECT_EQ(Hex(GetPixel(mono_dc, 1, 0)), Hex(kBlack));

  // Monochrome to colour: white takes the background colour, black the text colour.
  Canvas dc_canvas = MakeCanvas(2, 1, kWhite);
  HDC dc = dc_canvas.dc;
  SetBkColor(dc, kGreen);
  SetTextColor(dc, kRed);
  BitBlt(dc, 0, 0, 2, 1, mono_dc, 0, 0, SRCCOPY);
  ExpectPixels(dc, "mono to colour", {{0, 0, kGreen}, {1, 0, kRed}});

  // Colour to monochrome: the source's background colour becomes white.
  SetBkColor(dc, kRed);
  // The colour pixels are green and red; with red as the background colour, (1,0) becomes white
  // and the green pixel at (0,0) becomes black.
  BitBlt(mono_dc, 0, 0, 2, 1, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(Hex(GetPixel(mono_dc, 0, 0)), Hex(kBlack));
  EXPECT_EQ(Hex(GetPixel(mono_dc, 1, 0)), Hex(kWhite));

  FreeCanvas(dc_canvas);
  // The DC's first bitmap is reselected so that mono is not selected when it is deleted.
  SelectObject(mono_dc, old);
  DeleteObject(mono);
  DeleteDC(mono_dc);
}

TEST_F(RasterTest, BlitsAreClippedToBothBitmaps) {
  Canvas dst_canvas = MakeCanvas(4, 4, kWhite);
  HDC dst = dst_canvas.dc;
  Canvas src_canvas = MakeCanvas(2, 2, kRed);
  HDC src = src_canvas.dc;
  // Copy 4x4 from a 2x2 source at (3,3): only (3,3) lies in both.
  EXPECT_TRUE(BitBlt(dst, 3, 3, 4, 4, src, 0, 0, SRCCOPY));
  ExpectPixels(dst, "clipped", {{3, 3, kRed}, {2, 2, kWhite}, {3, 2, kWhite}});
  // (4,4) lies outside the 4x4 destination, so the clipped blit could not have written there.
  EXPECT_EQ(GetPixel(dst, 4, 4), CLR_INVALID);
  FreeCanvas(src_canvas);
  FreeCanvas(dst_canvas);
}

// The progress gauge's percentage: white text on black blitted with
// SRCINVERT over a green part and a white part inverts the pixels under
// the text only: magenta over green, black over white.
TEST_F(RasterTest, SrcInvertOfWhiteTextOnBlackGivesMagentaAndBlackText) {
  const int W = 60, H = 20;
  Canvas paint_canvas = MakeCanvas(W, H, kWhite);
  HDC paint = paint_canvas.dc;
  RECT green = {0, 0, W / 2, H};
  HBRUSH gb = CreateSolidBrush(kGreen);
  FillRect(paint, &green, gb);
  DeleteObject(gb);

  const char* text = "45%";
  DWORD ext = GetTextExtent(paint, text, 3);
  // GetTextExtent packs the width into the low word and the height into the high word.
  int tx = LOWORD(ext), ty = HIWORD(ext);
  ASSERT_GT(tx, 0);
  ASSERT_LT(tx, W);
  int x = (W - tx) / 2, y = (H - ty) / 2;
  HDC mem = CreateCompatibleDC(paint);
  // The bitmap is made compatible with paint, not with mem, whose first bitmap is monochrome, so
  // the text bitmap has colour.
  HBITMAP bmp = CreateCompatibleBitmap(paint, tx, ty);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Pixels of black leave the destination unchanged under SRCINVERT, so only the white text pixels
  // change anything.
  SetBkColor(mem, kBlack);
  SetTextColor(mem, kWhite);
  TextOut(mem, 0, 0, text, 3);
  ASSERT_TRUE(BitBlt(paint, x, y, tx, ty, mem, 0, 0, SRCINVERT));

  int magenta = 0, black = 0;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      COLORREF under = i < W / 2 ? kGreen : kWhite;
      // Text pixels are found by reading mem back, so the expectation holds whatever the font
      // draws.
      bool in_text = i >= x && i < x + tx && j >= y && j < y + ty &&
                     GetPixel(mem, i - x, j - y) == kWhite;
      // XOR with white inverts: green 0x00FF00 becomes 0xFF00FF (magenta), and white becomes
      // black.
      COLORREF want = in_text ? (under ^ 0xFFFFFF) : under;
      COLORREF got = GetPixel(paint, i, j);
      ASSERT_EQ(Hex(got), Hex(want)) << "pixel " << i << "," << j;
      magenta += got == kMagenta;
      black += got == kBlack;
    }
  // The counts show that the text really fell across both halves; otherwise the pixel loop could
  // pass with little or no text drawn.
  EXPECT_GT(magenta, 5) << "text over the green part reads magenta";
  EXPECT_GT(black, 5) << "text over the white part reads black";

  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  FreeCanvas(paint_canvas);
}

}  // namespace
