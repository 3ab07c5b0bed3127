// Program Manager's group commands under faults: for k = 1, 2, ... the k-th
// allocation, lock, open, read or write fails while one command runs
// through the DDE window. Each time the acknowledgement must tell the
// truth, no block, file or host descriptor may be left behind, and after a
// restart the groups on disk must be the old state or the new one, never
// less.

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
#include "testsupport/fault_sweep.h"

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

  // The command block for `text`, made by the client (0 when it cannot).
  static HGLOBAL MakeBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, text.size() + 1);
    char* p = static_cast<char*>(GlobalLock(block));
    if (p == nullptr) {
      if (block) GlobalFree(block);
      return 0;
    }
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
  }

  // Posts the block from the client and waits for the acknowledgement.
  // Returns the status word, or -1 when no answer came.
  int Post(HGLOBAL block) {
    g_acks.clear();
    PostMessage(progman_, WM_DDE_EXECUTE, client_, MAKELPARAM(0, block));
    MSG msg;
    while (g_acks.empty() && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return g_acks.empty() ? -1 : g_acks.front();
  }

  // Posts `text` and waits for the acknowledgement; -1 when none came.
  int Execute(const std::string& text) {
    HGLOBAL block = MakeBlock(text);
    if (!block) return -1;
    int ack = Post(block);
    GlobalFree(block);
    return ack;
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
};

TEST_F(ProgmanFaultTest, EveryFailureLeavesTheOldStateOrTheNewAndSaysWhich) {
  const Case cases[] = {
      {"one more item in a group of thirty", "[additem(C:\\APP\\NEW.EXE,New one)]", "Tools{30}",
       "Tools{31}"},
      {"a second group", "[creategroup(Games,GAMES.GRP)]", "Tools{30}", "Tools{30}|Games{0}"},
      {"the group goes", "[deletegroup(Tools)]", "Tools{30}", ""},
      {"the group is saved on leaving", "[exitprogman(1)]", "Tools{30}", "Tools{30}"},
  };
  for (const Case& c : cases) {
    const bool leaves = std::string(c.command) == "[exitprogman(1)]";
    HGLOBAL block = 0;
    testsupport::FaultSweep sweep;
    sweep.name = c.what;
    sweep.max_k = 200;
    // A fresh machine with Program Manager holding a group of thirty.
    sweep.fresh = [&] {
      TearDown();
      SetUp();
      StartAndConnect();
      ASSERT_EQ(Execute(ThirtyItems()), 0x8000);
      ASSERT_EQ(Shape(LoadGroups()), "Tools{30}");
    };
    sweep.setup = [&] {
      block = MakeBlock(c.command);
      ASSERT_NE(block, 0);
    };
    sweep.run = [&] { return (long)Post(block); };
    sweep.succeeded = [](long ack) { return ack == 0x8000; };
    sweep.check = [&](const testsupport::FaultStep& step) {
      ASSERT_TRUE(step.answer == 0x8000 || step.answer == 0) << "no acknowledgement";
      // No temporary file was left behind.
      for (const std::string& f : WindowsFiles()) {
        EXPECT_EQ(f.find(".~new"), std::string::npos) << f;
      }
      // Program Manager's own view, while it runs, agrees with its answer.
      if (const ProgmanServer* server = RunningProgmanServer()) {
        EXPECT_EQ(Shape(server->groups()), step.answer == 0x8000 ? c.after : c.before)
            << "in memory";
      }
    };
    // The command block is the client's: it goes again.
    sweep.release = [&] { GlobalFree(block); };
    // Program Manager that left took its own blocks with it.
    sweep.counts_may_differ = [&](const testsupport::FaultStep& step) {
      return leaves && step.answer == 0x8000;
    };
    // After a restart the disk holds exactly what the answer said.
    sweep.after = [&](const testsupport::FaultStep& step) {
      Reopen();
      EXPECT_EQ(Shape(LoadGroups()), step.answer == 0x8000 ? c.after : c.before)
          << "after a restart";
    };
    testsupport::FaultSweepResult result = testsupport::RunFaultSweep(sweep);
    for (TestFault fault : {TEST_FAULT_WRITE, TEST_FAULT_OPEN}) {
      const auto* seen = result.Of(fault);
      ASSERT_NE(seen, nullptr) << c.what;
      EXPECT_GT(seen->failures, 0) << c.what << ": no " << testsupport::FaultName(fault)
                                   << " fault was felt";
    }
  }
}

}  // namespace
}  // namespace win16::shell
