// The screen's composition: what lies under a window with no unpainted
// pixel is not drawn, yet every pixel is the one a plain bottom-up
// composition gives; and the changes handed to screenshots cover every
// pixel that changed.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi_fixture.h"
#include "gdi/gdi_internal.h"

namespace {

using gdi::kUnpainted;
using gdi::ScreenLayer;
using gdi::Surface;

// A surface of w x h: every pixel `colour`, with unpainted holes every
// `hole` pixels (none when 0) and a few distinct pixels, so that a copy
// from the wrong place shows.
std::unique_ptr<Surface> Made(int w, int h, uint32_t colour, int hole) {
  auto s = std::make_unique<Surface>(w, h, false, colour);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = s->Row(y)[x];
      if (hole > 0 && (x + 3 * y) % hole == 0) p = kUnpainted;
      else if ((x * 7 + y) % 23 == 0) p = (colour + static_cast<uint32_t>(x + y)) & 0xFFFFFF;
    }
  return s;
}

// Desktop colour, then each layer's painted pixels in order, pixel by pixel.
std::vector<uint32_t> PlainComposition(int w, int h, const std::vector<ScreenLayer>& layers) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, gdi::SysColour(COLOR_BACKGROUND) & 0xFFFFFF);
  for (const ScreenLayer& l : layers)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (x < l.clip.left || x >= l.clip.right || y < l.clip.top || y >= l.clip.bottom) continue;
        const int sx = x - l.x, sy = y - l.y;
        if (sx < 0 || sy < 0 || sx >= l.surface->width || sy >= l.surface->height) continue;
        const uint32_t p = l.surface->Row(sy)[sx];
        if (p != kUnpainted) out[static_cast<size_t>(y) * w + x] = p;
      }
  return out;
}

std::string FirstDifference(const uint32_t* a, const std::vector<uint32_t>& b, int w) {
  for (size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i])
      return "(" + std::to_string(i % w) + "," + std::to_string(i / w) + "): " + std::to_string(a[i]) +
             " against " + std::to_string(b[i]);
  return "";
}

using ScreenTest = GdiTest;

TEST_F(ScreenTest, CompositionIsThePlainBottomUpOneWhateverHidesWhat) {
  auto below = Made(300, 200, 0x00C0C0C0, 0);  // no unpainted pixel
  auto holes = Made(120, 90, 0x00800000, 5);   // unpainted every fifth pixel
  auto above = Made(80, 60, 0x000000FF, 0);
  auto framed = Made(100, 100, 0x00008000, 0);  // unpainted only outside its clip
  for (int y = 0; y < 100; ++y) framed->Row(y)[0] = kUnpainted;
  const RECT all = {0, 0, 640, 480};
  struct Case {
    const char* what;
    std::vector<ScreenLayer> layers;
  } cases[] = {
      {"an opaque window on another", {{below.get(), 10, 10, all}, {above.get(), 50, 40, all}}},
      {"a window with holes on an opaque one", {{below.get(), 10, 10, all}, {holes.get(), 100, 50, all}}},
      {"an opaque window on one with holes, and one over both",
       {{holes.get(), 20, 20, all}, {above.get(), 60, 40, all}, {below.get(), 100, 90, all}}},
      {"unpainted pixels cut away by the clip",
       {{below.get(), 0, 0, all}, {framed.get(), 200, 100, RECT{201, 0, 640, 480}}}},
      {"the same window twice, one partly off the screen",
       {{above.get(), 600, 450, all}, {holes.get(), -30, -20, all}, {holes.get(), 590, 400, all}}},
      {"a clip that leaves nothing", {{below.get(), 10, 10, RECT{0, 0, 5, 5}}, {above.get(), 0, 0, all}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface out(640, 480, false, 0);
    gdi::Compose(&out, c.layers);
    EXPECT_EQ(FirstDifference(out.pixels.data(), PlainComposition(640, 480, c.layers), 640), "");
    // The screen composed from nothing, then again after a layer moved.
    gdi::ScreenReset();
    gdi::ComposeScreenLayers(c.layers);
    std::vector<ScreenLayer> moved = c.layers;
    moved.back().x += 7;
    moved.back().y += 3;
    gdi::ComposeScreenLayers(moved);
    Surface* screen = gdi::ScreenSurface();
    ASSERT_EQ(screen->width, 640);
    EXPECT_EQ(FirstDifference(screen->pixels.data(), PlainComposition(640, 480, moved), 640), "");
  }
}

// A window painted bit by bit between compositions (never unpainted again,
// as drawing goes): its last unpainted pixels far apart, then only its
// very last; or an early pixel left while the rows below it are painted.
// Each composition shows what lies below exactly where the window is still
// unpainted.
TEST_F(ScreenTest, AWindowPaintedBitByBitShowsWhatIsBelowUntilItIsPainted) {
  const RECT all = {0, 0, 640, 480};
  const int w = 130;  // 130 pixels a row: blocks of 64 end mid-row
  // Unpainted in the window as made: (x + 3y) a multiple of 7.
  const int early = 7, hole_row30 = 30 * w + 1, hole_row50 = 50 * w + 4, last = 69 * w + 129;
  struct Step {
    int rows;                         // rows painted over from the top
    std::vector<int> left_unpainted;  // except these
  };
  struct Sequence {
    const char* what;
    std::vector<Step> steps;
  } sequences[] = {
      {"the last unpainted pixels far apart, then only the very last",
       {{20, {}}, {70, {hole_row30, hole_row50, last}}, {70, {last}}, {70, {}}}},
      {"an early pixel left unpainted while the rows below are painted",
       {{20, {early}}, {70, {early}}, {70, {}}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    auto below = Made(300, 200, 0x00C0C0C0, 0);
    auto window = Made(w, 70, 0x00800000, 7);
    const std::vector<ScreenLayer> layers = {{below.get(), 10, 10, all}, {window.get(), 60, 40, all}};
    gdi::ScreenReset();
    gdi::ComposeScreenLayers(layers);
    ASSERT_EQ(FirstDifference(gdi::ScreenSurface()->pixels.data(), PlainComposition(640, 480, layers), 640), "");
    for (size_t n = 0; n < sequence.steps.size(); ++n) {
      SCOPED_TRACE("step " + std::to_string(n + 1));
      const Step& step = sequence.steps[n];
      for (int i : step.left_unpainted) ASSERT_EQ(window->pixels[static_cast<size_t>(i)], kUnpainted);
      window->Touch();
      for (int i = 0; i < step.rows * w; ++i)
        if (std::find(step.left_unpainted.begin(), step.left_unpainted.end(), i) == step.left_unpainted.end())
          window->pixels[static_cast<size_t>(i)] = static_cast<uint32_t>(0x00102030 + i % 251);
      gdi::ComposeScreenLayers(layers);
      EXPECT_EQ(FirstDifference(gdi::ScreenSurface()->pixels.data(), PlainComposition(640, 480, layers), 640), "");
    }
  }
}

// Between two takes of the changes, every pixel that changed on the screen
// lies in its row's span; drawing on the screen itself, or a reset, gives
// every row whole.
TEST_F(ScreenTest, ChangesTakenCoverEveryPixelThatChanged) {
  auto below = Made(300, 200, 0x00C0C0C0, 0);
  auto dialog = Made(120, 90, 0x00800000, 5);
  auto other = Made(140, 60, 0x000000FF, 0);
  const RECT all = {0, 0, 640, 480};
  std::vector<gdi::ScreenRowChange> rows;
  uint64_t since = 0;
  gdi::ScreenReset();
  gdi::ComposeScreenLayers({{below.get(), 10, 10, all}, {dialog.get(), 100, 50, all}});
  uint64_t name = gdi::ScreenTakeChanges(&rows, &since);
  ASSERT_EQ(rows.size(), 480u);
  for (const auto& r : rows) EXPECT_TRUE(r.left == 0 && r.right == 640) << "the first take is whole";

  struct Step {
    const char* what;
    std::vector<ScreenLayer> layers;
    void (*before)(Surface*);
  } steps[] = {
      {"nothing changed", {{below.get(), 10, 10, all}, {dialog.get(), 100, 50, all}}, nullptr},
      {"the dialog moved", {{below.get(), 10, 10, all}, {dialog.get(), 300, 200, all}}, nullptr},
      {"another dialog in its place", {{below.get(), 10, 10, all}, {other.get(), 320, 210, all}}, nullptr},
      {"the window below drawn on",
       {{below.get(), 10, 10, all}, {other.get(), 320, 210, all}},
       [](Surface* s) {
         s->Row(5)[5] = 0x00123456;
         s->Touch();
       }},
      {"everything gone", {}, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::vector<uint32_t> shown = gdi::ScreenSurface()->pixels;
    if (step.before) step.before(below.get());
    gdi::ComposeScreenLayers(step.layers);
    uint64_t then = 0;
    const uint64_t now = gdi::ScreenTakeChanges(&rows, &then);
    EXPECT_EQ(then, name) << "named after the last take";
    EXPECT_NE(now, name);
    name = now;
    const Surface* screen = gdi::ScreenSurface();
    int changed = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const size_t i = static_cast<size_t>(y) * 640 + x;
        if (screen->pixels[i] == shown[i]) continue;
        ++changed;
        ASSERT_TRUE(x >= rows[y].left && x < rows[y].right) << "(" << x << "," << y << ") changed outside its span";
      }
    if (std::string(step.what) == "nothing changed") {
      EXPECT_EQ(changed, 0);
      for (const auto& r : rows) EXPECT_GE(r.left, r.right) << "no span";
    } else {
      EXPECT_GT(changed, 0);
    }
  }

  // Drawn on the screen itself: the next composition, and so the changes, are whole.
  HDC dc = GetDC(0);
  SetPixel(dc, 600, 470, RGB(1, 2, 3));
  ReleaseDC(0, dc);
  gdi::ComposeScreenLayers({});
  gdi::ScreenTakeChanges(&rows, &since);
  for (const auto& r : rows) EXPECT_TRUE(r.left == 0 && r.right == 640) << "whole after drawing on the screen";
  // Drawn on with no composition since: whole as well.
  dc = GetDC(0);
  SetPixel(dc, 1, 1, RGB(4, 5, 6));
  ReleaseDC(0, dc);
  gdi::ScreenTakeChanges(&rows, &since);
  for (const auto& r : rows) EXPECT_TRUE(r.left == 0 && r.right == 640) << "whole when drawn on since composed";
  gdi::ScreenReset();
  gdi::ScreenTakeChanges(&rows, &since);
  for (const auto& r : rows) EXPECT_TRUE(r.left == 0 && r.right == 640) << "whole after a reset";
}

// What fills are known to have covered is not looked at again, yet every
// pixel they left unpainted still shows what lies below: a surface painted
// in bands (a frame's sides, a client area, then whole rows), with gaps of
// one column between them and the last column left to pixels alone, is
// composed after each step against the plain composition. Its last two
// unpainted pixels are one in the row where the scan stopped and one in
// the last column, painted in either order.
TEST_F(ScreenTest, FilledRectanglesAreNotLookedAtAndTheirGapsStillShowWhatIsBelow) {
  const RECT all = {0, 0, 640, 480};
  const int w = 130, h = 70;
  const size_t total = static_cast<size_t>(w) * h;
  auto below = Made(300, 200, 0x00C0C0C0, 0);
  const POINT in_row_of_mark = {125, 10}, in_last_column = {129, 33};
  for (const bool last_column_first : {true, false}) {
    SCOPED_TRACE(last_column_first ? "the last column's pixel painted first" : "the mark's row's pixel painted first");
    Surface window(w, h, false, kUnpainted);
    const gdi::Target t{&window, 0, 0, RECT{0, 0, w, h}};
    const std::vector<ScreenLayer> layers = {{below.get(), 10, 10, all}, {&window, 60, 40, all}};
    auto put = [&](int x, int y) { window.Row(y)[x] = 0x00204060; };
    auto put_but = [&](int x, int y, POINT left) {
      if (x != left.x || y != left.y) put(x, y);
    };
    const POINT first = last_column_first ? in_last_column : in_row_of_mark;
    const POINT second = last_column_first ? in_row_of_mark : in_last_column;
    struct Step {
      const char* what;
      std::function<void()> draw;
      size_t painted_before;  // the mark right after drawing (SIZE_MAX: not looked at)
    } steps[] = {
        {"the sides and the middle, out of order, a column between each",
         [&] {
           gdi::FillSurface(t, RECT{126, 0, 129, 70}, 0x00800000);
           gdi::FillSurface(t, RECT{5, 10, 125, 60}, 0x00808080);
           gdi::FillSurface(t, RECT{0, 0, 4, 70}, 0x00800000);
         },
         0},
        {"whole rows from the first unpainted pixel on: the mark moves at once",
         [&] { gdi::FillSurface(t, RECT{0, 0, 130, 10}, 0x00000080); }, 10 * w},
        {"whole rows below the mark (at the column left out): kept as a rectangle",
         [&] { gdi::FillSurface(t, RECT{0, 60, 130, 70}, 0x000000FF); }, 10 * w + 4},
        {"the columns between and the last painted but for two pixels",
         [&] {
           for (int y = 10; y < 60; ++y) {
             put(4, y);
             put_but(125, y, in_row_of_mark);
           }
           for (int y = 0; y < 70; ++y) put_but(129, y, in_last_column);
         },
         SIZE_MAX},
        {"one of the two", [&] { put(first.x, first.y); }, SIZE_MAX},
        {"the other", [&] { put(second.x, second.y); }, SIZE_MAX},
    };
    gdi::ScreenReset();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.draw();
      window.Touch();  // as a DC does for each drawing call
      if (step.painted_before != SIZE_MAX) {
        EXPECT_EQ(window.painted_before, step.painted_before);
      }
      gdi::ComposeScreenLayers(layers);
      EXPECT_EQ(FirstDifference(gdi::ScreenSurface()->pixels.data(), PlainComposition(640, 480, layers), 640), "");
    }
    EXPECT_EQ(window.painted_before, total) << "known painted through once its last pixel is";
  }

  // A fill over all of a new surface: known painted through at once, and
  // the composition takes it as hiding what is below without looking.
  Surface erased(w, h, false, kUnpainted);
  gdi::FillSurface(gdi::Target{&erased, 0, 0, RECT{0, 0, w, h}}, RECT{-5, -5, 500, 500}, 0x00C0C0C0);
  EXPECT_EQ(erased.painted_before, total);
  erased.pixels[total - 1] = kUnpainted;  // never done by drawing: shows that nothing looked
  gdi::ScreenReset();
  gdi::ComposeScreenLayers({{below.get(), 10, 10, all}, {&erased, 60, 40, all}});
  EXPECT_EQ(gdi::ScreenSurface()->Row(40 + h - 1)[60 + w - 1], kUnpainted);
}

// A window replaced by another that overlaps it: the rows between are
// redrawn over the two places only, not over the rectangle around both.
TEST_F(ScreenTest, AWindowReplacedByAnOverlappingOneRedrawsTheUnionOfTheirPlaces) {
  auto below = Made(640, 480, 0x00C0C0C0, 0);
  auto one = Made(100, 100, 0x00800000, 0);
  auto other = Made(100, 100, 0x000000FF, 0);
  const RECT all = {0, 0, 640, 480};
  std::vector<gdi::ScreenRowChange> rows;
  uint64_t since = 0;
  gdi::ScreenReset();
  gdi::ComposeScreenLayers({{below.get(), 0, 0, all}, {one.get(), 100, 100, all}});
  gdi::ScreenTakeChanges(&rows, &since);
  gdi::ComposeScreenLayers({{below.get(), 0, 0, all}, {other.get(), 150, 150, all}});
  gdi::ScreenTakeChanges(&rows, &since);
  struct Band {
    int top, bottom, left, right;
  } bands[] = {{0, 100, 640, 0}, {100, 150, 100, 200}, {150, 200, 100, 250}, {200, 250, 150, 250}, {250, 480, 640, 0}};
  for (const Band& b : bands)
    for (int y = b.top; y < b.bottom; ++y) {
      const bool none = b.left >= b.right;
      if (none) {
        EXPECT_GE(rows[y].left, rows[y].right) << "row " << y << " untouched";
      } else {
        EXPECT_EQ(rows[y].left, b.left) << "row " << y;
        EXPECT_EQ(rows[y].right, b.right) << "row " << y;
      }
    }
  std::vector<ScreenLayer> now = {{below.get(), 0, 0, all}, {other.get(), 150, 150, all}};
  EXPECT_EQ(FirstDifference(gdi::ScreenSurface()->pixels.data(), PlainComposition(640, 480, now), 640), "");
}

}  // namespace

// A screen made anew shows the desktop colour alone, so its first
// composition draws only the windows; once anything drew on it, or the
// desktop colour changed, the first composition fills the desktop again.
TEST_F(ScreenTest, ANewScreensFirstCompositionShowsTheDesktopColourAroundTheWindows) {
  auto window = Made(200, 150, 0x00C0C0C0, 0);
  auto holes = Made(120, 90, 0x00800000, 5);
  const RECT all = {0, 0, 640, 480};
  const std::vector<ScreenLayer> layers = {{window.get(), 100, 80, all}, {holes.get(), 250, 200, all}};
  const COLORREF teal = gdi::SysColour(COLOR_BACKGROUND);
  struct Case {
    const char* what;
    void (*before)();  // after the screen is made, before it is composed
  } cases[] = {
      {"nothing in between", [] {}},
      {"drawn on through a DC on the screen", [] {
         HDC dc = GetDC(0);
         RECT r = {0, 0, 640, 480};
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         FillRect(dc, &r, red);
         DeleteObject(red);
         ReleaseDC(0, dc);
       }},
      {"another desktop colour", [] {
         const int index = COLOR_BACKGROUND;
         const COLORREF olive = RGB(128, 128, 0);
         SetSysColors(1, &index, &olive);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gdi::ScreenReset();
    ASSERT_NE(gdi::ScreenSurface(), nullptr);
    c.before();
    gdi::ComposeScreenLayers(layers);
    const Surface* screen = gdi::ScreenSurface();
    EXPECT_EQ(FirstDifference(screen->pixels.data(), PlainComposition(640, 480, layers), 640), "");
    const int index = COLOR_BACKGROUND;
    SetSysColors(1, &index, &teal);
  }
}
