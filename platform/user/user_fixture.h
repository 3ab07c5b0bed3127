// Test fixture of the USER tests: testsupport's fresh machine and desktop,
// one task current, and small helpers to make windows.
#ifndef WIN16_USER_USER_FIXTURE_H
#define WIN16_USER_USER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "win16/desktop.h"
#include "win16/input.h"
#include "win16/resource.h"
#include "win16/testctl.h"
#include "win16/transcript.h"
#include "testsupport/desktop.h"
#include "windows.h"

class UserTest : public testsupport::DesktopTest {
 protected:
  UserTest() {
    options_.folder_prefix = "user_test";
    options_.module = "USERTEST";
    options_.module_path = "C:\\USERTEST.EXE";
  }

  // A plain top-level window of a class that only defaults.
  HWND MakeFrame(const char* title = "Frame", DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = task_;
    wc.lpszClassName = "UserTestFrame";
    RegisterClass(&wc);  // fails harmlessly the second time
    return CreateWindow("UserTestFrame", title, style, 10, 10, 300, 200, 0, 0, task_, nullptr);
  }

  // Entries of one transcript kind, each as its "key=value ..." text line.
  static std::vector<std::string> TranscriptLines(const char* kind) {
    std::vector<std::string> out;
    for (int i = TranscriptFind(kind, 0); i >= 0; i = TranscriptFind(kind, i + 1)) {
      char buf[512];
      TranscriptFormatText(i, buf, sizeof buf);
      out.push_back(buf);
    }
    return out;
  }
};

#endif  // WIN16_USER_USER_FIXTURE_H
