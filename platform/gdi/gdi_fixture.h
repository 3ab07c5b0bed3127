// Test fixture of the GDI tests: testsupport's fresh machine and desktop
// with one task current, and helpers to make memory DCs with known contents.
#ifndef WIN16_GDI_GDI_FIXTURE_H
#define WIN16_GDI_GDI_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "win16/desktop.h"
#include "win16/gditest.h"
#include "testsupport/desktop.h"
#include "windows.h"

class GdiTest : public testsupport::DesktopTest {
 protected:
  GdiTest() {
    options_.folder_prefix = "gdi_test";
    options_.module = "GDITEST";
    options_.module_path = "C:\\GDITEST.EXE";
  }

  // A memory DC holding a colour bitmap of w x h filled with `fill`.
  struct Canvas {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old_bitmap = 0;
  };
  static Canvas MakeCanvas(int w, int h, COLORREF fill) {
    Canvas c;
    HDC screen = GetDC(0);
    c.dc = CreateCompatibleDC(screen);
    c.bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(0, screen);
    c.old_bitmap = SelectObject(c.dc, c.bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r = {0, 0, w, h};
    FillRect(c.dc, &r, b);
    DeleteObject(b);
    return c;
  }
  static void FreeCanvas(const Canvas& c) {
    SelectObject(c.dc, c.old_bitmap);
    DeleteObject(c.bitmap);
    DeleteDC(c.dc);
  }
};

#endif  // WIN16_GDI_GDI_FIXTURE_H
