// The gauge as a person sees it: the pixels of the screen after a paint.
#include "ui/gas_gauge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include <win16/desktop.h>
#include <win16/gditest.h>
#include <win16/screen.h>

#include "testsupport/desktop.h"

namespace {

constexpr int kLeft = 20;  // where the gauge sits on the screen
constexpr int kTop = 30;
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class GasGaugeTest : public testsupport::DesktopTest {
 protected:
  GasGaugeTest() {
    options_.module = "STAGER";
    options_.module_path = "C:\\STAGER.EXE";
  }
  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(RegisterGasGauge(task_), 0);
  }

  // A borderless gauge, so that its client area is the whole window.
  HWND MakeGauge(int width, int height) {
    return CreateWindow("gasgauge", "", WS_POPUP | WS_VISIBLE, kLeft, kTop, width, height, 0, 0,
                        task_, nullptr);
  }

  static COLORREF At(int x, int y) { return ScreenGetPixel(kLeft + x, kTop + y); }

  // The pixels that the percentage text lights when drawn white on black
  // in the system font, as offsets from the text's top left corner, and
  // the text's extent.
  static std::set<std::pair<int, int>> TextPixels(const char* text, int* tx, int* ty) {
    HDC screen = GetDC(0);
    DWORD extent = GetTextExtent(screen, text, lstrlen(text));
    *tx = LOWORD(extent);
    *ty = HIWORD(extent);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, *tx, *ty);
    HGDIOBJ old = SelectObject(mem, bmp);
    SetBkColor(mem, kBlack);
    SetTextColor(mem, kWhite);
    TextOut(mem, 0, 0, text, lstrlen(text));
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < *ty; y++)
      for (int x = 0; x < *tx; x++)
        if (GetPixel(mem, x, y) == kWhite) lit.insert({x, y});
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(0, screen);
    return lit;
  }

  std::string dir_;
  HINSTANCE task_ = 0;
};

struct FillCase {
  const char* name;
  WORD range, pos;
  int width;
  int filled;        // columns of the bar filled green
  const char* text;  // the percentage shown
};

// Checks the fill along the top and bottom rows (outside the text) and that
// exactly the expected text is XORed in at the centre.
TEST_F(GasGaugeTest, FillAndPercentage) {
  const FillCase cases[] = {
      {"999 of 1000 on 300 pixels", 1000, 999, 300, 299, "99%"},
      {"range 0 on 267 pixels", 0, 0, 267, 133, "49%"},
      {"position 0", 100, 0, 200, 0, "0%"},
      {"position equals range", 7, 7, 200, 200, "100%"},
      {"half", 100, 50, 200, 100, "50%"},
  };
  const int height = 24;
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND gauge = MakeGauge(c.width, height);
    ASSERT_NE(gauge, 0);
    SendMessage(gauge, WM_COMMAND, GG_SETRANGE, c.range);
    SendMessage(gauge, WM_COMMAND, GG_SETPOS, c.pos);
    ScreenUpdate();
    int green = 0, white = 0;
    for (int x = 0; x < c.width; x++) {
      for (int y : {0, 1, height - 1}) {
        COLORREF p = At(x, y);
        if (p == kGreen) green++;
        else if (p == kWhite) white++;
        else ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << p;
      }
      EXPECT_EQ(At(x, 1), x < c.filled ? kGreen : kWhite) << "column " << x;
    }
    EXPECT_EQ(green, 3 * c.filled);
    EXPECT_EQ(white, 3 * (c.width - c.filled));

    int tx = 0, ty = 0;
    std::set<std::pair<int, int>> lit = TextPixels(c.text, &tx, &ty);
    ASSERT_FALSE(lit.empty());
    int ox = (c.width - tx) / 2, oy = (height - ty) / 2;
    for (int y = 0; y < ty; y++) {
      for (int x = 0; x < tx; x++) {
        int gx = ox + x, gy = oy + y;
        bool on_bar = gx < c.filled && gy > 0 && gy < height - 1;
        bool filled_outline = gx < c.filled;
        COLORREF under = (on_bar || filled_outline) ? kGreen : kWhite;
        COLORREF expect = lit.count({x, y}) ? (under == kGreen ? kMagenta : kBlack) : under;
        ASSERT_EQ(At(gx, gy), expect) << "text pixel " << x << "," << y << " of " << c.text;
      }
    }
    DestroyWindow(gauge);
  }
}

TEST_F(GasGaugeTest, TextIsMagentaOverGreenAndBlackOverWhite) {
  HWND gauge = MakeGauge(200, 24);
  SendMessage(gauge, WM_COMMAND, GG_SETPOS, 50);  // the text straddles the edge of the bar
  ScreenUpdate();
  int magenta = 0, black = 0;
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 200; x++) {
      COLORREF p = At(x, y);
      if (p == kMagenta) {
        magenta++;
        EXPECT_LT(x, 100);
      }
      if (p == kBlack) {
        black++;
        EXPECT_GE(x, 100);
      }
    }
  EXPECT_GT(magenta, 0);
  EXPECT_GT(black, 0);
}

TEST_F(GasGaugeTest, RangeAndPositionStayInStep) {
  struct Step {
    WPARAM command;
    LPARAM value;
    WORD range, pos;
  } steps[] = {
      {GG_SETPOS, 40, 100, 40},       {GG_SETRANGE, 30, 30, 30},  // range below: position follows
      {GG_SETPOS, 90, 30, 30},        {GG_SETRANGE, 500, 500, 30},
      {GG_SETPOS, 0x10000 + 7, 500, 7},                            // only the low word counts
      {GG_SETPOS, 0xFFFF, 500, 500},  // unsigned comparison
  };
  HWND gauge = MakeGauge(100, 20);
  EXPECT_EQ(GetWindowWord(gauge, GAUGE_RANGE), 100);
  EXPECT_EQ(GetWindowWord(gauge, GAUGE_POS), 0);
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessage(gauge, WM_COMMAND, s.command, s.value), 1);
    EXPECT_EQ(GetWindowWord(gauge, GAUGE_RANGE), s.range) << "after " << s.command << " " << s.value;
    EXPECT_EQ(GetWindowWord(gauge, GAUGE_POS), s.pos) << "after " << s.command << " " << s.value;
  }
  EXPECT_EQ(SendMessage(gauge, WM_COMMAND, 999, 5), 1);  // an unknown command is ignored
  EXPECT_EQ(GetWindowWord(gauge, GAUGE_POS), 500);
  EXPECT_EQ(SendMessage(gauge, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(GasGaugeTest, BarColourChangesTheFillNotTheOutline) {
  HWND gauge = MakeGauge(200, 24);
  SendMessage(gauge, WM_COMMAND, GG_SETBARCOLOR, RGB(255, 0, 0));
  SendMessage(gauge, WM_COMMAND, GG_SETBKCOLOR, RGB(0, 0, 255));
  SendMessage(gauge, WM_COMMAND, GG_SETPOS, 50);
  ScreenUpdate();
  EXPECT_EQ(At(5, 0), kGreen);  // outline of the filled part
  EXPECT_EQ(At(5, 1), RGB(255, 0, 0));
  EXPECT_EQ(At(150, 0), kWhite);  // outline of the rest
  EXPECT_EQ(At(150, 1), RGB(0, 0, 255));
}

TEST_F(GasGaugeTest, PaintKeepsNoGdiObject) {
  HWND gauge = MakeGauge(150, 20);
  ScreenUpdate();
  int before = GdiObjectCount(task_);
  for (int pos = 0; pos <= 100; pos += 25) {
    PostMessage(gauge, WM_COMMAND, GG_SETPOS, pos);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    ScreenUpdate();
  }
  EXPECT_EQ(GdiObjectCount(task_), before);
}

TEST_F(GasGaugeTest, TextWiderThanTheGaugeIsNotDrawn) {
  ASSERT_NE(MakeGauge(6, 20), 0);  // "0%" is wider than six pixels
  ScreenUpdate();
  for (int x = 0; x < 6; x++)
    for (int y = 1; y < 19; y++) EXPECT_EQ(At(x, y), kWhite) << x << "," << y;
}

}  // namespace
