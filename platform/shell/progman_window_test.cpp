/*
 * Tests of the Program Manager window, driven through DDE from a test client window whose
 * procedure only logs each DDE message into g_received. The fixture starts progman.exe through
 * WinExec. Its helpers open a conversation, post an execute block and pump DDE messages until its
 * acknowledgement arrives, or drain what is still queued. The cases cover atom ownership, the
 * acknowledgement status and block handle, refusal of windows without a conversation, terminate,
 * exitprogman saving the placement and ending the window, placement and groups read back on a new
 * start, and a table for ParseWindowPlacement.
 */
#include "shell/progman_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/shell.h>

#include "shell/progman_group_file.h"
#include "shell/progman_server.h"
#include "shell/progman_test_machine.h"

namespace win16::shell {
namespace {

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Shared by the client procedure and the tests; cleared in SetUp, TearDown and before each checked
// step, so indexes count from the step under test.
std::vector<Received> g_received;  // what the test client window got, in order

// Only WM_DDE_FIRST..WM_DDE_LAST are logged and left unanswered, so the server's acknowledgements
// stay visible in order.
LRESULT TestClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_DDE_FIRST && msg <= WM_DDE_LAST) {
    g_received.push_back({msg, wParam, lParam});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string Describe(const std::vector<Received>& log) {
  std::string s;
  for (const Received& r : log) {
    char line[96];
    snprintf(line, sizeof(line), "msg 0x%X from %u lParam 0x%lX\n", r.msg, r.wParam,
             static_cast<unsigned long>(r.lParam));
    s += line;
  }
  return s;
}

// A rectangle as "left top right bottom", so that a wrong one shows whole.
std::string Sides(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

class ProgmanWindowTest : public ProgmanMachineTest {
 protected:
  // stranger_ never sends WM_DDE_INITIATE, so it stands for a window without a conversation.
  // ShellRegisterProgman must run before StartProgman's WinExec can find progman.exe.
  void SetUp() override {
    ProgmanMachineTest::SetUp();
    g_received.clear();
    WNDCLASS wc = {};
    wc.lpfnWndProc = TestClientProc;
    wc.hInstance = task_;
    wc.lpszClassName = "TestDdeClient";
    ASSERT_NE(RegisterClass(&wc), 0);
    client_ = CreateWindow("TestDdeClient", "", 0, 0, 0, 0, 0, 0, 0, task_, nullptr);
    stranger_ = CreateWindow("TestDdeClient", "", 0, 0, 0, 0, 0, 0, 0, task_, nullptr);
    ASSERT_NE(client_, 0);
    ASSERT_TRUE(ShellRegisterProgman());
  }

  void TearDown() override {
    g_received.clear();
    ProgmanMachineTest::TearDown();
  }

  // WinExec gives 32 or more on success; TaskSetCurrent then makes the test task current again
  // before the window is looked up by its class.
  HWND StartProgman() {
    EXPECT_GE(WinExec("progman.exe", SW_SHOWNORMAL), 32u);
    TaskSetCurrent(task_);
    progman_ = FindWindow("PROGMAN", nullptr);
    EXPECT_NE(progman_, 0);
    return progman_;
  }

  // Sends WM_DDE_INITIATE from `from` with the two names; the atoms of
  // the request are deleted again, those of any answer stay in the log.
  void Initiate(HWND from, const char* app, const char* topic) {
    // A null name becomes atom 0, which the server takes as any application or topic.
    ATOM a = app ? GlobalAddAtom(app) : 0;
    ATOM t = topic ? GlobalAddAtom(topic) : 0;
    SendMessage(progman_, WM_DDE_INITIATE, from, MAKELPARAM(a, t));
    // SendMessage returns only after the server has handled the request, so the request's atoms
    // can go at once; the answer holds atoms the server added itself.
    if (a) GlobalDeleteAtom(a);
    if (t) GlobalDeleteAtom(t);
  }

  // Deletes the atoms of every initiate answer in the log.
  void DeleteAnswerAtoms() {
    for (const Received& r : g_received) {
      // An initiate answer has atoms in both words. An execute acknowledgement has 0x8000 or 0 in
      // its low word, below MAXINTATOM, so it is skipped.
      if (r.msg == WM_DDE_ACK && (r.lParam & 0xFFFF) >= MAXINTATOM) {
        GlobalDeleteAtom(LOWORD(r.lParam));
        GlobalDeleteAtom(HIWORD(r.lParam));
      }
    }
  }

  // Posts the command text from `from` and waits, taking only DDE
  // messages, until the acknowledgement arrives; returns it (its lParam),
  // or -1 when the wait ends without one.
  LPARAM Execute(HWND from, const std::string& text, HGLOBAL* block_out = nullptr) {
    // The block holds the text and its zero, as the server reads up to the zero or the block's
    // end.
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, text.size() + 1);
    char* p = static_cast<char*>(GlobalLock(block));
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (block_out) *block_out = block;
    // Only messages logged after this point count, so an acknowledgement from an earlier step is
    // not taken for this one.
    size_t seen = g_received.size();
    EXPECT_TRUE(PostMessage(progman_, WM_DDE_EXECUTE, from, MAKELPARAM(0, block)));
    LPARAM ack = -1;
    MSG msg;
    while (ack == -1 && GetMessage(&msg, 0, WM_DDE_FIRST, WM_DDE_LAST) > 0) {
      DispatchMessage(&msg);
      for (size_t i = seen; i < g_received.size(); ++i) {
        if (g_received[i].msg == WM_DDE_ACK) ack = g_received[i].lParam;
      }
    }
    // Only the handle's value is compared afterwards, so the block can be freed once the
    // acknowledgement is in.
    GlobalFree(block);
    return ack;
  }

  // Takes every DDE message still queued for the test task.
  void Drain() {
    // PeekMessage with PM_REMOVE never waits. After exitprogman, Execute stops at the
    // acknowledgement, and the terminate posted after it is still queued.
    MSG msg;
    while (PeekMessage(&msg, 0, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) DispatchMessage(&msg);
  }

  // ProgmanListGroups returns the full count even past the buffer, so this is the number of groups
  // on the machine.
  int GroupCount() {
    PROGMANGROUPINFO groups[PROGMAN_MAXGROUPS];
    return ProgmanListGroups(groups, PROGMAN_MAXGROUPS);
  }

  HWND client_ = 0;
  HWND stranger_ = 0;
  HWND progman_ = 0;
};

TEST_F(ProgmanWindowTest, InitiateIsAnsweredWithItsOwnAtoms) {
  StartProgman();
  Initiate(client_, "PROGMAN", "PROGMAN");
  ASSERT_EQ(g_received.size(), 1u) << Describe(g_received);
  const Received& ack = g_received[0];
  EXPECT_EQ(ack.msg, WM_DDE_ACK);
  EXPECT_EQ(ack.wParam, progman_);
  char name[16];
  ASSERT_GT(GlobalGetAtomName(LOWORD(ack.lParam), name, sizeof(name)), 0u);
  EXPECT_STREQ(name, "PROGMAN");
  ASSERT_GT(GlobalGetAtomName(HIWORD(ack.lParam), name, sizeof(name)), 0u);
  EXPECT_STREQ(name, "PROGMAN");
  // The answer's atoms are the client's to delete; then none is left.
  DeleteAnswerAtoms();
  // "PROGMAN" was added twice by Initiate and twice by the server, and deleted twice each time, so
  // no reference is left.
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
}

TEST_F(ProgmanWindowTest, InitiateForAnotherServiceIsNotAnswered) {
  StartProgman();
  const struct {
    const char* app;
    const char* topic;
    bool answered;
  } rows[] = {
      {"progman", "Progman", true},
      {nullptr, nullptr, true},  // 0 atoms ask for any service
      {"PROGMAN", nullptr, true},
      {"EXCEL", "PROGMAN", false},
      {"PROGMAN", "System", false},
  };
  // The rows show that names match without regard to case, that atom 0 matches anything, and that
  // any other application or topic gets no answer.
  for (const auto& row : rows) {
    g_received.clear();
    Initiate(client_, row.app, row.topic);
    EXPECT_EQ(g_received.size(), row.answered ? 1u : 0u)
        << (row.app ? row.app : "0") << "/" << (row.topic ? row.topic : "0");
    DeleteAnswerAtoms();
  }
  // No atom is left over across the rows, answered or not.
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
}

TEST_F(ProgmanWindowTest, ExecuteIsAcknowledgedWithTheBlockHandle) {
  StartProgman();
  Initiate(client_, "PROGMAN", "PROGMAN");
  DeleteAnswerAtoms();
  const struct {
    const char* block;
    WORD status;
  } rows[] = {
      {"[deletegroup(Tools)]", 0},
      {"[creategroup(Tools,C:\\WINDOWS\\TOOLS.GRP)]", 0x8000},
      {"[additem(C:\\APP\\APP.EXE,My App,C:\\APP\\APP.EXE,0)]", 0x8000},
      {"[additem(C:\\APP\\APP.EXE,My App", 0},
      {"[nosuchcommand(1)]", 0},
  };
  // The rows run in order on one server. deletegroup of an absent Tools fails, creategroup
  // succeeds, and additem lands in Tools. The cut-off block and the unknown command fail, so Tools
  // ends with one item.
  for (const auto& row : rows) {
    HGLOBAL block = 0;
    LPARAM ack = Execute(client_, row.block, &block);
    EXPECT_EQ(LOWORD(ack), row.status) << row.block;
    EXPECT_EQ(HIWORD(ack), block) << row.block;
  }
  PROGMANITEMINFO items[2];
  EXPECT_EQ(ProgmanListItems("Tools", items, 2), 1);
}

TEST_F(ProgmanWindowTest, ExecuteFromAWindowWithoutAConversationIsRefused) {
  StartProgman();
  // stranger_ never initiated, so the block is refused and no group is made.
  LPARAM ack = Execute(stranger_, "[creategroup(Tools,TOOLS.GRP)]");
  EXPECT_EQ(LOWORD(ack), 0);
  EXPECT_EQ(GroupCount(), 0);
}

TEST_F(ProgmanWindowTest, TerminateIsAnsweredAndEndsTheConversation) {
  StartProgman();
  Initiate(client_, "PROGMAN", "PROGMAN");
  DeleteAnswerAtoms();
  g_received.clear();
  // The server answers a terminate with its own and drops the client, so the later execute is
  // refused.
  PostMessage(progman_, WM_DDE_TERMINATE, client_, 0);
  MSG msg;
  ASSERT_GT(GetMessage(&msg, 0, WM_DDE_FIRST, WM_DDE_LAST), 0);
  DispatchMessage(&msg);
  ASSERT_EQ(g_received.size(), 1u) << Describe(g_received);
  EXPECT_EQ(g_received[0].msg, WM_DDE_TERMINATE);
  EXPECT_EQ(g_received[0].wParam, progman_);
  // The conversation is over: a later command is refused.
  EXPECT_EQ(LOWORD(Execute(client_, "[creategroup(Tools,TOOLS.GRP)]")), 0);
  EXPECT_EQ(GroupCount(), 0);
}

TEST_F(ProgmanWindowTest, ExitprogmanAcknowledgesTerminatesAndEnds) {
  StartProgman();
  Initiate(client_, "PROGMAN", "PROGMAN");
  DeleteAnswerAtoms();
  ASSERT_EQ(LOWORD(Execute(client_, "[creategroup(Tools,TOOLS.GRP)]")), 0x8000);
  RECT rc;
  GetWindowRect(progman_, &rc);
  g_received.clear();
  // exitprogman(1) asks for a save: the placement is written as the window rectangle and 1,
  // SW_SHOWNORMAL, since the window is not maximized. The acknowledgement comes before the
  // terminate.
  EXPECT_EQ(LOWORD(Execute(client_, "[exitprogman(1)]")), 0x8000);
  Drain();
  ASSERT_EQ(g_received.size(), 2u) << Describe(g_received);
  EXPECT_EQ(g_received[0].msg, WM_DDE_ACK);
  EXPECT_EQ(g_received[1].msg, WM_DDE_TERMINATE);
  EXPECT_EQ(g_received[1].wParam, progman_);
  EXPECT_FALSE(IsWindow(progman_));
  EXPECT_EQ(FindWindow("PROGMAN", nullptr), 0);
  // The group outlives the window, as ProgmanListGroups loads the groups from the machine's files.
  EXPECT_EQ(GroupCount(), 1);
  char value[80];
  GetPrivateProfileString("Settings", "Window", "", value, sizeof(value), "PROGMAN.INI");
  char expected[80];
  snprintf(expected, sizeof(expected), "%d %d %d %d 1", rc.left, rc.top, rc.right, rc.bottom);
  EXPECT_STREQ(value, expected);
}

TEST_F(ProgmanWindowTest, WindowIsPlacedFromProgmanIni) {
  // The third and fourth numbers are the right and bottom edges, so the window is 512 by 336 and
  // the rectangle comes back unchanged.
  ASSERT_TRUE(WritePrivateProfileString("Settings", "Window", "64 48 576 384 1", "progman.ini"));
  StartProgman();
  RECT rc;
  GetWindowRect(progman_, &rc);
  EXPECT_EQ(Sides(rc), "64 48 576 384");
  EXPECT_TRUE(IsWindowVisible(progman_));
  // A second start brings up the running Program Manager, no second one.
  EXPECT_GE(WinExec("progman.exe", SW_SHOWNORMAL), 32u);
  TaskSetCurrent(task_);
  EXPECT_EQ(FindWindow("PROGMAN", nullptr), progman_);
  EXPECT_TRUE(IsWindow(progman_));
}

// Program Manager started again reads back what the last one left: the
// place of its window and every group with its items, in their order.
TEST_F(ProgmanWindowTest, AStartAfterExitShowsTheGroupsAndThePlaceItWasLeftWith) {
  StartProgman();
  Initiate(client_, "PROGMAN", "PROGMAN");
  DeleteAnswerAtoms();
  ASSERT_EQ(LOWORD(Execute(client_, "[creategroup(Tools,TOOLS.GRP)][additem(TOOL.EXE,Tool)]"
                                    "[additem(EDIT.EXE,Editor)][creategroup(Games,GAMES.GRP)]"
                                    "[additem(CARDS.EXE,Cards)]")),
            0x8000);
  // Saved as "32 24 432 324 1", which the next start must read back as the same rectangle.
  MoveWindow(progman_, 32, 24, 400, 300, TRUE);
  ASSERT_EQ(LOWORD(Execute(client_, "[exitprogman(1)]")), 0x8000);
  Drain();
  ASSERT_EQ(FindWindow("PROGMAN", nullptr), 0);

  StartProgman();
  RECT rc;
  GetWindowRect(progman_, &rc);
  EXPECT_EQ(Sides(rc), "32 24 432 324");
  // Non-null only while a Program Manager window exists.
  ProgmanServer* server = RunningProgmanServer();
  ASSERT_NE(server, nullptr);
  std::string shown;
  for (const ProgmanGroup& g : server->groups()) {
    shown += g.name + ":";
    for (const ProgmanItem& item : g.items) shown += " " + item.caption;
    shown += ";";
  }
  // Each additem goes into the group created last, and groups and items keep their order.
  EXPECT_EQ(shown, "Tools: Tool Editor;Games: Cards;");
}

// Counts starts of tool.exe; ToolMain returns at once.
int g_tool_starts = 0;
int ToolMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ++g_tool_starts;
  return 0;
}

// A double click on an item runs it; a disabled Program Manager (as the
// installer leaves it during its conversation) takes no such input.
TEST_F(ProgmanWindowTest, ADisabledWindowTakesNoInput) {
  ASSERT_TRUE(DesktopRegisterProgram("tool.exe", ToolMain));
  StartProgman();
  Initiate(client_, "PROGMAN", "PROGMAN");
  DeleteAnswerAtoms();
  ASSERT_EQ(LOWORD(Execute(client_, "[creategroup(Tools,TOOLS.GRP)][additem(TOOL.EXE,Tool)]")),
            0x8000);
  UpdateWindow(progman_);
  HDC dc = GetDC(progman_);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  ReleaseDC(progman_, dc);
  // The item's icon lies in the group's window, below its title bar.
  int item_y = 8 + 1 + tm.tmHeight + tm.tmExternalLeading + 4 + 4 + 16;
  // Frame left 8, the cell starts 4 inside it, and the icon's centre lies 22 + 16 = 38 into the
  // 76-pixel cell.
  int item_x = 8 + 4 + 38;
  const struct {
    BOOL enabled;
    int starts;
  } rows[] = {{FALSE, 0}, {TRUE, 1}};
  for (const auto& row : rows) {
    g_tool_starts = 0;
    EnableWindow(progman_, row.enabled);
    PostMessage(progman_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item_x, item_y));
    // Lets the Program Manager task take the posted click; the test expects no start while
    // disabled and exactly one while enabled.
    Yield();
    TaskSetCurrent(task_);
    EXPECT_EQ(g_tool_starts, row.starts) << "enabled " << row.enabled;
  }
}

TEST(ProgmanPlacementTest, ParsesTheWindowValue) {
  const struct {
    const char* text;
    bool ok;
    WindowPlacement expected;
  } rows[] = {
      {"64 48 576 384 1", true, {64, 48, 512, 336, SW_SHOWNORMAL}},
      {"0 0 640 480 3", true, {0, 0, 640, 480, SW_SHOWMAXIMIZED}},
      {"10 20 110 220", true, {10, 20, 100, 200, SW_SHOWNORMAL}},
      {"-4 -4 644 484 2", true, {-4, -4, 648, 488, SW_SHOWNORMAL}},
      {"", false, {}},
      {"64 48 576", false, {}},
      {"64 48 64 384 1", false, {}},
      {"a b c d", false, {}},
  };
  for (const auto& row : rows) {
    WindowPlacement p = {};
    ASSERT_EQ(ParseWindowPlacement(row.text, &p), row.ok) << row.text;
    if (!row.ok) continue;
    EXPECT_EQ(p.x, row.expected.x) << row.text;
    EXPECT_EQ(p.y, row.expected.y) << row.text;
    EXPECT_EQ(p.width, row.expected.width) << row.text;
    EXPECT_EQ(p.height, row.expected.height) << row.text;
    EXPECT_EQ(p.show, row.expected.show) << row.text;
  }
}

}  // namespace
}  // namespace win16::shell
