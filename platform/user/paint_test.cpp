// Window painting and the screen: update regions, BeginPaint's erase,
// composition in z-order with clipping, frames and captions, PNG
// screenshots.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "gdi/gdi_fixture.h"
#include "host/png_writer.h"
#include "user/paint_internal.h"
#include "win16/screen.h"
#include "win16/transcript.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

int g_paints = 0;
COLORREF g_square = kRed;

// Paints a square (red unless a test says otherwise) at (5,5)-(15,15) of
// its client area.
LRESULT CALLBACK SquareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(g_square);
    RECT r = {5, 5, 15, 15};
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class PaintTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    g_paints = 0;
    g_square = kRed;
    WNDCLASS wc = {};
    wc.lpfnWndProc = SquareProc;
    wc.hInstance = task_;
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Square";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  HWND Popup(int x, int y, int w, int h, DWORD extra_style = 0) {
    return CreateWindow("Square", "Square", WS_POPUP | WS_VISIBLE | extra_style, x, y, w, h, 0, 0,
                        task_, nullptr);
  }
};

TEST_F(PaintTest, NewWindowIsPendingUntilItsPaintValidatesIt) {
  HWND w = Popup(10, 10, 100, 80);
  ASSERT_NE(w, 0);
  EXPECT_EQ(PaintNextPending(task_), w);
  const int objects = GdiObjectCount(task_);
  UpdateWindow(w);
  EXPECT_EQ(g_paints, 1);
  EXPECT_EQ(PaintNextPending(task_), 0);
  EXPECT_EQ(GdiObjectCount(task_), objects) << "the paint released its DC and brush";
  UpdateWindow(w);
  EXPECT_EQ(g_paints, 1) << "nothing pending, no WM_PAINT";

  RECT part = {20, 20, 30, 25};
  InvalidateRect(w, &part, FALSE);
  RECT got;
  ASSERT_TRUE(GetUpdateRect(w, &got, FALSE));
  EXPECT_EQ(got.left, 20);
  EXPECT_EQ(got.bottom, 25);
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, &got, FALSE));
  EXPECT_EQ(PaintNextPending(task_), 0);
  // Another task's windows are not this task's paints.
  EXPECT_EQ(PaintNextPending(static_cast<HINSTANCE>(task_ + 1)), 0);
  DestroyWindow(w);
}

TEST_F(PaintTest, ScreenShowsWindowsInZOrderWithTheirPaint) {
  HWND below = Popup(10, 10, 100, 80);
  HWND above = Popup(60, 40, 100, 80);
  ASSERT_NE(below, 0);
  ASSERT_NE(above, 0);
  BringWindowToTop(above);
  ScreenUpdate();
  EXPECT_EQ(g_paints, 2) << "the screen update delivers pending paints";
  struct Case {
    int x, y;
    COLORREF want;
    const char* what;
  } cases[] = {
      {16, 16, kRed, "lower window's square"},
      {40, 60, kWhite, "lower window's erased background"},
      {66, 46, kRed, "upper window's square"},
      {100, 80, kWhite, "overlap shows the upper window"},
      {5, 5, GetSysColor(COLOR_BACKGROUND), "desktop"},
      {200, 200, GetSysColor(COLOR_BACKGROUND), "desktop below and right"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenGetPixel(c.x, c.y), c.want) << c.what;
  EXPECT_EQ(ScreenGetPixel(-1, 0), CLR_INVALID);
  EXPECT_EQ(ScreenGetPixel(640, 0), CLR_INVALID);

  // Hidden windows leave the screen.
  ShowWindow(above, SW_HIDE);
  ScreenUpdate();
  EXPECT_EQ(ScreenGetPixel(66, 46), kWhite);
  DestroyWindow(below);
  DestroyWindow(above);
}

TEST_F(PaintTest, ChildrenAreClippedToTheirParentsClientArea) {
  HWND parent = Popup(100, 100, 50, 50);
  // The child hangs 20 pixels out of the parent's right edge.
  HWND child = CreateWindow("Square", "", WS_CHILD | WS_VISIBLE, 30, 0, 40, 20, parent,
                            static_cast<HMENU>(1), task_, nullptr);
  ASSERT_NE(child, 0);
  ScreenUpdate();
  EXPECT_EQ(ScreenGetPixel(100 + 30 + 6, 100 + 6), kRed) << "child's square, inside the parent";
  EXPECT_EQ(ScreenGetPixel(100 + 55, 100 + 5), GetSysColor(COLOR_BACKGROUND))
      << "the part outside the parent is cut off";
  DestroyWindow(parent);
}

TEST_F(PaintTest, ActiveCaptionedDialogFrameHasADarkBlueCaptionWithItsTitle) {
  HWND w = Popup(50, 50, 200, 120, WS_CAPTION | DS_MODALFRAME | WS_SYSMENU);
  ASSERT_NE(w, 0);
  SetActiveWindow(w);
  ScreenUpdate();
  POINT client = {0, 0};
  ClientToScreen(w, &client);
  const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
  // The caption bar lies just above the client area; its middle shows the
  // title in white, centred.
  // The title is centred between the system menu box (as wide as the
  // caption is high) and the right end.
  RECT cr;
  GetClientRect(w, &cr);
  const int cap = GetSystemMetrics(SM_CYCAPTION);
  const int title_left = client.x + cap, title_right = client.x + cr.right;
  int y = client.y - cap / 2;
  int blue = 0, white = 0, white_left = 640, white_right = 0;
  for (int x = title_left; x < title_right; ++x) {
    for (int dy = -5; dy <= 5; ++dy) {
      COLORREF p = ScreenGetPixel(x, y + dy);
      blue += p == caption;
      if (p == kWhite) {
        ++white;
        white_left = std::min(white_left, x);
        white_right = std::max(white_right, x);
      }
    }
  }
  EXPECT_GT(blue, 400);
  EXPECT_GT(white, 20) << "title text";
  EXPECT_NEAR((white_left + white_right) / 2, (title_left + title_right) / 2, 2) << "title centred";
  EXPECT_EQ(ScreenGetPixel(50, 100), RGB(0, 0, 0)) << "outer border";
  DestroyWindow(w);
}

TEST_F(PaintTest, ScreenshotsAreRealPngFilesAndAreRecorded) {
  HWND w = Popup(10, 20, 64, 32);
  ASSERT_NE(w, 0);
  std::string screen_png = dir_ + "/screen.png";
  std::string window_png = dir_ + "/window.png";
  const int before = TranscriptCount();
  ASSERT_TRUE(ScreenSavePng(screen_png.c_str()));
  ASSERT_TRUE(ScreenSaveWindowPng(w, window_png.c_str()));

  int width = 0, height = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(PngRead(screen_png.c_str(), &width, &height, &px));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(px[static_cast<size_t>(26) * 640 + 16], kRed);
  EXPECT_EQ(px[0], GetSysColor(COLOR_BACKGROUND));
  ASSERT_TRUE(PngRead(window_png.c_str(), &width, &height, &px));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(px[static_cast<size_t>(6) * 64 + 6], kRed);

  int i = TranscriptFind("screenshot", before);
  ASSERT_GE(i, 0);
  EXPECT_STREQ(TranscriptGet(i, "file"), screen_png.c_str());
  EXPECT_GE(TranscriptFind("screenshot", i + 1), 0);

  EXPECT_FALSE(ScreenSavePng((dir_ + "/no/such/dir/x.png").c_str()));
  EXPECT_FALSE(ScreenSaveWindowPng(0x7777, window_png.c_str()));
  DestroyWindow(w);
}

// The screen as it is now, composed.
std::vector<COLORREF> Screen() {
  ScreenUpdate();
  int w = 0, h = 0;
  const COLORREF* p = ScreenPixels(&w, &h);
  return std::vector<COLORREF>(p, p + static_cast<size_t>(w) * h);
}

// The screen composed afresh: a pixel drawn on the screen itself through a
// DC makes the next composition start from the desktop colour everywhere.
std::vector<COLORREF> ScreenComposedAfresh() {
  HDC dc = GetDC(0);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  ReleaseDC(0, dc);
  std::vector<COLORREF> all = Screen();
  EXPECT_NE(all[0], RGB(1, 2, 3)) << "the composition covers what was drawn on the screen";
  return all;
}

// The first pixel where two screens differ, as text ("" when none).
std::string FirstDifference(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "(" + std::to_string(i % 640) + "," + std::to_string(i / 640) + "): " + std::to_string(a[i]) +
             " against " + std::to_string(b[i]);
  return "";
}

// Each change to a screen of overlapping windows, a child and a dialog-like
// popup: the screen composed after it (only what changed is redrawn) and
// the screenshot taken then are pixel for pixel the screen composed afresh.
TEST_F(PaintTest, ScreenAfterEachChangeIsTheScreenComposedAfresh) {
  struct Scene {
    HWND below, above, child, dialog;
  };
  struct Case {
    const char* what;
    void (*change)(const Scene&);
  } cases[] = {
      {"a window moved", [](const Scene& s) { MoveWindow(s.above, 150, 120, 160, 100, TRUE); }},
      {"a window hidden", [](const Scene& s) { ShowWindow(s.above, SW_HIDE); }},
      {"a window repainted", [](const Scene& s) {
         g_square = RGB(0, 0, 255);
         InvalidateRect(s.below, nullptr, TRUE);
       }},
      {"drawn on through a window DC, outside a paint", [](const Scene& s) {
         HDC dc = GetDC(s.below);
         RECT r = {30, 30, 50, 40};
         HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
         FillRect(dc, &r, green);
         DeleteObject(green);
         ReleaseDC(s.below, dc);
       }},
      {"a dialog closed", [](const Scene& s) { DestroyWindow(s.dialog); }},
      {"the lower window brought to the top", [](const Scene& s) { BringWindowToTop(s.below); }},
      {"a child moved inside its parent", [](const Scene& s) { MoveWindow(s.child, 40, 30, 30, 20, TRUE); }},
      {"a window resized", [](const Scene& s) { MoveWindow(s.above, 60, 40, 90, 60, TRUE); }},
      {"a caption's text changed", [](const Scene& s) { SetWindowText(s.dialog, "Another title, longer"); }},
      {"another window made active", [](const Scene& s) { SetActiveWindow(s.above); }},
      {"the desktop colour changed", [](const Scene&) {
         int index = COLOR_BACKGROUND;
         COLORREF colour = RGB(0, 0, 128);
         SetSysColors(1, &index, &colour);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_square = kRed;
    int index = COLOR_BACKGROUND;
    COLORREF teal = RGB(0, 128, 128);
    SetSysColors(1, &index, &teal);
    Scene s;
    s.below = Popup(10, 10, 200, 150, WS_CAPTION);
    s.above = Popup(60, 40, 160, 100, WS_CAPTION);
    s.child = CreateWindow("Square", "", WS_CHILD | WS_VISIBLE, 20, 20, 30, 20, s.above, static_cast<HMENU>(1),
                           task_, nullptr);
    s.dialog = Popup(250, 200, 220, 120, WS_CAPTION | DS_MODALFRAME | WS_SYSMENU);
    ASSERT_TRUE(s.below && s.above && s.child && s.dialog);
    SetWindowText(s.dialog, "Setup");
    SetActiveWindow(s.dialog);
    const std::string before_png = dir_ + "/before.png", after_png = dir_ + "/after.png";
    ASSERT_TRUE(ScreenSavePng(before_png.c_str()));
    const std::vector<COLORREF> before = Screen();

    c.change(s);
    const std::vector<COLORREF> after = Screen();
    ASSERT_TRUE(ScreenSavePng(after_png.c_str()));
    const std::vector<COLORREF> afresh = ScreenComposedAfresh();
    EXPECT_FALSE(FirstDifference(before, afresh).empty()) << "the change shows on the screen";
    EXPECT_EQ(FirstDifference(after, afresh), "");
    int w = 0, h = 0;
    std::vector<uint32_t> png;
    ASSERT_TRUE(PngRead(after_png.c_str(), &w, &h, &png));
    EXPECT_EQ(FirstDifference(png, afresh), "") << "the screenshot";

    for (HWND hwnd : {s.below, s.above, s.dialog})
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
}

// A frame and caption are painted again only when something may have
// drawn over them: drawing through a DC on the client area cannot, however
// far past it the drawing goes; drawing through a window DC can, and the
// next composition paints the caption again over what it drew.
TEST_F(PaintTest, OnlyDrawingThatCanReachTheFramePaintsItAgain) {
  HWND w = Popup(40, 30, 220, 120, WS_CAPTION | WS_SYSMENU);
  ASSERT_NE(w, 0);
  SetWindowText(w, "Frame");
  const std::vector<COLORREF> first = Screen();
  POINT co;
  RECT cr;
  const gdi::Surface* s = user::PaintSurface(w, &co, &cr);
  ASSERT_NE(s, nullptr);
  ASSERT_GT(co.y, 0) << "a caption above the client area";
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT huge = {-500, -500, 1000, 1000};

  uint64_t version = s->version, outer = s->outer_version;
  HDC dc = GetDC(w);
  FillRect(dc, &huge, green);
  ReleaseDC(w, dc);
  EXPECT_NE(s->version, version) << "the client area may have changed";
  EXPECT_EQ(s->outer_version, outer) << "the frame cannot have";
  const std::vector<COLORREF> filled = Screen();
  // Green over the client area, and the caption (its middle, one row into
  // the window from the top of the client area) as it was.
  const size_t inside = static_cast<size_t>(30 + co.y + 5) * 640 + 40 + co.x + 5;
  const size_t caption = static_cast<size_t>(30 + co.y / 2) * 640 + 40 + 110;
  EXPECT_EQ(filled[inside], RGB(0, 255, 0));
  EXPECT_EQ(filled[caption], first[caption]);
  EXPECT_EQ(FirstDifference(filled, ScreenComposedAfresh()), "");

  outer = s->outer_version;
  dc = GetWindowDC(w);
  FillRect(dc, &huge, green);
  ReleaseDC(w, dc);
  EXPECT_NE(s->outer_version, outer) << "the frame may have changed";
  const std::vector<COLORREF> over = Screen();
  EXPECT_EQ(over[caption], first[caption]) << "the caption painted again";
  EXPECT_EQ(over[inside], RGB(0, 255, 0));
  DeleteObject(green);
  DestroyWindow(w);
}

// A window whose client area is all of it has no frame to paint. One that
// loses its frame, is drawn over whole through its client area, then gets
// its frame back shows its frame and caption painted again, as before.
TEST_F(PaintTest, AFrameTakenAwayAndGivenBackIsPaintedAgain) {
  const DWORD framed = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
  HWND w = Popup(40, 30, 220, 120, WS_CAPTION | WS_SYSMENU);
  ASSERT_NE(w, 0);
  SetWindowText(w, "Frame");
  const std::vector<COLORREF> first = Screen();
  const size_t caption = static_cast<size_t>(30 + 8) * 640 + 40 + 110;
  const size_t border = static_cast<size_t>(30 + 60) * 640 + 40;

  SetWindowLong(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  Screen();  // its paint delivered and composed without a frame
  POINT co;
  RECT cr;
  ASSERT_NE(user::PaintSurface(w, &co, &cr), nullptr);
  ASSERT_TRUE(co.x == 0 && co.y == 0 && cr.right == 220 && cr.bottom == 120) << "all of it client area";
  HDC dc = GetDC(w);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT whole = {0, 0, 220, 120};
  FillRect(dc, &whole, green);
  ReleaseDC(w, dc);
  DeleteObject(green);
  const std::vector<COLORREF> bare = Screen();
  EXPECT_EQ(bare[caption], RGB(0, 255, 0));
  EXPECT_EQ(bare[border], RGB(0, 255, 0));

  SetWindowLong(w, GWL_STYLE, static_cast<LONG>(framed));
  const std::vector<COLORREF> again = Screen();
  EXPECT_EQ(again[caption], first[caption]) << "the caption painted again";
  EXPECT_EQ(again[border], first[border]) << "the border painted again";
  DestroyWindow(w);
}

// The ring around a window's caption and client area: everything outside
// the inner block (the caption and client area with a pixel around them)
// in the frame's colour, the window's outermost pixels black when it has a
// border, and the inner block's outline black; for frames of each kind and
// for windows too small for the frame, whose inner block is cut (without a
// caption, which would be painted over the frame there).
TEST_F(PaintTest, AFramesRingIsItsBandWithTheBorderAndTheInnerBlocksOutline) {
  struct Case {
    const char* what;
    DWORD style;
    int w, h;
    int band;  // system colour of the band when active; -1: black
  } cases[] = {
      {"a dialog frame with a caption", WS_CAPTION | DS_MODALFRAME | WS_SYSMENU, 200, 120, COLOR_ACTIVECAPTION},
      {"a thick frame", WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MAXIMIZEBOX, 220, 140, COLOR_ACTIVEBORDER},
      {"a border alone", WS_BORDER, 90, 40, -1},
      {"a caption and a border", WS_CAPTION, 120, 60, -1},
      {"a dialog frame too small for a client area", WS_DLGFRAME, 7, 5, COLOR_ACTIVECAPTION},
      {"a thick frame two pixels wide", WS_THICKFRAME, 2, 30, COLOR_ACTIVEBORDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = Popup(30, 30, c.w, c.h, c.style);
    ASSERT_NE(w, 0);
    SetActiveWindow(w);
    Screen();
    POINT co;
    RECT cr;
    const gdi::Surface* s = user::PaintSurface(w, &co, &cr);
    ASSERT_NE(s, nullptr);
    const bool caption = (c.style & WS_CAPTION) == WS_CAPTION;
    const int cap = caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
    RECT inner = {co.x - 1, caption ? co.y - cap : co.y - 1, co.x + cr.right + 1, co.y + cr.bottom + 1};
    inner = RECT{std::max(0, static_cast<int>(inner.left)), std::max(0, static_cast<int>(inner.top)),
                 std::min(s->width, static_cast<int>(inner.right)), std::min(s->height, static_cast<int>(inner.bottom))};
    inner.right = std::max(inner.right, inner.left);
    inner.bottom = std::max(inner.bottom, inner.top);
    const bool outline = inner.right > inner.left && inner.bottom > inner.top;
    const COLORREF band = c.band < 0 ? RGB(0, 0, 0) : GetSysColor(c.band);
    int checked = 0;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) {
        const bool in_inner = x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom;
        const bool on_border = x == 0 || y == 0 || x == s->width - 1 || y == s->height - 1;
        const bool on_outline = in_inner && outline &&
                                (x == inner.left || x == inner.right - 1 || y == inner.top || y == inner.bottom - 1);
        COLORREF want;
        if (on_border || on_outline) want = RGB(0, 0, 0);
        else if (!in_inner) want = band;
        else continue;  // caption and client area
        ++checked;
        ASSERT_EQ(s->Row(y)[x], want) << "(" << x << "," << y << ")";
      }
    EXPECT_GT(checked, 0);
    DestroyWindow(w);
  }
}

// Nothing changed: the screen composes to the same pixels, and a window
// painted again with the same pixels, or whose frame is asked for again,
// leaves it as it was.
TEST_F(PaintTest, ScreenWithNothingChangedStaysTheSame) {
  HWND w = Popup(30, 30, 200, 100, WS_CAPTION | WS_SYSMENU);
  ASSERT_NE(w, 0);
  SetWindowText(w, "Still");
  const std::vector<COLORREF> first = Screen();
  EXPECT_EQ(FirstDifference(Screen(), first), "");
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_EQ(FirstDifference(Screen(), first), "");
  EXPECT_EQ(FirstDifference(ScreenComposedAfresh(), first), "");
  DestroyWindow(w);
}

// A window wholly painted stays so whatever is drawn on it: colours with
// their top byte set, inversions, and blits from a window that was never
// painted all land as 24-bit colours, and the screen shows them (it never
// looks through the window to what is below).
TEST_F(PaintTest, DrawingNeverLeavesAPaintedWindowUnpainted) {
  constexpr COLORREF kTopByte = 0xFF000000u;  // the top byte alone: no colour of the era
  struct Case {
    const char* what;
    void (*draw)(HDC dc, HDC unpainted);
  } cases[] = {
      {"SetPixel", [](HDC dc, HDC) { SetPixel(dc, 40, 30, kTopByte); }},
      {"FillRect", [](HDC dc, HDC) {
         HBRUSH b = CreateSolidBrush(kTopByte);
         RECT r = {40, 30, 60, 40};
         FillRect(dc, &r, b);
         DeleteObject(b);
       }},
      {"a line", [](HDC dc, HDC) {
         HPEN pen = CreatePen(PS_SOLID, 3, kTopByte);
         HGDIOBJ old = SelectObject(dc, pen);
         MoveTo(dc, 30, 30);
         LineTo(dc, 80, 30);
         SelectObject(dc, old);
         DeleteObject(pen);
       }},
      {"text", [](HDC dc, HDC) {
         SetTextColor(dc, kTopByte);
         SetBkColor(dc, kTopByte | RGB(1, 2, 3));
         TextOut(dc, 30, 24, "Wm", 2);
       }},
      {"an inversion of white", [](HDC dc, HDC) {
         HBRUSH b = CreateSolidBrush(kWhite);
         RECT r = {40, 30, 60, 40};
         FillRect(dc, &r, b);
         DeleteObject(b);
         PatBlt(dc, 40, 30, 20, 10, DSTINVERT);
       }},
      {"a blit from a window never painted", [](HDC dc, HDC unpainted) {
         BitBlt(dc, 30, 25, 40, 20, unpainted, 0, 0, SRCCOPY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = Popup(20, 20, 200, 120, WS_CAPTION);
    ASSERT_NE(w, 0);
    Screen();  // composed: the window is found wholly painted
    HWND other = CreateWindow("Square", "", WS_POPUP, 300, 300, 60, 40, 0, 0, task_, nullptr);
    ASSERT_NE(other, 0);
    HDC dc = GetDC(w);
    HDC unpainted = GetDC(other);
    c.draw(dc, unpainted);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    const std::vector<COLORREF> screen = Screen();
    for (int y = 20; y < 50; ++y)
      for (int x = 25; x < 85; ++x) {
        const COLORREF shown = screen[static_cast<size_t>(origin.y + y) * 640 + origin.x + x];
        ASSERT_EQ(shown, GetPixel(dc, x, y)) << "at " << x << "," << y;
      }
    ReleaseDC(other, unpainted);
    ReleaseDC(w, dc);
    DestroyWindow(other);
    DestroyWindow(w);
  }
}

// A program the machine starts as a host process after screenshots (so
// after the screen was made and composed) runs, and the screen composed and
// saved after it is still exactly what is shown.
TEST_F(PaintTest, AProgramStartedAfterScreenshotsRunsAndTheScreenStaysWhole) {
  HWND w = Popup(30, 30, 200, 100, WS_CAPTION);
  ASSERT_NE(w, 0);
  const std::string before_png = dir_ + "/before.png", after_png = dir_ + "/after.png";
  ASSERT_TRUE(ScreenSavePng(before_png.c_str()));
  std::filesystem::create_directories(C("APP"));
  const std::string out = dir_ + "/ran.txt";
  {
    std::ofstream script(C("APP/RUN.BAT"));
    script << "#!/bin/sh\necho \"ran $1\" > \"$2\"\n";
  }
  const std::string cmd = "C:\\APP\\RUN.BAT after-screenshots " + out;
  ASSERT_GE(WinExec(cmd.c_str(), SW_SHOWNORMAL), 32u);
  std::string content;
  for (int i = 0; i < 500 && content.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(content, "ran after-screenshots\n");
  MoveWindow(w, 120, 90, 200, 100, TRUE);
  ASSERT_TRUE(ScreenSavePng(after_png.c_str()));
  int width = 0, height = 0;
  std::vector<uint32_t> png;
  ASSERT_TRUE(PngRead(after_png.c_str(), &width, &height, &png));
  EXPECT_EQ(FirstDifference(png, ScreenComposedAfresh()), "");
  DestroyWindow(w);
}

}  // namespace
