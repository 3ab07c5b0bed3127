// Test fixture of the USER tests: a fresh machine and desktop in a temporary
// folder, one task current, and small helpers to make windows.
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
#include "windows.h"

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/user_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(MachineCreate(dir_.c_str()));
    ASSERT_TRUE(DesktopOpen(dir_.c_str()));
    task_ = TaskCreate("USERTEST", "C:\\USERTEST.EXE");
    ASSERT_NE(task_, 0);
    TaskSetCurrent(task_);
  }
  void TearDown() override {
    win16::SetInputDevice(nullptr);
    DesktopClose();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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

  std::string dir_;
  HINSTANCE task_ = 0;
};

#endif  // WIN16_USER_USER_FIXTURE_H
