// Test fixture of the GDI tests: a fresh machine and desktop with one task
// current, and helpers to make memory DCs with known contents.
#ifndef WIN16_GDI_GDI_FIXTURE_H
#define WIN16_GDI_GDI_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "win16/desktop.h"
#include "win16/gditest.h"
#include "windows.h"

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gdi_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(MachineCreate(dir_.c_str()));
    ASSERT_TRUE(DesktopOpen(dir_.c_str()));
    task_ = TaskCreate("GDITEST", "C:\\GDITEST.EXE");
    ASSERT_NE(task_, 0);
    TaskSetCurrent(task_);
  }
  void TearDown() override {
    DesktopClose();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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

  std::string dir_;
  HINSTANCE task_ = 0;
};

#endif  // WIN16_GDI_GDI_FIXTURE_H
