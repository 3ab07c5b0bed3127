// Program Manager's group commands under faults: for k = 1, 2, ... the k-th
// allocation, lock, open, read or write fails while one command runs
// through the DDE window. Each time the acknowledgement must tell the
// truth, nothing may leak, and after a restart the groups on disk must be
// the old state or the new one, never less.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/shell.h>
#include <win16/testctl.h>

#include "shell/progman_group_file.h"
#include "shell/progman_server.h"
#include "shell/progman_window.h"
#include "shell/progman_test_machine.h"

namespace win16::shell {
namespace {

std::vector<WORD> g_acks;  // status words of the acknowledgements received

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_ACK) {
    g_acks.push_back(LOWORD(lParam));
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// "Name{n}|Name{n}": each group's name and item count, in order.
std::string Shape(const std::vector<ProgmanGroup>& groups) {
  std::string s;
  for (const ProgmanGroup& g : groups) {
    if (!s.empty()) s += "|";
    s += g.name + "{" + std::to_string(g.items.size()) + "}";
  }
  return s;
}

std::string ThirtyItems() {
  std::string block = "[creategroup(Tools,TOOLS.GRP)]";
  for (int i = 1; i <= 30; ++i) {
    block += "[additem(C:\\APP\\PROG" + std::to_string(i) + ".EXE,Program " + std::to_string(i) +
             ")]";
  }
  return block;
}

struct Case {
  const char* what;
  const char* command;
  const char* before;  // Shape() of the groups before the command
  const char* after;   // and after it took effect
};

class ProgmanFaultTest : public ProgmanMachineTest {
 protected:
  void StartAndConnect() {
    g_acks.clear();
    WNDCLASS wc = {};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = task_;
    wc.lpszClassName = "FaultClient";
    ASSERT_NE(RegisterClass(&wc), 0);
    client_ = CreateWindow("FaultClient", "", 0, 0, 0, 0, 0, 0, 0, task_, nullptr);
    ASSERT_NE(client_, 0);
    ASSERT_TRUE(ShellRegisterProgman());
    ASSERT_GE(WinExec("progman.exe", SW_SHOWNORMAL), 32u);
    TaskSetCurrent(task_);
    progman_ = FindWindow("PROGMAN", nullptr);
    ASSERT_NE(progman_, 0);
    ATOM app = GlobalAddAtom("PROGMAN");
    ATOM topic = GlobalAddAtom("PROGMAN");
    SendMessage(progman_, WM_DDE_INITIATE, client_, MAKELPARAM(app, topic));
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
    ASSERT_EQ(g_acks.size(), 1u);
    GlobalDeleteAtom(app);  // the answer's own references
    GlobalDeleteAtom(topic);
    g_acks.clear();
  }

  // Posts `text` from the client and waits for the acknowledgement; with
  // `fault` armed for the k-th operation once the block is made. Returns
  // the status word, or -1 when no answer came.
  int Execute(const std::string& text, TestFault fault = TEST_FAULT_COUNT, int k = 0) {
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, text.size() + 1);
    char* p = static_cast<char*>(GlobalLock(block));
    if (p == nullptr) return -1;
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    g_acks.clear();
    if (fault != TEST_FAULT_COUNT) TestFaultArm(fault, k, FALSE);
    PostMessage(progman_, WM_DDE_EXECUTE, client_, MAKELPARAM(0, block));
    MSG msg;
    while (g_acks.empty() && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    hits_ = fault != TEST_FAULT_COUNT ? TestFaultHits(fault) : 0;
    TestFaultDisarmAll();
    GlobalFree(block);
    return g_acks.empty() ? -1 : g_acks.front();
  }

  // Every file in C:\WINDOWS, to find temporaries left behind.
  std::vector<std::string> WindowsFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir_) / "C" /
                                                             "WINDOWS")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  HWND client_ = 0;
  HWND progman_ = 0;
  int hits_ = 0;  // failures injected during the last Execute
};

TEST_F(ProgmanFaultTest, EveryFailureLeavesTheOldStateOrTheNewAndSaysWhich) {
  const Case cases[] = {
      {"one more item in a group of thirty", "[additem(C:\\APP\\NEW.EXE,New one)]", "Tools{30}",
       "Tools{31}"},
      {"a second group", "[creategroup(Games,GAMES.GRP)]", "Tools{30}", "Tools{30}|Games{0}"},
      {"the group goes", "[deletegroup(Tools)]", "Tools{30}", ""},
      {"the group is saved on leaving", "[exitprogman(1)]", "Tools{30}", "Tools{30}"},
  };
  const TestFault faults[] = {TEST_FAULT_ALLOC, TEST_FAULT_LOCK, TEST_FAULT_OPEN,
                              TEST_FAULT_READ, TEST_FAULT_WRITE};
  const char* fault_names[] = {"allocation", "lock", "write", "read", "open"};  // by TestFault
  for (const Case& c : cases) {
    for (TestFault fault : faults) {
      bool completed = false;
      int failures_seen = 0;
      for (int k = 1; k <= 200 && !completed; ++k) {
        SCOPED_TRACE(std::string(c.what) + ", " + fault_names[fault] + " " + std::to_string(k));
        TearDown();
        SetUp();
        StartAndConnect();
        ASSERT_EQ(Execute(ThirtyItems()), 0x8000);
        ASSERT_EQ(Shape(LoadGroups()), "Tools{30}");
        std::vector<std::string> files_before = WindowsFiles();
        int blocks_before = TestLiveGlobalBlocks(0);

        int ack = Execute(c.command, fault, k);
        completed = hits_ == 0;
        ASSERT_TRUE(ack == 0x8000 || ack == 0) << "no acknowledgement";
        if (ack == 0) ++failures_seen;

        // Nothing leaked: the blocks and files of the desktop are as they
        // were (the command block is the client's and freed again), and no
        // temporary file was left behind.
        EXPECT_EQ(TestOpenFileCount(), 0);
        bool left = std::string(c.command) == "[exitprogman(1)]" && ack == 0x8000;
        if (!left) {
          EXPECT_EQ(TestLiveGlobalBlocks(0), blocks_before);
        }
        std::vector<std::string> files_after = WindowsFiles();
        for (const std::string& f : files_after) {
          EXPECT_EQ(f.find(".~new"), std::string::npos) << f;
        }

        // Program Manager's own view, while it runs, agrees with its answer.
        if (const ProgmanServer* server = RunningProgmanServer()) {
          EXPECT_EQ(Shape(server->groups()), ack == 0x8000 ? c.after : c.before) << "in memory";
        }

        // After a restart the disk holds exactly what the answer said.
        DesktopClose();
        ASSERT_TRUE(DesktopOpen(dir_.c_str()));
        task_ = TaskCreate("TESTAPP", "C:\\TESTAPP.EXE");
        TaskSetCurrent(task_);
        EXPECT_EQ(Shape(LoadGroups()), ack == 0x8000 ? c.after : c.before) << "after a restart";
      }
      EXPECT_TRUE(completed) << c.what << ": never completed under " << fault_names[fault];
      if (fault == TEST_FAULT_WRITE || fault == TEST_FAULT_OPEN) {
        EXPECT_GT(failures_seen, 0) << c.what << ": no " << fault_names[fault] << " fault was felt";
      }
    }
  }
}

}  // namespace
}  // namespace win16::shell
