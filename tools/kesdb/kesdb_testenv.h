// kesdb_testenv.h - what the inspector's tests share: a desktop on a new
// machine with one application window that makes the databases they read.
#ifndef TOOLS_KESDB_KESDB_TESTENV_H_
#define TOOLS_KESDB_KESDB_TESTENV_H_

#include <string.h>

#include <string>

#include "win16/desktop.h"

namespace kesdbtest {

inline LRESULT MakerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, msg, wparam, lparam);
}

// Makes the machine, opens its desktop and gives it the task MAKER with a
// window of its own; 0 when any step fails. The caller closes the desktop.
inline HWND OpenMakerDesktop(const std::string& machine) {
  if (!MachineCreate(machine.c_str()) || !DesktopOpen(machine.c_str())) return 0;
  HINSTANCE task = TaskCreate("MAKER", "C:\\MAKER.EXE");
  TaskSetCurrent(task);
  WNDCLASS wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = MakerProc;
  wc.hInstance = task;
  wc.lpszClassName = "Maker";
  RegisterClass(&wc);
  return CreateWindow("Maker", "maker", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, task, NULL);
}

}  // namespace kesdbtest

#endif  // TOOLS_KESDB_KESDB_TESTENV_H_
