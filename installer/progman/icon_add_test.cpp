/*
 * Tests the ICONADD dialog against a recorded Program Manager. The fixture sets up one directory,
 * C:\APP, and two groups, Alpha and Beta. Each test adds AppEntry rows, runs the modal dialog,
 * drains the DDE traffic, and then compares the command log, the groups on disk and the dialog's
 * counters. The cancel tests use the g_before_execute hook to post IDCANCEL when the first additem
 * is about to run, and a ScriptDevice answers the confirmation question.
 */
#include "progman/icon_add.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <win16/input.h>
#include <win16/resource.h>

#include "progman/progman_dde.h"
#include "progman/progman_test_env.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"
#include "ui/gas_gauge.h"

namespace stager_test {
namespace {

using Log = std::vector<std::string>;

// One row for AddApps. An item is counted and searched for only when both selected and addIcon are
// nonzero. groupLetter 'A' names groupTable[0].
struct App {
  const char* fileName;
  const char* caption;
  WORD selected;
  WORD addIcon;
  char groupLetter;
};

class IconAddTest : public ProgmanClientTest {
 protected:
  // The base SetUp runs first because it supplies task_. groupMadeLast must be reset to -5 here
  // because the dialog's init does not reset it. If a test inherited an earlier test's last group
  // index, NextIconEntry would skip the delete and create for that group.
  void SetUp() override {
    ProgmanClientTest::SetUp();
    ClearSetupTables();
    setupState.instance = task_;
    CopyText(setupState.captionName, sizeof(setupState.captionName), "Test Setup");
    // The expected paths in every log start with this directory.
    CopyText(dirTable[0].path, sizeof(dirTable[0].path), "C:\\APP");
    setupState.dirCount = 1;
    AddGroup("Alpha", "ALPHA.GRP");
    AddGroup("Beta", "BETA.GRP");
    groupMadeLast = -5;
    ASSERT_NE(RegisterGasGauge(task_), 0);
    ASSERT_TRUE(RegisterDialogTemplate(task_, &iconAddDialog));
  }

  void AddGroup(const char* name, const char* file) {
    GroupEntry& g = groupTable[setupState.groupCount++];
    CopyText(g.name, sizeof(g.name), name);
    CopyText(g.groupFile, sizeof(g.groupFile), file);
  }

  // Rows are appended after any earlier rows. displayName copies the caption, so the dialog shows
  // the caption while the item is added.
  void AddApps(const std::vector<App>& apps) {
    for (const App& app : apps) {
      AppEntry& e = appTable[setupState.appCount++];
      e.selected = app.selected;
      e.addIcon = app.addIcon;
      e.groupLetter = app.groupLetter;
      e.dirLetter = '0';
      CopyText(e.fileName, sizeof(e.fileName), app.fileName);
      CopyText(e.itemCaption, sizeof(e.itemCaption), app.caption);
      CopyText(e.displayName, sizeof(e.displayName), app.caption);
    }
  }

  // Returns the EndDialog result: 1 when IDOK finishes the run, 0 when a cancel is confirmed.
  int RunIconAdd() {
    return DialogBox(task_, "ICONADD", 0, ICONCOPYDLGPROC);
  }

  // Returns 0xFFFF when no gauge window has been created.
  WORD GaugePos() { return iconGauge ? GetWindowWord(iconGauge, GAUGE_POS) : 0xFFFF; }
};

// The rows are listed B, A, B, yet Alpha is made first. The group cursor starts at -1, and that
// first pass matches nothing. Group 0 then finds A1 at index 1. Group 1 finds B1 and B2. The run
// finishes when iconDoneCount reaches iconTotal, which is 3.
TEST_F(IconAddTest, GroupsInTableOrderEachDeletedThenCreated) {
  AddApps({{"B1.EXE", "B one", 1, 1, 'B'},
           {"A1.EXE", "A one", 1, 1, 'A'},
           {"B2.EXE", "B two", 1, 1, 'B'}});
  HWND progman = StartRecordedProgman();
  ASSERT_EQ(RunIconAdd(), 1);
  DrainDde();
  const Log expected = {"initiate",
                        "[deletegroup(Alpha)]",
                        "[creategroup(Alpha,C:\\WINDOWS\\ALPHA.GRP)]",
                        "[additem(C:\\APP\\A1.EXE,A one,C:\\APP\\A1.EXE,0)]",
                        "[deletegroup(Beta)]",
                        "[creategroup(Beta,C:\\WINDOWS\\BETA.GRP)]",
                        "[additem(C:\\APP\\B1.EXE,B one,C:\\APP\\B1.EXE,0)]",
                        "[additem(C:\\APP\\B2.EXE,B two,C:\\APP\\B2.EXE,0)]",
                        "[exitprogman(1)]"};
  EXPECT_EQ(g_progman_log, expected) << "received:\n" << Joined(g_progman_log);
  EXPECT_EQ(GroupsOnDisk(), "Alpha{A one}|Beta{B one,B two}");
  EXPECT_FALSE(IsWindow(progman));
  EXPECT_EQ(iconTotal, 3);
  EXPECT_EQ(iconDoneCount, 3);
}

// iconTotal counts DIGIT, PAST and OK (3), because it ignores groups. Only OK is found.
// NextIconEntry then runs out of groups and the dialog finishes with iconDoneCount at 1.
TEST_F(IconAddTest, OnlySelectedEntriesOfExistingGroupsGetItems) {
  AddApps({{"NOTSEL.EXE", "Not selected", 0, 1, 'A'},  // not counted
           {"DIGIT.EXE", "Digit group", 1, 1, '1'},     // below 'A': no group
           {"PAST.EXE", "Past the last", 1, 1, 'C'},    // no GroupEntry C
           {"NOICON.EXE", "No icon", 1, 0, 'A'},
           {"OK.EXE", "Fine", 1, 1, 'A'}});
  StartRecordedProgman();
  ASSERT_EQ(RunIconAdd(), 1) << "the dialog still finishes";
  DrainDde();
  EXPECT_EQ(iconTotal, 3);
  EXPECT_EQ(iconDoneCount, 1) << "the gauge stops short of its range";
  EXPECT_EQ(GroupsOnDisk(), "Alpha{Fine}");
  const Log expected = {"initiate", "[deletegroup(Alpha)]",
                        "[creategroup(Alpha,C:\\WINDOWS\\ALPHA.GRP)]",
                        "[additem(C:\\APP\\OK.EXE,Fine,C:\\APP\\OK.EXE,0)]", "[exitprogman(1)]"};
  EXPECT_EQ(g_progman_log, expected) << "received:\n" << Joined(g_progman_log);
}

TEST_F(IconAddTest, APathThatDoesNotFitIsLeftOut) {
  // 63 characters of directory, a backslash and 12 of file name fit 81...
  std::string dir = "C:\\" + std::string(60, 'D');
  CopyText(dirTable[0].path, sizeof(dirTable[0].path), dir.c_str());
  AddApps({{"TWELVE12.EXE", "Fits", 1, 1, 'A'}});
  // ...and 18 more characters do not.
  AddApps({{"EIGHTEEN_CHARS.EXE", "Too long", 1, 1, 'A'}});
  char path[ITEM_PATH_SIZE];
  EXPECT_TRUE(FormatItemPath(path, dir.c_str(), "TWELVE12.EXE"));
  EXPECT_EQ(strlen(path), 76u);
  // 63 + 1 + 17 = 81 characters is the most the 82 bytes hold.
  EXPECT_TRUE(FormatItemPath(path, dir.c_str(), std::string(17, 'x').c_str()));
  EXPECT_EQ(strlen(path), 81u);
  EXPECT_FALSE(FormatItemPath(path, dir.c_str(), std::string(18, 'x').c_str()));
  // A rejected path leaves the buffer empty instead of truncated.
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(FormatItemPath(path, NULL, "A.EXE"));
  StartRecordedProgman();
  ASSERT_EQ(RunIconAdd(), 1);
  DrainDde();
  EXPECT_EQ(GroupsOnDisk(), "Alpha{Fits}");
  EXPECT_EQ(iconDoneCount, 2);
}

// Esc in the middle of the work: Program Manager posts the dialog its
// cancel command when the first item reaches it, as the dialog manager does
// for Esc; the question is answered by script.
HWND g_icon_dialog = 0;

// IDCANCEL is posted while the dialog waits for the additem acknowledgement. DdeWaitReply takes
// only DDE messages, so the cancel stays queued until the PeekMessage loop after the item. With
// "Yes", the run stops there with result 0. With "No", it continues to the end.
TEST_F(IconAddTest, CancelAsksAndExitsProgramManagerFirst) {
  const struct {
    const char* answer;
    int result;
    Log log;
    const char* groups;
  } rows[] = {
      {"Yes", 0,
       {"initiate", "[deletegroup(Alpha)]", "[creategroup(Alpha,C:\\WINDOWS\\ALPHA.GRP)]",
        "[additem(C:\\APP\\A1.EXE,A one,C:\\APP\\A1.EXE,0)]", "[exitprogman(1)]"},
       "Alpha{A one}"},
      {"No", 1,
       {"initiate", "[deletegroup(Alpha)]", "[creategroup(Alpha,C:\\WINDOWS\\ALPHA.GRP)]",
        "[additem(C:\\APP\\A1.EXE,A one,C:\\APP\\A1.EXE,0)]", "[deletegroup(Beta)]",
        "[creategroup(Beta,C:\\WINDOWS\\BETA.GRP)]",
        "[additem(C:\\APP\\B1.EXE,B one,C:\\APP\\B1.EXE,0)]", "[exitprogman(1)]"},
       "Alpha{A one}|Beta{B one}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    // Each row starts from fresh tables, a fresh conversation and groupMadeLast reset to -5.
    TearDown();
    SetUp();
    AddApps({{"A1.EXE", "A one", 1, 1, 'A'}, {"B1.EXE", "B one", 1, 1, 'B'}});
    StartRecordedProgman();
    win16::ScriptDevice device;
    ASSERT_TRUE(device.Load(std::string("answer ") + row.answer + "\n"));
    win16::SetInputDevice(&device);
    g_icon_dialog = 0;
    // The lambda captures nothing, so the window it finds is kept in the global g_icon_dialog. The
    // zero check makes sure only one cancel is posted per row.
    g_before_execute = [](const std::string& text) {
      if (text.rfind("[additem(", 0) == 0 && g_icon_dialog == 0) {
        g_icon_dialog = win16::input::FindTopWindow("ICONADD");
        PostMessage(g_icon_dialog, WM_COMMAND, IDCANCEL, 0);
      }
    };
    EXPECT_EQ(RunIconAdd(), row.result);
    win16::SetInputDevice(nullptr);
    g_before_execute = nullptr;
    DrainDde();
    EXPECT_NE(g_icon_dialog, 0);
    // An empty script proves that ConfirmExit asked its question.
    EXPECT_EQ(device.remaining(), 0u) << "the question was asked";
    EXPECT_EQ(g_progman_log, row.log) << "received:\n" << Joined(g_progman_log);
    EXPECT_EQ(GroupsOnDisk(), row.groups);
  }
}

// iconCancelled is reset in the dialog's init. Without that reset, the third run would return at
// its first command and add no item.
TEST_F(IconAddTest, ARunAfterACancelledOneAddsEveryItem) {
  // A host may run the installer twice in one process, clearing the
  // installer's tables and conversation between the runs: the dialog itself
  // forgets that the last run was cancelled.
  const Log whole = {"initiate",
                     "[deletegroup(Alpha)]",
                     "[creategroup(Alpha,C:\\WINDOWS\\ALPHA.GRP)]",
                     "[additem(C:\\APP\\A1.EXE,A one,C:\\APP\\A1.EXE,0)]",
                     "[deletegroup(Beta)]",
                     "[creategroup(Beta,C:\\WINDOWS\\BETA.GRP)]",
                     "[additem(C:\\APP\\B1.EXE,B one,C:\\APP\\B1.EXE,0)]",
                     "[exitprogman(1)]"};
  struct Run {
    const char* name;
    bool cancel;
    int result;
    // In the cancelled run, 4 entries cover everything up to the first additem. The exitprogman
    // sent by the cancel is appended after them.
    size_t logged;  // how much of `whole` Program Manager receives
  };
  const Run runs[] = {
      {"first, to the end", false, 1, whole.size()},
      {"second, cancelled at the first item", true, 0, 4},
      {"third, to the end", false, 1, whole.size()},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    // As the launcher does between runs: a fresh desktop, cleared tables and
    // conversation.
    TearDown();
    SetUp();
    AddApps({{"A1.EXE", "A one", 1, 1, 'A'}, {"B1.EXE", "B one", 1, 1, 'B'}});
    StartRecordedProgman();
    win16::ScriptDevice device;
    // The runs that are not cancelled get an empty script, because no question should be asked.
    ASSERT_TRUE(device.Load(run.cancel ? "answer Yes\n" : ""));
    win16::SetInputDevice(&device);
    g_icon_dialog = 0;
    g_before_execute = nullptr;
    if (run.cancel)
      g_before_execute = [](const std::string& text) {
        if (text.rfind("[additem(", 0) == 0 && g_icon_dialog == 0) {
          g_icon_dialog = win16::input::FindTopWindow("ICONADD");
          PostMessage(g_icon_dialog, WM_COMMAND, IDCANCEL, 0);
        }
      };
    EXPECT_EQ(RunIconAdd(), run.result);
    win16::SetInputDevice(nullptr);
    g_before_execute = nullptr;
    DrainDde();
    Log expected(whole.begin(), whole.begin() + run.logged);
    if (run.cancel) expected.push_back("[exitprogman(1)]");
    EXPECT_EQ(g_progman_log, expected) << "received:\n" << Joined(g_progman_log);
    // The cancel is handled after the counter has advanced, so the cancelled run still counts its
    // one item.
    EXPECT_EQ(iconDoneCount, run.cancel ? 1 : 2);
  }
}

// With no conversation, ProgmanGroup returns 0 and ProgmanAddItem refuses every item. ProgmanExit
// sends nothing. The counter still advances, so the dialog reaches its total and ends with 1.
TEST_F(IconAddTest, WithoutProgramManagerNothingWaits) {
  // No Program Manager can be started: the group commands open nothing,
  // the items and the exit are skipped, the dialog finishes.
  Reopen();
  ASSERT_NE(task_, 0);
  // Cleared so that the first group command tries to connect afresh.
  conversationWindow = 0;
  // The dialog needs the DDE client window, the gauge class and the ICONADD template registered
  // before RunIconAdd.
  ASSERT_NE(RegisterDdeClient(task_), 0);
  ASSERT_NE(RegisterGasGauge(task_), 0);
  ASSERT_TRUE(RegisterDialogTemplate(task_, &iconAddDialog));
  AddApps({{"A1.EXE", "A one", 1, 1, 'A'}, {"B1.EXE", "B one", 1, 1, 'B'}});
  EXPECT_EQ(RunIconAdd(), 1);
  EXPECT_EQ(iconDoneCount, 2);
  EXPECT_EQ(GroupsOnDisk(), "");
}

}  // namespace
}  // namespace stager_test
