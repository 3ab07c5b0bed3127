// result_pictures.cpp - the copy dialog part-way, and the finished desktop.
#include "launcher/result_pictures.h"

#include <cstdio>
#include <map>

#include <win16/desktop.h>
#include <win16/screen.h>

#include "script/setup_tables.h"
#include "ui/dialogs.h"
#include "ui/gas_gauge.h"

namespace launcher {
namespace {

// The watch on one copy dialog's gauge.
struct GaugeWatch {
  HWND gauge = 0;
  WNDPROC inner = nullptr;                // the gauge's own procedure
  std::string folder;
  std::vector<std::string>* saved = nullptr;
  std::map<char, int> selected;           // disk letter -> selected rows
  std::map<char, int> placed;             // disk letter -> rows placed so far
};
GaugeWatch g_watch;

std::string NextName(const std::vector<std::string>& saved, const std::string& name) {
  char number[16];
  std::snprintf(number, sizeof number, "%02zu-", saved.size() + 1);
  return number + name + ".png";
}

// Paints a window and all its children now, so that the screen shows them.
void PaintNow(HWND hwnd) {
  UpdateWindow(hwnd);
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) PaintNow(child);
}

LRESULT WatchedGaugeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProc(g_watch.inner, hwnd, msg, wParam, lParam);
  if (msg == WM_COMMAND && wParam == GG_SETPOS && LOWORD(lParam) > 0 && hwnd == g_watch.gauge) {
    int entry = copyItemIndex;
    if (entry >= 0 && entry < setupState.appCount && entry < MAX_APPS) {
      char disk = appTable[entry].diskLetter;
      int done = ++g_watch.placed[disk];
      int half = (g_watch.selected[disk] + 1) / 2;
      if (done == half) {
        PaintNow(GetParent(hwnd));
        std::string path = g_watch.folder + "/" +
                           NextName(*g_watch.saved, std::string("FILECOPY-disk-") + (disk ? disk : '0'));
        if (ScreenSavePng(path.c_str())) g_watch.saved->push_back(path);
      }
    }
  }
  if (msg == WM_DESTROY && hwnd == g_watch.gauge) {
    SubclassWindow(hwnd, g_watch.inner);
    g_watch = GaugeWatch{};
  }
  return result;
}

}  // namespace

void WatchCopyGauge(HWND dialog, const std::string& folder, std::vector<std::string>* saved) {
  HWND gauge = GetDlgItem(dialog, IDC_GAUGE);
  if (!gauge || folder.empty() || g_watch.gauge == gauge) return;
  g_watch = GaugeWatch{};
  g_watch.gauge = gauge;
  g_watch.folder = folder;
  g_watch.saved = saved;
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++)
    if (appTable[i].selected) g_watch.selected[appTable[i].diskLetter]++;
  g_watch.inner = SubclassWindow(gauge, WatchedGaugeProc);
}

namespace {

// The launcher's own little program on the desktop: starts Program Manager
// when it is not running and waits until everything is painted.
int FinishedDesktopMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const bool running = FindWindow("PROGMAN", nullptr) != 0;
  if (!running) WinExec("PROGMAN.EXE", SW_SHOWNORMAL);
  HWND progman = FindWindow("PROGMAN", nullptr);
  if (!progman) return 0;
  ShowWindow(progman, SW_SHOWNORMAL);
  // One started just now has painted what it shows; one that was running
  // shows its groups as they are now.
  if (running) InvalidateRect(progman, nullptr, TRUE);
  // One short timer: by the time it fires every queue has been served.
  SetTimer(0, 1, 100, nullptr);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  KillTimer(0, 1);
  PaintNow(progman);
  return 1;
}

}  // namespace

std::string SaveFinishedDesktop(const std::string& folder, std::vector<std::string>* saved) {
  if (folder.empty()) return "";
  if (!DesktopRunProgram("SHOWDESK", "C:\\WINDOWS\\SHOWDESK.EXE", "", FinishedDesktopMain))
    return "Program Manager could not be shown";
  std::string path = folder + "/" + NextName(*saved, "finished");
  if (!ScreenSavePng(path.c_str())) return "cannot write " + path;
  saved->push_back(path);
  return "";
}

}  // namespace launcher
