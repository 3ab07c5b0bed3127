// testsupport's machine and desktop with the built-in Program Manager for the DDE
// client's tests, and a recorder that logs, in order, what the Program
// Manager window receives: "initiate", the text of each execute block,
// "terminate".
#ifndef STAGER_PROGMAN_PROGMAN_TEST_ENV_H
#define STAGER_PROGMAN_PROGMAN_TEST_ENV_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/shell.h>

#include "progman/progman_dde.h"
#include "testsupport/desktop.h"

namespace stager_test {

inline std::vector<std::string> g_progman_log;  // what Program Manager received
inline WNDPROC g_progman_proc = nullptr;        // its own procedure
inline void (*g_before_initiate)(HWND progman, HWND client) = nullptr;
inline void (*g_before_execute)(const std::string& text) = nullptr;

inline LRESULT RecordingProgmanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_INITIATE) {
    g_progman_log.push_back("initiate");
    if (g_before_initiate) g_before_initiate(hwnd, static_cast<HWND>(wParam));
  } else if (msg == WM_DDE_TERMINATE) {
    g_progman_log.push_back("terminate");
  } else if (msg == WM_DDE_EXECUTE) {
    HGLOBAL block = HIWORD(lParam);
    const char* text = static_cast<const char*>(GlobalLock(block));
    g_progman_log.push_back(text ? text : "(no block)");
    GlobalUnlock(block);
    if (g_before_execute) g_before_execute(g_progman_log.back());
  }
  return CallWindowProc(g_progman_proc, hwnd, msg, wParam, lParam);
}

inline std::string Joined(const std::vector<std::string>& log) {
  std::string s;
  for (const std::string& line : log) s += "  " + line + "\n";
  return s;
}

class ProgmanClientTest : public testsupport::DesktopTest {
 protected:
  ProgmanClientTest() {
    options_.folder_prefix = "stager_progman";
    options_.module = "STAGER";
    options_.module_path = "C:\\STAGER.EXE";
  }

  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ShellRegisterProgman());
    conversationWindow = 0;
    serverWindow = 0;
    lastAckStatus = 0;
    groupAccepted = 0;
    ddeInitiating = 0;
    ASSERT_NE(RegisterDdeClient(task_), 0);
    g_progman_log.clear();
    g_before_initiate = nullptr;
    g_before_execute = nullptr;
  }

  void TearDown() override {
    g_before_initiate = nullptr;
    g_before_execute = nullptr;
    DesktopTest::TearDown();
  }

  // Starts Program Manager and puts the recorder in front of it.
  HWND StartRecordedProgman() {
    EXPECT_GE(WinExec("progman.exe", SW_SHOWNORMAL), 32u);
    TaskSetCurrent(task_);
    HWND progman = FindWindow("PROGMAN", nullptr);
    EXPECT_NE(progman, 0);
    g_progman_proc = SubclassWindow(progman, RecordingProgmanProc);
    return progman;
  }

  // Takes the DDE messages still queued for the installer.
  void DrainDde() {
    MSG msg;
    while (PeekMessage(&msg, 0, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) DispatchMessage(&msg);
  }

  // "Name{Caption,Caption}|Name{}" from the machine's group files.
  std::string GroupsOnDisk() {
    PROGMANGROUPINFO groups[PROGMAN_MAXGROUPS];
    int n = ProgmanListGroups(groups, PROGMAN_MAXGROUPS);
    std::string s;
    for (int g = 0; g < n && g < PROGMAN_MAXGROUPS; ++g) {
      if (!s.empty()) s += "|";
      s += std::string(groups[g].name) + "{";
      PROGMANITEMINFO items[PROGMAN_MAXITEMS];
      int m = ProgmanListItems(groups[g].name, items, PROGMAN_MAXITEMS);
      for (int i = 0; i < m; ++i) {
        // Two appends: "," + std::string(...) trips a false -Wrestrict of
        // GCC 12 at -O3.
        if (i) s += ",";
        s += items[i].caption;
      }
      s += "}";
    }
    return s;
  }

};

}  // namespace stager_test

#endif  // STAGER_PROGMAN_PROGMAN_TEST_ENV_H
