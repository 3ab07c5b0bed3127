// A small Windows program on the live window, for the Xvfb smoke test of
// the live device (and for a person to try the window by hand):
//
//   live_demo MACHINE-DIR [DISK-DIR ...]
//
// Shows one dialog (a path to type, a list to choose from, OK and Cancel)
// on the host display; Cancel asks again in a message box. Prints
// "result=ID text=TEXT line=N" and exits 0; 2 without a display.
#include <cstdio>
#include <string>

#include "win16/desktop.h"
#include "win16/input.h"
#include "win16/live.h"
#include "win16/machine.h"
#include "win16/resource.h"
#include "windows.h"

namespace {

constexpr WORD kPathId = 101, kListId = 102;

const DIALOGITEMRES kItems[] = {
    {"static", 0, "Type a drive or &directory:", 8, 6, 160, 8, SS_LEFT},
    {"edit", kPathId, "", 8, 16, 160, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"listbox", kListId, "", 8, 34, 160, 40, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
    {"button", IDOK, "OK", 40, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", IDCANCEL, "Cancel", 96, 80, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DIALOGRES kDialog = {"LIVEDEMO", "Demo Setup",
                           WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
                           60, 40, 176, 100, kItems, 5};

char g_text[80];
int g_line = -1;

BOOL CALLBACK DemoProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      for (const char* s : {"Program files", "Help files", "Sample data"})
        SendDlgItemMessage(hdlg, kListId, LB_ADDSTRING, 0, (LPARAM)s);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        GetDlgItemText(hdlg, kPathId, g_text, sizeof g_text);
        g_line = (int)SendDlgItemMessage(hdlg, kListId, LB_GETCURSEL, 0, 0);
        EndDialog(hdlg, IDOK);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        if (MessageBox(hdlg, "Do you want to leave the demo?", "Demo Setup",
                       MB_YESNO | MB_ICONQUESTION) == IDYES)
          EndDialog(hdlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

int DemoMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RegisterDialogTemplate(instance, &kDialog);
  int r = DialogBox(instance, "LIVEDEMO", 0, (DLGPROC)DemoProc);
  printf("result=%d text=%s line=%d\n", r, g_text, g_line);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: live_demo MACHINE-DIR [DISK-DIR ...]\n");
    return 1;
  }
  std::string why;
  if (!win16::LiveAvailable(&why)) {
    fprintf(stderr, "live_demo: %s\n", why.c_str());
    return 2;
  }
  if (!MachineCreate(argv[1]) || !DesktopOpen(argv[1])) {
    fprintf(stderr, "live_demo: cannot open the machine in %s\n", argv[1]);
    return 1;
  }
  win16::LiveOptions opt;
  for (int i = 2; i < argc; ++i) opt.disks.push_back(argv[i]);
  if (!opt.disks.empty()) MachineMapDrive('A', opt.disks[0].c_str(), TRUE);
  std::unique_ptr<win16::LiveDevice> live = win16::LiveDeviceCreate(opt, &why);
  if (!live) {
    fprintf(stderr, "live_demo: %s\n", why.c_str());
    DesktopClose();
    return 2;
  }
  win16::SetInputDevice(live.get());
  DesktopRunProgram("LIVEDEMO", "C:\\LIVEDEMO.EXE", "", DemoMain);
  int failed = !live->error().empty();
  win16::SetInputDevice(nullptr);
  live.reset();
  DesktopClose();
  return failed;
}
