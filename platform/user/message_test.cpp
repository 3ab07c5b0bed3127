// Queues, sending across tasks, filtered and nested loops, timers on the
// virtual clock, WM_QUIT, and the wait that can never end.
#include <string>
#include <vector>

#include "user/user_fixture.h"
#include "win16/spy.h"

namespace {

// One record per logged call to LogProc. Tests index Log() by position, so the order of the
// entries is the order of the calls.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  HINSTANCE task;      // current task inside the procedure
  // Holds InSendMessage() as seen inside the procedure. It is TRUE in the cross-task send test and
  // FALSE when the sender's own task is current.
  BOOL in_send;
};

// A function-local static shared by every test in this file. SetUp clears it, so each test starts
// with an empty log.
std::vector<Seen>& Log() {
  static std::vector<Seen> v;
  return v;
}

LRESULT LogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Only these messages are logged, so creation, sizing and other default traffic never appears,
  // and Log()[0] is the first message a test cares about.
  if (m == WM_USER + 1 || m == WM_USER + 2 || m == WM_TIMER || m == WM_COMMAND ||
      (m >= WM_DDE_FIRST && m <= WM_DDE_LAST))
    Log().push_back(Seen{h, m, w, TaskGetCurrent(), InSendMessage()});
  return DefWindowProc(h, m, w, l);
}

class MessageTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    Log().clear();
    WNDCLASS wc = {};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = "LogWindow";
    // The class is registered under the fixture's task_, yet MakeLogWindow also makes windows of
    // it for other tasks.
    wc.hInstance = task_;
    ASSERT_TRUE(RegisterClass(&wc));
  }
  HWND MakeLogWindow(HINSTANCE task, const char* title = "log") {
    // CreateWindow runs as the current task, so switching to task first makes the new window
    // belong to it. The previous task is restored so the caller's context is unchanged.
    HINSTANCE prev = TaskSetCurrent(task);
    HWND h = CreateWindow("LogWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, task,
                          nullptr);
    TaskSetCurrent(prev);
    return h;
  }
  static std::vector<UINT> Messages() {
    std::vector<UINT> v;
    for (const Seen& s : Log()) v.push_back(s.msg);
    return v;
  }
};

// A send to a window of another task runs its procedure with that task current and InSendMessage
// TRUE. A send to our own window is a direct call, with InSendMessage FALSE.
TEST_F(MessageTest, SendMessageRunsTheReceiverAsItsTask) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  HWND theirs = MakeLogWindow(other);
  HWND mine = MakeLogWindow(task_);
  SendMessage(theirs, WM_USER + 1, 7, 0);
  SendMessage(mine, WM_USER + 2, 8, 0);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].task, other);
  EXPECT_TRUE(Log()[0].in_send);
  EXPECT_EQ(Log()[1].task, task_);
  EXPECT_FALSE(Log()[1].in_send);
  EXPECT_EQ(TaskGetCurrent(), task_);  // back after the call
}

TEST_F(MessageTest, FindWindowComparesClassesWithoutRegardToCase) {
  HWND top = MakeLogWindow(task_, "Program Manager");
  HWND child = CreateWindow("LogWindow", "Inner", WS_CHILD, 0, 0, 10, 10, top, (HMENU)1, task_,
                            nullptr);
  ASSERT_NE(child, 0);
  // Each row gives the class and title passed to FindWindow and the window it must return. Class
  // names match in any case, titles only exactly, and the child "Inner" is never found.
  struct Row {
    const char* cls;
    const char* title;
    HWND expect;
  } rows[] = {
      {"LogWindow", nullptr, top},     {"LOGWINDOW", nullptr, top},
      {"logwindow", "Program Manager", top}, {nullptr, "Program Manager", top},
      {nullptr, "program manager", 0}, {"LogWindow", "Inner", 0},
      {"NoSuchClass", nullptr, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FindWindow(r.cls, r.title), r.expect)
        << (r.cls ? r.cls : "NULL") << " / " << (r.title ? r.title : "NULL");
  // Destroying the parent takes the child with it, and the class search then finds nothing.
  DestroyWindow(top);
  EXPECT_EQ(FindWindow("LogWindow", nullptr), 0);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(MessageTest, RangeFilterLeavesEveryOtherMessageQueued) {
  HWND w = MakeLogWindow(task_);
  PostMessage(w, WM_USER + 1, 1, 0);
  PostMessage(w, WM_DDE_ACK, 2, 0);
  PostMessage(w, WM_COMMAND, 201, 0);
  PostMessage(w, WM_DDE_DATA, 3, 0);
  MSG m;
  // The range filter skips the WM_USER+1 ahead of it and takes the two DDE messages in posting
  // order, leaving WM_USER+1 and WM_COMMAND queued.
  ASSERT_TRUE(GetMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST));
  EXPECT_EQ(m.message, (UINT)WM_DDE_ACK);
  ASSERT_TRUE(GetMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST));
  EXPECT_EQ(m.message, (UINT)WM_DDE_DATA);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE));
  // The others are still there, in their order.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 1));
  // A window filter of w matches every post here, so the oldest remaining message comes first.
  ASSERT_TRUE(PeekMessage(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 1));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_COMMAND);
  EXPECT_EQ(m.wParam, 201);
}

// A DDE-style exchange inside a modal dialog: the dialog posts itself a
// step, sends a command to a server window of another task (which answers
// by posting back), and waits only for DDE messages. The step must wait
// until the reply has come, and the dialog loop must then run it.
const DIALOGRES kEmpty = {"NESTED", "Nested", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                          100, 40, nullptr, 0};
// The second task's server window. NestedProc posts to it and checks the ACK's wParam against it.
HWND g_server = 0;
std::vector<std::string> g_order;

LRESULT ServerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DDE_EXECUTE) {
    g_order.push_back("server got execute");
    // w is the dialog's handle from the execute post. The reply keeps the execute's high word (77)
    // and puts 0x8000 in the low word, which NestedProc reports as 32768.
    PostMessage((HWND)w, WM_DDE_ACK, h, MAKELPARAM(0x8000, HIWORD(l)));
  }
  return DefWindowProc(h, m, w, l);
}

BOOL NestedProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // Queued before the wait. The DDE filter below leaves it alone, so it runs only once the
    // dialog's own loop takes over.
    PostMessage(hdlg, WM_COMMAND, 201, 0);
    PostMessage(g_server, WM_DDE_EXECUTE, hdlg, MAKELPARAM(0, 77));
    MSG m;
    // The server belongs to another task, so this wait is satisfied only if GetMessage runs that
    // task's window procedure while we are blocked.
    while (GetMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST)) {
      DispatchMessage(&m);
      if (m.message == WM_DDE_ACK && m.wParam == g_server) {
        g_order.push_back("ack status " + std::to_string(LOWORD(m.lParam)));
        break;
      }
    }
    return TRUE;
  }
  if (msg == WM_COMMAND && wParam == 201) {
    g_order.push_back("step 201");
    EndDialog(hdlg, 201);
    return TRUE;
  }
  return FALSE;
}

TEST_F(MessageTest, NestedDdeWaitInsideAModalDialog) {
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kEmpty));
  HINSTANCE other = TaskCreate("PROGMAN", "C:\\WINDOWS\\PROGMAN.EXE");
  TaskSetCurrent(other);
  WNDCLASS wc = {};
  wc.lpfnWndProc = ServerProc;
  wc.lpszClassName = "Progman";
  wc.hInstance = other;
  ASSERT_TRUE(RegisterClass(&wc));
  g_server = CreateWindow("Progman", "Program Manager", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0,
                          other, nullptr);
  TaskSetCurrent(task_);
  g_order.clear();
  // The expected order is: the server handles the execute, the ACK ends the inner loop, and only
  // then does the modal loop deliver WM_COMMAND 201, whose EndDialog value becomes DialogBox's
  // result.
  EXPECT_EQ(DialogBox(task_, "NESTED", 0, NestedProc), 201);
  EXPECT_EQ(g_order,
            std::vector<std::string>({"server got execute", "ack status 32768", "step 201"}));
}

TEST_F(MessageTest, TimersFireOnTheVirtualClock) {
  HWND w = MakeLogWindow(task_);
  DWORD start = ClockNow();
  // SetTimer on a window returns the id passed in.
  ASSERT_EQ(SetTimer(w, 1, 1500, nullptr), 1);
  ASSERT_EQ(SetTimer(w, 2, 500, nullptr), 2);
  struct Fire {
    WPARAM id;
    DWORD at;
  };
  std::vector<Fire> fired;
  MSG m;
  // GetMessage moves the virtual clock on to the next due timer. The loop stops after five
  // WM_TIMERs, the last at 2000 ms.
  while (fired.size() < 5 && GetMessage(&m, 0, 0, 0)) {
    if (m.message != WM_TIMER) continue;
    fired.push_back({m.wParam, ClockNow() - start});
    // Killing timer 1 on its first firing leaves timer 2 as the only timer. The two KillTimer
    // calls at the end check this: the first succeeds and the second finds nothing.
    if (m.wParam == 1) KillTimer(w, 1);
  }
  // 500 ms repeats; the 1500 ms timer fires once, then is killed.
  std::vector<std::pair<WPARAM, DWORD>> got;
  for (const Fire& f : fired) got.push_back({f.id, f.at});
  std::vector<std::pair<WPARAM, DWORD>> want = {{2, 500}, {2, 1000}, {2, 1500}, {1, 1500}, {2, 2000}};
  // At 1500 both are due; either order is right, both must come at 1500.
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_EQ(got[2].second, 1500u);
  EXPECT_EQ(got[3].second, 1500u);
  EXPECT_NE(got[2].first, got[3].first);
  EXPECT_EQ(got[4], want[4]);
  EXPECT_TRUE(KillTimer(w, 2));
  EXPECT_FALSE(KillTimer(w, 2));
}

HWND g_relay_target = 0;

LRESULT RelayProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_TIMER) {
    // w is the timer id, so the timer fires once and then makes the post to the waiting task.
    KillTimer(h, w);
    PostMessage(g_relay_target, WM_USER + 2, 42, 0);
  }
  return LogProc(h, m, w, l);
}

TEST_F(MessageTest, TimerOfAnotherTaskIsServicedWhileWeWait) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  HWND theirs = MakeLogWindow(other);
  HWND mine = MakeLogWindow(task_);
  SetTimer(theirs, 9, 1000, nullptr);
  // Their timer fires (dispatched to them, as them) and then they post to us.
  g_relay_target = mine;
  SubclassWindow(theirs, RelayProc);
  MSG m;
  // Nothing is queued for us, so this call blocks. The clock advances to 1000 ms, the other task's
  // timer is dispatched to RelayProc as that task, and its post wakes us.
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 2));
  EXPECT_EQ(m.wParam, 42);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0].msg, (UINT)WM_TIMER);
  EXPECT_EQ(Log()[0].task, other);
  // This holds only if the virtual clock stands at 0 when the test begins.
  EXPECT_EQ(ClockNow(), 1000u);
}

TEST_F(MessageTest, QuitEndsTheLoopAfterThePostedMessages) {
  HWND w = MakeLogWindow(task_);
  PostMessage(w, WM_USER + 1, 0, 0);
  // WM_QUIT comes after messages posted earlier. It makes GetMessage return FALSE, with the exit
  // code in wParam.
  PostQuitMessage(3);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 1));
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 3);
}

TEST_F(MessageTest, AWaitThatCanNeverEndFails) {
  HWND w = MakeLogWindow(task_);
  // Something is queued, but the filter takes only DDE messages.
  PostMessage(w, WM_USER + 1, 0, 0);
  int before = TranscriptCount();
  MSG m;
  // The only queued message is outside the filter and no other task could post, so GetMessage
  // returns FALSE at once with WM_NULL and records a critical transcript entry instead of
  // blocking.
  EXPECT_FALSE(GetMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST));
  EXPECT_EQ(m.message, (UINT)WM_NULL);
  int crit = TranscriptFind("critical", before);
  ASSERT_GE(crit, 0);
  EXPECT_NE(std::string(TranscriptGet(crit, "text")).find("can never end"), std::string::npos);
  // The other message stayed.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 1));
  // An empty queue with nothing else on the desktop fails the same way.
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
}

TEST_F(MessageTest, PostingToADestroyedWindowFails) {
  HWND w = MakeLogWindow(task_);
  PostMessage(w, WM_USER + 1, 0, 0);
  DestroyWindow(w);
  // Once the window is destroyed, posting returns FALSE and sending returns 0, and the message
  // posted before destruction is gone from the queue.
  EXPECT_FALSE(PostMessage(w, WM_USER + 1, 0, 0));
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 0);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));  // its queued message went with it
}

TEST_F(MessageTest, SpyRecordsSentAndPostedInOrder) {
  HWND w = MakeLogWindow(task_);
  // From here on, messages to w are recorded, sent and posted alike, in the order they reach the
  // window.
  SpyWatch(w, FALSE);
  SendMessage(w, WM_USER + 1, 1, 10);
  PostMessage(w, WM_COMMAND, 201, 0);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  const SpyExpect want[] = {
      {w, WM_USER + 1, 1, 10, kSpySent, 0},
      {w, WM_COMMAND, 201, 0, kSpyPosted, 0},
  };
  std::string report;
  EXPECT_TRUE(SpyCompare(want, 2, &report)) << report;
  // A difference names the position and shows the whole sequence.
  const SpyExpect wrong[] = {
      {w, WM_USER + 1, 1, 10, kSpySent, 0},
      {w, WM_COMMAND, 202, 0, kSpyPosted, 0},
  };
  // Only the second expectation differs (wParam 202), and the report names it "#1", so positions
  // count from zero.
  EXPECT_FALSE(SpyCompare(wrong, 2, &report));
  EXPECT_NE(report.find("expected #1"), std::string::npos) << report;
  EXPECT_NE(report.find("actual sequence"), std::string::npos) << report;
  EXPECT_NE(report.find("WM_COMMAND"), std::string::npos) << report;
}

}  // namespace

namespace {

TEST_F(MessageTest, PeekingATimerDoesNotTakeIt) {
  HWND w = MakeLogWindow(task_);
  SetTimer(w, 5, 100, nullptr);
  // Advances to exactly the due time, so the timer is ready without any wait.
  ClockAdvanceTo(ClockNow() + 100);
  MSG m;
  // PM_NOREMOVE reports the timer but leaves it pending, so the filtered PM_REMOVE after it still
  // gets id 5.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)WM_TIMER);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.wParam, 5);
  ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));  // not due again for 100 ms
}

TEST_F(MessageTest, EndingATaskTakesItsWindowsTimersAndQueue) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  HWND theirs = MakeLogWindow(other, "theirs");
  SetTimer(theirs, 1, 10, nullptr);
  PostMessage(theirs, WM_USER + 1, 0, 0);
  // Destroying the task removes its window, its timer and its queued post. Log() stays empty
  // because none of them is ever dispatched.
  TaskDestroy(other);
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(FindWindow("LogWindow", "theirs"), 0);
  MSG m;
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));  // nothing is left that could post to us
  EXPECT_TRUE(Log().empty());
}

}  // namespace
