// GDI objects: selection, deletion rules, the per-task object count, DC
// state saving, device capabilities.

#include "gdi/gdi_fixture.h"

namespace {

using ObjectsTest = GdiTest;

// GetDC's screen DC counts as one of the task's objects, so screen, mem, bmp, brush and pen make
// five.
TEST_F(ObjectsTest, CompatibleDcAndItsObjectsAreFreedBackToTheCount) {
  const int before = GdiObjectCount(task_);
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 30, 16);
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  EXPECT_EQ(GdiObjectCount(task_), before + 5);

  // The first old bitmap is the memory DC's shared default bitmap, so it is nonzero.
  HGDIOBJ old_bmp = SelectObject(mem, bmp);
  HGDIOBJ old_brush = SelectObject(mem, brush);
  HGDIOBJ old_pen = SelectObject(mem, pen);
  EXPECT_NE(old_bmp, 0);
  EXPECT_EQ(old_brush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(old_pen, GetStockObject(BLACK_PEN));
  Rectangle(mem, 0, 0, 30, 16);

  // Objects still selected cannot be deleted; they stay counted.
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GdiObjectCount(task_), before + 5);

  // Putting each original back returns the object it replaces and leaves that object unselected.
  EXPECT_EQ(SelectObject(mem, old_pen), pen);
  EXPECT_EQ(SelectObject(mem, old_brush), brush);
  EXPECT_EQ(SelectObject(mem, old_bmp), bmp);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_EQ(ReleaseDC(0, screen), 1);
  EXPECT_EQ(GdiObjectCount(task_), before);

  // The handles are dead now.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteDC(mem));
  // The brush's handle no longer resolves, so the selection fails.
  EXPECT_EQ(SelectObject(screen, brush), 0);
}

TEST_F(ObjectsTest, StockObjectsAreSharedAndNeverDeleted) {
  const int before = GdiObjectCountAll();
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  EXPECT_NE(white, 0);
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  // Deleting a stock object succeeds in name only; the same handle stays valid and the count is
  // unchanged.
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  EXPECT_EQ(GdiObjectCountAll(), before);
  for (int i : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
                BLACK_PEN, NULL_PEN, SYSTEM_FONT, ANSI_VAR_FONT})
    EXPECT_NE(GetStockObject(i), 0) << "stock object " << i;
  // Index 9 falls to StockObject's default case; 99 is past the 17 stock slots.
  EXPECT_EQ(GetStockObject(9), 0);
  EXPECT_EQ(GetStockObject(99), 0);
}

TEST_F(ObjectsTest, InvalidHandlesAndArgumentsFail) {
  // 42 lies outside PS_SOLID..PS_INSIDEFRAME.
  EXPECT_EQ(CreatePen(42, 1, 0), 0);
  EXPECT_EQ(CreateCompatibleBitmap(0, -1, 5), 0);
  EXPECT_EQ(CreateCompatibleBitmap(0x7777, 5, 5), 0);
  EXPECT_EQ(SelectObject(0x7777, GetStockObject(BLACK_PEN)), 0);
  // A bitmap goes only into memory DCs, and into one at a time.
  HDC screen = GetDC(0);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
  EXPECT_EQ(SelectObject(screen, bmp), 0);
  HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(a, bmp);
  EXPECT_NE(old, 0);
  // bmp already sits in DC a, and a non-stock bitmap goes into one DC at a time.
  EXPECT_EQ(SelectObject(b, bmp), 0);
  // DeleteDC is for memory DCs; ReleaseDC for the others.
  EXPECT_FALSE(DeleteDC(screen));
  // a is a memory DC, so ReleaseDC refuses it.
  EXPECT_EQ(ReleaseDC(0, a), 0);
  SelectObject(a, old);
  DeleteObject(bmp);
  DeleteDC(a);
  DeleteDC(b);
  ReleaseDC(0, screen);
}

TEST_F(ObjectsTest, TaskEndFreesWhatTheTaskLeft) {
  HINSTANCE other = TaskCreate("LEAKY", "C:\\LEAKY.EXE");
  ASSERT_NE(other, 0);
  TaskSetCurrent(other);
  // The DC, brush and pen all belong to `other`, because it is current when they are made.
  HDC mem = CreateCompatibleDC(0);
  SelectObject(mem, CreateSolidBrush(RGB(1, 2, 3)));
  CreatePen(PS_SOLID, 2, 0);
  TaskSetCurrent(task_);
  EXPECT_EQ(GdiObjectCount(other), 3);
  const int all = GdiObjectCountAll();
  // The destroy hook frees other's objects. The DC is deselected before anything is erased, so the
  // selected brush goes as well.
  TaskDestroy(other);
  EXPECT_EQ(GdiObjectCount(other), 0);
  EXPECT_EQ(GdiObjectCountAll(), all - 3);
}

TEST_F(ObjectsTest, RestoreDcBringsBackColoursModesAndObjects) {
  HDC mem = CreateCompatibleDC(0);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
  SetTextColor(mem, RGB(1, 1, 1));
  SetBkMode(mem, OPAQUE);
  int level = SaveDC(mem);
  EXPECT_EQ(level, 1);
  HGDIOBJ old_pen = SelectObject(mem, pen);
  SetTextColor(mem, RGB(2, 2, 2));
  SetBkMode(mem, TRANSPARENT);
  EXPECT_EQ(SaveDC(mem), 2);
  // -1 means the latest save, level 2, which holds the pen and text colour RGB(2,2,2).
  EXPECT_TRUE(RestoreDC(mem, -1));
  EXPECT_EQ(GetTextColor(mem), RGB(2, 2, 2));
  // Back to level 1, which holds the original pen.
  EXPECT_TRUE(RestoreDC(mem, level));
  EXPECT_EQ(GetTextColor(mem), RGB(1, 1, 1));
  EXPECT_EQ(GetBkMode(mem), OPAQUE);
  // The pen slot already holds old_pen, so selecting it returns old_pen.
  EXPECT_EQ(SelectObject(mem, old_pen), old_pen) << "the saved pen is selected again";
  EXPECT_FALSE(RestoreDC(mem, 1)) << "nothing left to restore";
  // The pen is free again once the DC no longer holds it.
  EXPECT_TRUE(DeleteObject(pen));
  DeleteDC(mem);
}

TEST_F(ObjectsTest, DeviceCapsDescribeTheMachineScreen) {
  HDC screen = GetDC(0);
  struct Case {
    int index;
    int want;
  } cases[] = {{HORZRES, 640}, {VERTRES, 480}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96},
               {PLANES, 1},    {BITSPIXEL, 24}, {TECHNOLOGY, DT_RASDISPLAY}};
  for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(screen, c.index), c.want) << "index " << c.index;
  EXPECT_EQ(GetDeviceCaps(0x7777, HORZRES), 0);
  ReleaseDC(0, screen);
}

TEST_F(ObjectsTest, SystemColourBrushesStandForTheirColours) {
  // A class background of COLOR_WINDOW + 1 paints in the window colour.
  Canvas c = MakeCanvas(2, 2, RGB(1, 2, 3));
  RECT r = {0, 0, 2, 2};
  // COLOR_BTNFACE+1 is read as a system colour brush, not a table handle.
  FillRect(c.dc, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
  FreeCanvas(c);
}

}  // namespace
