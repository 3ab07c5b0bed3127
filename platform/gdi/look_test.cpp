// The look of a dialog with each control kind, checked on the composed
// screen and saved as a PNG (shots/controls_dialog.png beside the build's
// platform folder) for a person to look at.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gdi/gdi_fixture.h"
#include "gdi/look.h"
#include "win16/resource.h"
#include "win16/screen.h"

namespace {

const DIALOGITEMRES kItems[] = {
    {"static", 0, "Please Indicate the Items you wish to install", 2, 5, 205, 8, SS_CENTER},
    {"listbox", 102, "", 1, 18, 83, 81,
     WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS},
    {"button", 104, "&Add >>", 91, 20, 34, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", 105, "Add A&ll", 91, 34, 34, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", 106, "&Remove", 91, 48, 34, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED},
    {"static", 0, "", 3, 106, 82, 47, SS_BLACKFRAME},
    {"static", 107, "Word processor with a spelling checker", 4, 107, 79, 45, SS_LEFT},
    {"static", 0, "#32513", 131, 18, 16, 16, SS_ICON},
    {"static", 0, "#32514", 151, 18, 16, 16, SS_ICON},
    {"static", 0, "#32515", 171, 18, 16, 16, SS_ICON},
    {"static", 0, "#32516", 191, 18, 16, 16, SS_ICON},
    {"static", 0, "&Directory:", 131, 48, 80, 8, SS_LEFT},
    {"edit", 111, "C:\\WORDPAD", 131, 58, 80, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"static", 108, "Disk Space Req'd: 120K", 131, 107, 86, 8, SS_LEFT},
    {"static", 109, "Available: 20480K", 131, 116, 82, 8, SS_LEFT | WS_DISABLED},
    {"button", IDOK, "&Install", 88, 125, 34, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", IDCANCEL, "&Cancel", 88, 139, 34, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DIALOGRES kDialog = {"CONTROLS", "Setup", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
                           66, 40, 216, 158, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

BOOL CALLBACK ControlsProc(HWND hdlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    static const char* const kLines[] = {"Program Files\t1024K", "Spelling Checker\t512K",
                                         "Sample Documents\t96K", "Tutorial\t300K"};
    for (const char* line : kLines) SendDlgItemMessage(hdlg, 102, LB_ADDSTRING, 0, (LPARAM)line);
    SendDlgItemMessage(hdlg, 102, LB_SETSEL, TRUE, MAKELPARAM(1, 0));
    HWND edit = GetDlgItem(hdlg, 111);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(3, 10));
    return FALSE;
  }
  return FALSE;
}

std::string ShotsDir() {
  // The test program lives in <build>/platform; shots go to <build>/shots.
  char exe[PATH_MAX] = "";
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::filesystem::path dir = n > 0 ? std::filesystem::path(std::string(exe, n)).parent_path().parent_path()
                                    : std::filesystem::temp_directory_path();
  dir /= "shots";
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Counts pixels of colour c inside a screen rectangle.
int Count(const RECT& r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += ScreenGetPixel(x, y) == c;
  return n;
}

RECT ScreenRectOf(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return r;
}

using LookTest = GdiTest;

// A dialog frame's outline and the line around its caption and client area
// are black on every side, all along.
TEST_F(LookTest, AFramedDialogIsOutlinedOnEverySide) {
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kDialog));
  HWND dlg = CreateDialog(task_, "CONTROLS", 0, ControlsProc);
  ASSERT_NE(dlg, 0);
  ScreenUpdate();
  const COLORREF black = RGB(0, 0, 0);
  const RECT w = ScreenRectOf(dlg);
  RECT client;
  GetClientRect(dlg, &client);
  POINT o = {0, 0};
  ClientToScreen(dlg, &o);
  int outer = 0, inner = 0;  // pixels that are not black
  for (int y = w.top; y < w.bottom; ++y)
    outer += (ScreenGetPixel(w.left, y) != black) + (ScreenGetPixel(w.right - 1, y) != black);
  for (int x = w.left; x < w.right; ++x)
    outer += (ScreenGetPixel(x, w.top) != black) + (ScreenGetPixel(x, w.bottom - 1) != black);
  for (int y = o.y; y < o.y + client.bottom; ++y)
    inner += (ScreenGetPixel(o.x - 1, y) != black) + (ScreenGetPixel(o.x + client.right, y) != black);
  for (int x = o.x - 1; x <= o.x + client.right; ++x) inner += ScreenGetPixel(x, o.y + client.bottom) != black;
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(inner, 0);
  DestroyWindow(dlg);
}

TEST_F(LookTest, DialogWithEachControlKindIsLegible) {
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kDialog));
  HWND dlg = CreateDialog(task_, "CONTROLS", 0, ControlsProc);
  ASSERT_NE(dlg, 0);
  const int objects = GdiObjectCount(task_);
  std::string path = ShotsDir() + "/controls_dialog.png";
  ASSERT_TRUE(ScreenSavePng(path.c_str()));
  EXPECT_EQ(GdiObjectCount(task_), objects) << "painting the dialog released what it made";

  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), face = GetSysColor(COLOR_BTNFACE);
  const COLORREF grey_text = GetSysColor(COLOR_GRAYTEXT);

  // The dialog background is grey; its client area is mostly face colour.
  RECT client;
  GetClientRect(dlg, &client);
  POINT o = {0, 0};
  ClientToScreen(dlg, &o);
  RECT cs = {o.x, o.y, o.x + client.right, o.y + client.bottom};
  EXPECT_GT(Count(cs, face), (client.right * client.bottom) / 3);

  // The list box: its second line is selected (highlight behind white text).
  RECT list = ScreenRectOf(GetDlgItem(dlg, 102));
  const int line_h = LookListBoxLineHeight();
  RECT line2 = {list.left + 2, list.top + 1 + line_h, list.right - 20, list.top + 1 + 2 * line_h};
  EXPECT_GT(Count(line2, highlight), 100);
  EXPECT_GT(Count(line2, white), 10);
  RECT line1 = {list.left + 2, list.top + 1, list.right - 20, list.top + 1 + line_h};
  EXPECT_GT(Count(line1, black), 20) << "unselected line in black on white";
  EXPECT_EQ(Count(line1, highlight), 0);

  // The default button has a two-pixel black outline; the others one.
  RECT def = ScreenRectOf(GetDlgItem(dlg, IDOK));
  RECT add = ScreenRectOf(GetDlgItem(dlg, 104));
  int mid_def = (def.top + def.bottom) / 2, mid_add = (add.top + add.bottom) / 2;
  EXPECT_EQ(ScreenGetPixel(def.left, mid_def), black);
  EXPECT_EQ(ScreenGetPixel(def.left + 1, mid_def), black);
  EXPECT_EQ(ScreenGetPixel(add.left, mid_add), black);
  EXPECT_NE(ScreenGetPixel(add.left + 1, mid_add), black);
  EXPECT_GT(Count(def, black), 60) << "button text";

  // The disabled button and static show grey text, no black text.
  RECT removed = ScreenRectOf(GetDlgItem(dlg, 106));
  RECT removed_face = {removed.left + 3, removed.top + 3, removed.right - 3, removed.bottom - 3};
  EXPECT_GT(Count(removed_face, grey_text), 20);
  EXPECT_EQ(Count(removed_face, black), 0);

  // The edit shows its text and, being focused, the selection.
  RECT edit = ScreenRectOf(GetDlgItem(dlg, 111));
  RECT field = {edit.left + 3, edit.top + 3, edit.right - 3, edit.bottom - 3};
  EXPECT_GT(Count(field, black), 20);
  EXPECT_GT(Count(field, highlight), 50);

  // The information icon (dialog units 191,18) is a blue disc, the stop
  // icon (131,18) a red one.
  LONG units = GetDialogBaseUnits();
  auto icon_at = [&](int du_x, int du_y) {
    int x = o.x + du_x * LOWORD(units) / 4, y = o.y + du_y * HIWORD(units) / 8;
    return RECT{x, y, x + 32, y + 32};
  };
  EXPECT_GT(Count(icon_at(191, 18), RGB(0, 0, 255)), 300);
  EXPECT_GT(Count(icon_at(131, 18), RGB(255, 0, 0)), 300);

  DestroyWindow(dlg);
  std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace
