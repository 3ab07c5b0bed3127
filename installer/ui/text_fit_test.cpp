// Every text STAGER shows fits where it is shown, in the system font: the
// caption, statics and buttons of each dialog template, and each fixed
// message box. A text that does not fit loses its end on the screen (the
// disk prompt showing "...where this disk is" without "located.").
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <win16/desktop.h>
#include <win16/input.h>
#include <win16/resource.h>

#include "progman/icon_add.h"
#include "resources/stager_resources.h"
#include "ui/dialogs.h"
#include "testsupport/desktop.h"
#include "ui/gas_gauge.h"

namespace {

// Returns FALSE for every message, so the dialog manager's own handling runs and the templates
// show their texts without any script or setup state behind them.
BOOL CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// GetClassName may fail, so the buffer starts empty; an unknown window then gives "", which Misfit
// measures as no known class.
std::string ClassOf(HWND hwnd) {
  char name[32] = "";
  GetClassName(hwnd, name, sizeof name);
  return name;
}

// A text of 512 characters or more comes back cut to its first 511.
std::string TextOf(HWND hwnd) {
  char text[512] = "";
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// What a control shows and how: "" when it fits, else what is cut.
std::string Misfit(HWND control) {
  // A control with no text returns "" before anything is measured. need starts as the client width
  // by zero height. DT_CALCRECT with DT_WORDBREAK keeps that width and sets the bottom to the
  // wrapped height, so a wrapping static that is too short shows up as height. With DT_SINGLELINE
  // the right edge becomes the text's width, so a single line that is too long shows up as width.
  // A control of any other class keeps need at width x 0 and never misfits.
  const std::string cls = ClassOf(control), text = TextOf(control);
  const DWORD style = (DWORD)GetWindowLong(control, GWL_STYLE);
  RECT client;
  GetClientRect(control, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (text.empty()) return "";
  HDC hdc = GetDC(control);
  RECT need = {0, 0, width, 0};
  int room_w = width, room_h = height;
  if (strcasecmp(cls.c_str(), "static") == 0) {
    // The low four style bits give the static's kind, so SS_LEFT, SS_CENTER and the others are
    // compared whole rather than tested as flags.
    const DWORD kind = style & 0x0F;
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) format |= DT_WORDBREAK;
    else if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) format |= DT_SINGLELINE;
    else format = 0;  // frames, rectangles, icons: no text
    // Without SS_NOPREFIX, DrawText treats '&' as a mnemonic mark and leaves it out of the width,
    // just as the control draws it.
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (format) DrawText(hdc, text.c_str(), -1, &need, format);
  } else if (strcasecmp(cls.c_str(), "button") == 0) {
    DrawText(hdc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
    // For example, a button with a 60 x 20 client area has 56 x 16 of room, and a 58-pixel label
    // reports "needs 58 pixels across, has 56".
    room_w -= 4;  // the bevel on either side
    room_h -= 4;
  }
  ReleaseDC(control, hdc);
  const int need_w = need.right - need.left, need_h = need.bottom - need.top;
  std::string why;
  if (need_w > room_w)
    why += " needs " + std::to_string(need_w) + " pixels across, has " + std::to_string(room_w);
  if (need_h > room_h)
    why += " needs " + std::to_string(need_h) + " pixels down, has " + std::to_string(room_h);
  // Gives the class, the quoted text and each reason, so a failure names the control and both
  // numbers.
  return why.empty() ? "" : cls + " \"" + text + "\"" + why;
}

// The caption is centred right of the system menu box.
std::string CaptionMisfit(HWND window) {
  const std::string caption = TextOf(window);
  RECT rc;
  GetWindowRect(window, &rc);
  // Room is the window width less two caption boxes and two dialog frames: a 300-pixel window with
  // 18-pixel boxes and 4-pixel frames leaves 300 - 36 - 8 = 256.
  const int room = (rc.right - rc.left) - 2 * GetSystemMetrics(SM_CXSIZE) -
                   2 * GetSystemMetrics(SM_CXDLGFRAME);
  HDC hdc = GetDC(0);
  // The screen DC measures in its selected font, and LOWORD of the extent is the width.
  const int need = LOWORD(GetTextExtent(hdc, caption.c_str(), (int)caption.size()));
  ReleaseDC(0, hdc);
  if (need <= room) return "";
  return "caption \"" + caption + "\" needs " + std::to_string(need) + " pixels, has " +
         std::to_string(room);
}

class TextFitTest : public testsupport::DesktopTest {
 protected:
  // The module name and path are set here, before DesktopTest::SetUp reads options_.
  TextFitTest() {
    options_.module = STAGER_MODULE_NAME;
    options_.module_path = "C:\\STAGER.EXE";
  }
  void SetUp() override {
    DesktopTest::SetUp();
    // A fatal failure in the base setup stops here, before any resources are registered.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RegisterStagerResources());
    ASSERT_NE(RegisterGasGauge(task_), 0);
  }
};

TEST_F(TextFitTest, EveryDialogTextFitsItsControl) {
  const DIALOGRES* templates[] = {&startupInfoDialog, &installDirDialog, &selectFilesDialog,
                                  &fileCopyDialog,    &insertDiskDialog, &iconAddDialog};
  for (const DIALOGRES* t : templates) {
    SCOPED_TRACE(t->name);
    // Each template is made modeless from its name, checked, then destroyed before the next one.
    HWND dialog = CreateDialog(task_, t->name, 0, (DLGPROC)QuietDialogProc);
    ASSERT_NE(dialog, 0);
    std::string misfit = CaptionMisfit(dialog);
    EXPECT_EQ(misfit, "") << t->name;
    int controls = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++controls)
      EXPECT_EQ(Misfit(c), "") << t->name << " control " << GetDlgCtrlID(c);
    // Comparing against the template's item count catches a control that was never created, which
    // the loop above would otherwise skip in silence.
    EXPECT_EQ(controls, t->itemCount);
    DestroyWindow(dialog);
  }
}

// The disk prompt's second line, whole: the line that used to lose its
// last word.
TEST_F(TextFitTest, DiskPromptShowsItsLastWord) {
  HWND dialog = CreateDialog(task_, "INSERTDISK", 0, (DLGPROC)QuietDialogProc);
  ASSERT_NE(dialog, 0);
  HWND line = GetDlgItem(dialog, 112);
  ASSERT_EQ(TextOf(line), "or type the name of the drive where this disk is located.");
  RECT client;
  GetClientRect(line, &client);
  HDC hdc = GetDC(line);
  RECT need = {0, 0, client.right, 0};
  // Measured centred and word-wrapped at the line's client width: if the text breaks onto a second
  // line, need.bottom goes past the client bottom.
  DrawText(hdc, TextOf(line).c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  ReleaseDC(line, hdc);
  EXPECT_LE(need.bottom, client.bottom) << "the line wraps, its end is cut";
  DestroyWindow(dialog);
}

struct BoxCase {
  const char* text;
  const char* caption;
  UINT type;
};

// The installer's fixed message texts (those with a file or package name
// carry a long one).
const BoxCase kBoxes[] = {
    {MSG_EXIT_QUESTION, SETUP_CAPTION, MB_ICONQUESTION | MB_YESNO},
    {MSG_PATH_REJECTED, SETUP_CAPTION, MB_ICONSTOP | MB_OK},
    {MSG_DIR_NOT_CREATED, SETUP_CAPTION, MB_ICONSTOP | MB_OK},
    {MSG_SUBDIR_NOT_CREATED, SETUP_CAPTION, MB_ICONSTOP | MB_OK},
    {MSG_COPY_ERROR, SETUP_CAPTION, MB_ICONSTOP},
    {MSG_BAD_INF, SETUP_CAPTION, MB_OK},
    {"Installation Complete!", SETUP_CAPTION, MB_OK},
    {"Setup has not completely installed Tidewater Notes 2.1.  Please correct any problems and "
     "run Setup again.",
     SETUP_CAPTION, MB_OK},
    {"Please run SETUP.EXE.", "Vorlane", MB_ICONHAND},
    {"There is not enough memory to run Setup. Please quit one or more applications and run "
     "Setup again.",
     SETUP_CAPTION, MB_ICONHAND},
    {"Unable to add Program Manager icons in real mode", "SETUP", MB_OK},
    {"C:\\TIDENOTE\\TIDENOTE.EXE", "ERROR: Cannot WinExec", MB_OK},
    {"Setup needs 2097151K of disk space to install Tidewater Notes 2.1.  Please free enough "
     "disk space, or choose a different drive and/or directory.",
     "Not Enough Disk Space", MB_ICONHAND},
    {"Error during code expansion", "Setup", MB_OK},
    {"C:\\TIDENOTE\\SPELL\\ENGLISH.DIC", "May setup replace the following file?", MB_YESNO},
    {"C:\\TIDENOTE\\SPELL\\ENGLISH.DIC", "File already exists.  File NOT replaced.", MB_OK},
};

TEST_F(TextFitTest, EveryMessageBoxTextFitsTheBox) {
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(c.text);
    win16::StepDevice steps;
    win16::SetInputDevice(&steps);
    bool seen = false;
    // Returns false until the foreground window is a message box. When it is, it checks the
    // caption and every child, then presses Enter; since MessageBox is modal, that press is what
    // lets the call below return.
    steps.Add("measure", [&c, &seen]() -> bool {
      HWND box = win16::input::Foreground();
      if (!win16::input::IsMessageBox(box, nullptr, nullptr, nullptr)) return false;
      seen = true;
      EXPECT_EQ(CaptionMisfit(box), "");
      HWND shown = 0;
      for (HWND k = GetWindow(box, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) {
        // The text must match exactly, so a box that cuts or changes the text leaves shown at 0.
        if (TextOf(k) == c.text) shown = k;
        EXPECT_EQ(Misfit(k), "") << "control " << GetDlgCtrlID(k);
      }
      EXPECT_NE(shown, 0) << "no control shows the text";
      return win16::input::PressKey("Enter");
    });
    MessageBox(0, c.text, c.caption, c.type);
    // The device is cleared so the next case, or test, does not inherit this step; seen then
    // catches a box that never appeared.
    win16::SetInputDevice(nullptr);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
