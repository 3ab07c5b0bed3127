// Windows: creation and destruction order, the tree and z-order, frames
// and client areas, extra bytes, enabling and focus.
#include <string>
#include <vector>

#include "testsupport/message_sequence.h"
#include "user/user_fixture.h"
#include "win16/spy.h"

namespace {

// Message log shared by TraceProc and every test in this file; being a function-local static, it
// outlives each window and each test, so SetUp clears it and tests clear it again before the part
// they compare.
std::vector<std::string>& Events() {
  static std::vector<std::string> v;
  return v;
}

// Window procedure of the "Trace" class: logs a few messages as text such as "size top 198x78",
// then hands every message, logged or not, to DefWindowProc, so the windows keep default
// behaviour.
LRESULT TraceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  char title[32];
  // Reads the current window text into a 32-byte buffer, so a longer title is cut to 31 characters
  // in the log.
  auto name = [&] {
    GetWindowText(h, title, sizeof title);
    return std::string(title);
  };
  switch (m) {
    case WM_CREATE: {
      auto* cs = (const CREATESTRUCT*)l;
      // Logs the size asked for at creation (the whole window, 200x100 from Make), while WM_SIZE
      // below logs the client size.
      Events().push_back("create " + std::string(cs->lpszName) + " " +
                         std::to_string(cs->cx) + "x" + std::to_string(cs->cy));
      // A creation parameter of (void*)-1 makes WM_CREATE return -1, which
      // CreateFailsWhenWmCreateSaysSo expects to make CreateWindow return 0.
      if (cs->lpCreateParams == (void*)-1) return -1;
      break;
    }
    case WM_SIZE:
      // LOWORD and HIWORD of lParam are the client width and height.
      Events().push_back("size " + name() + " " + std::to_string(LOWORD(l)) + "x" +
                         std::to_string(HIWORD(l)));
      break;
    case WM_DESTROY: Events().push_back("destroy " + name()); break;
    case WM_NCDESTROY: Events().push_back("ncdestroy " + name()); break;
    case WM_SETFOCUS: Events().push_back("setfocus " + name()); break;
    case WM_KILLFOCUS: Events().push_back("killfocus " + name()); break;
  }
  return DefWindowProc(h, m, w, l);
}

// Registers the "Trace" class for task_ before each test and offers Make, which builds every
// window with the same place and size so the tests can derive their expected numbers from it.
class WindowTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // Drops messages logged by earlier tests.
    Events().clear();
    WNDCLASS wc = {};
    wc.lpfnWndProc = TraceProc;
    // 16 extra bytes per window: offsets 0 to 15, which ExtraBytesAndFields tests at both ends.
    wc.cbWndExtra = 16;
    wc.hInstance = task_;
    wc.lpszClassName = "Trace";
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    ASSERT_TRUE(RegisterClass(&wc));
  }
  // Every window starts at (10, 20) with size 200x100; id travels in the HMENU slot, which is a
  // child's id, and param reaches WM_CREATE as lpCreateParams.
  HWND Make(const char* title, DWORD style, HWND parent = 0, int id = 0, void* param = nullptr) {
    return CreateWindow("Trace", title, style, 10, 20, 200, 100, parent, (HMENU)id, task_, param);
  }
};

// Refusals: the same name in another case for this instance, a system class name, and 200 extra
// bytes; then the name "Trace" is accepted for a different instance.
TEST_F(WindowTest, RegisterClassRefusesADuplicateButNotAnotherInstance) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = TraceProc;
  wc.hInstance = task_;
  wc.lpszClassName = "TRACE";
  EXPECT_EQ(RegisterClass(&wc), 0);  // names compare without regard to case
  wc.lpszClassName = "listbox";
  EXPECT_EQ(RegisterClass(&wc), 0);  // a system class
  wc.cbWndExtra = 200;
  wc.lpszClassName = "Huge";
  EXPECT_EQ(RegisterClass(&wc), 0);
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  // Reset, or the 200 extra bytes from the previous attempt would make this registration fail for
  // that reason instead.
  wc.cbWndExtra = 0;
  wc.hInstance = other;
  wc.lpszClassName = "Trace";
  EXPECT_NE(RegisterClass(&wc), 0);
}

// A task that ends takes its classes along; a later task that is given the
// same instance handle registers them afresh (Program Manager started again
// after it exited).
TEST_F(WindowTest, AnEndedTasksClassesGoWithIt) {
  HINSTANCE first = TaskCreate("PROG", "C:\\PROG.EXE");
  WNDCLASS wc = {};
  wc.lpfnWndProc = TraceProc;
  wc.hInstance = first;
  wc.lpszClassName = "ProgWindow";
  ASSERT_NE(RegisterClass(&wc), 0);
  ASSERT_NE(CreateWindow("ProgWindow", "p", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, first, nullptr), 0);
  // Ending the task must also remove the window made with its class, which the FindWindow check
  // confirms.
  TaskDestroy(first);
  EXPECT_EQ(FindWindow("ProgWindow", nullptr), 0);
  WNDCLASS found;
  EXPECT_FALSE(GetClassInfo(first, "ProgWindow", &found));
  HINSTANCE again = TaskCreate("PROG", "C:\\PROG.EXE");
  wc.hInstance = again;
  EXPECT_NE(RegisterClass(&wc), 0);
  EXPECT_NE(CreateWindow("ProgWindow", "p", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, again, nullptr), 0);
  TaskDestroy(again);
}

TEST_F(WindowTest, CreateAndDestroyOrder) {
  HWND top = Make("top", WS_OVERLAPPED | WS_CAPTION);
  HWND a = Make("a", WS_CHILD, top, 1);
  Make("a1", WS_CHILD, a, 2);
  HWND b = Make("b", WS_CHILD, top, 3);
  ASSERT_TRUE(top && a && b);
  // Index 0 is top's creation, because the children are created only after top exists.
  EXPECT_EQ(Events()[0], "create top 200x100");
  // WM_SIZE gives the client size: the caption and the border are off.
  EXPECT_EQ(Events()[1], "size top 198x78");
  // Clears the creation messages so only destruction messages are compared.
  Events().clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes parent first, WM_NCDESTROY children first.
  EXPECT_EQ(Events(), std::vector<std::string>({"destroy top", "destroy a", "destroy a1",
                                                "destroy b", "ncdestroy a1", "ncdestroy a",
                                                "ncdestroy b", "ncdestroy top"}));
  EXPECT_FALSE(IsWindow(a));
  // top is already gone, so a second DestroyWindow must fail.
  EXPECT_FALSE(DestroyWindow(top));
}

// What a child window receives while it is made and destroyed, in the
// order Windows sends it: WM_NCCREATE, WM_CREATE, then its client size and
// place, then WM_SHOWWINDOW when it was made visible; on destruction
// WM_DESTROY parent first and WM_NCDESTROY children first.
TEST_F(WindowTest, ChildCreationAndDestructionMessagesComeInOrder) {
  using testsupport::Sent;
  struct Row {
    const char* name;
    DWORD style;
    bool shown;  // WM_SHOWWINDOW follows
  };
  const Row rows[] = {
      {"visible child", WS_CHILD | WS_VISIBLE, true},
      {"hidden child", WS_CHILD, false},
      {"visible child with a border", WS_CHILD | WS_VISIBLE | WS_BORDER, true},
  };
  // A class that only defaults, so that nothing but the system sends.
  HWND top = MakeFrame("top");
  ASSERT_NE(top, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testsupport::MessageSequence seq;
    // The expected sequences name only c and inner, windows created under top after this call.
    seq.Watch(top, TRUE);
    HWND c = CreateWindow("UserTestFrame", "c", r.style, 7, 9, 60, 40, top, (HMENU)5, task_, nullptr);
    ASSERT_NE(c, 0);
    // The client size and the client origin in top's coordinates are measured rather than written
    // in, so the WM_SIZE and WM_MOVE expectations follow each row's frame; for the bordered row
    // the client is 58x38.
    RECT client;
    GetClientRect(c, &client);
    POINT origin = {0, 0};
    ClientToScreen(c, &origin);
    ScreenToClient(top, &origin);
    std::vector<SpyExpect> want = {
        Sent(c, WM_NCCREATE),
        Sent(c, WM_CREATE),
        Sent(c, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom)),
        Sent(c, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y)),
    };
    // Only rows with WS_VISIBLE expect WM_SHOWWINDOW.
    if (r.shown) want.push_back(Sent(c, WM_SHOWWINDOW, TRUE, 0));
    EXPECT_TRUE(seq.Matches(want));

    // inner is created before Clear, so its creation messages stay out of the destruction
    // sequence.
    HWND inner = CreateWindow("UserTestFrame", "inner", WS_CHILD, 0, 0, 10, 10, c, (HMENU)6, task_, nullptr);
    ASSERT_NE(inner, 0);
    seq.Clear();
    ASSERT_TRUE(DestroyWindow(c));
    EXPECT_TRUE(seq.Matches({Sent(c, WM_DESTROY), Sent(inner, WM_DESTROY),
                             Sent(inner, WM_NCDESTROY), Sent(c, WM_NCDESTROY)}));
  }
}

// Three failures: WM_CREATE returns -1, an unknown class, and WS_CHILD with no parent.
TEST_F(WindowTest, CreateFailsWhenWmCreateSaysSo) {
  EXPECT_EQ(Make("no", WS_POPUP, 0, 0, (void*)-1), 0);
  // A failed creation must leave no window behind.
  EXPECT_EQ(FindWindow("Trace", "no"), 0);
  EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, task_, nullptr), 0);
  EXPECT_EQ(CreateWindow("Trace", "", WS_CHILD, 0, 0, 1, 1, 0, 0, task_, nullptr), 0);
}

// One frame style with the width and height it takes away from the window to leave the client
// area.
struct FrameCase {
  DWORD style;
  int dx, dy;  // window size minus client size
};

TEST_F(WindowTest, ClientAreaFollowsTheFrame) {
  const FrameCase cases[] = {
      {WS_POPUP, 0, 0},
      {WS_POPUP | WS_BORDER, 2, 2},
      {WS_POPUP | WS_DLGFRAME, 8, 8},
      {WS_POPUP | WS_CAPTION, 2, 22},
      {WS_POPUP | WS_THICKFRAME | WS_CAPTION, 8, 28},
      {WS_OVERLAPPEDWINDOW, 8, 28},
  };
  for (const FrameCase& c : cases) {
    HWND h = Make("f", c.style);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    // GetClientRect starts at (0, 0), so right and bottom are the client width and height; the
    // style is printed in hex on failure.
    EXPECT_EQ((wr.right - wr.left) - cr.right, c.dx) << std::hex << c.style;
    EXPECT_EQ((wr.bottom - wr.top) - cr.bottom, c.dy) << std::hex << c.style;
    // Destroyed per case so each case starts alone.
    DestroyWindow(h);
  }
}

TEST_F(WindowTest, TreeAndZOrder) {
  HWND first = Make("first", WS_POPUP | WS_VISIBLE);
  HWND second = Make("second", WS_POPUP | WS_VISIBLE);
  HWND c1 = Make("c1", WS_CHILD, first, 1);
  HWND c2 = Make("c2", WS_CHILD, first, 2);
  EXPECT_EQ(GetTopWindow(0), second);  // a new top-level window comes to the top
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), first);
  // The desktop's first child is the topmost top-level window.
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), second);
  EXPECT_EQ(GetWindow(first, GW_CHILD), c1);  // children in creation order
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c2);
  EXPECT_EQ(GetParent(c1), first);
  // Moves first above second, which had come to the top when it was created.
  BringWindowToTop(first);
  EXPECT_EQ(GetTopWindow(0), first);
  // Child positions are relative to the parent's client area.
  RECT r;
  GetWindowRect(c1, &r);
  POINT o = {0, 0};
  ClientToScreen(first, &o);
  // 10 and 20 are Make's x and y, taken from first's client origin and not from its window corner.
  EXPECT_EQ(r.left, o.x + 10);
  EXPECT_EQ(r.top, o.y + 20);
  // One pixel inside c1's top-left corner, which also lies inside first.
  POINT p = {r.left + 1, r.top + 1};
  EXPECT_EQ(WindowFromPoint(p), first);  // c1 is not visible
  ShowWindow(c1, SW_SHOW);
  // Once shown, c1 is the window found at that point.
  EXPECT_EQ(WindowFromPoint(p), c1);
}

TEST_F(WindowTest, ExtraBytesAndFields) {
  HWND h = Make("x", WS_POPUP);
  // Returns the previous word, 0 for bytes never set.
  EXPECT_EQ(SetWindowWord(h, 2, 0x1234), 0);
  EXPECT_EQ(GetWindowWord(h, 2), 0x1234);
  SetWindowLong(h, 8, 0x12345678);
  EXPECT_EQ(GetWindowLong(h, 8), 0x12345678);
  EXPECT_EQ(GetWindowWord(h, 8), 0x5678);  // little-endian, as on the original
  // Bytes 10 and 11 hold the high word of the long stored at 8.
  EXPECT_EQ(GetWindowWord(h, 10), 0x1234);
  // Out of range: 0, nothing changes.
  EXPECT_EQ(SetWindowWord(h, 15, 1), 0);
  EXPECT_EQ(GetWindowLong(h, 14), 0);
  // Both come from SetUp: task_ as the instance, COLOR_WINDOW + 1 as the class brush.
  EXPECT_EQ(GetWindowWord(h, GWW_HINSTANCE), task_);
  EXPECT_EQ(GetClassWord(h, GCW_HBRBACKGROUND), COLOR_WINDOW + 1);
  HWND c = Make("c", WS_CHILD, h, 77);
  // 77 is the id Make passed in the HMENU slot.
  EXPECT_EQ(GetWindowWord(c, GWW_ID), 77);
  EXPECT_EQ(GetWindowLong(c, GWL_STYLE) & WS_CHILD, WS_CHILD);
  SetWindowText(h, "Setup");
  char buf[4];
  // A 4-byte buffer holds 3 characters and the terminator; the count returned is what was copied,
  // while the length stays 5.
  EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "Set");
  EXPECT_EQ(GetWindowTextLength(h), 5);
}

TEST_F(WindowTest, FocusMessagesAndDisabling) {
  HWND top = Make("top", WS_POPUP | WS_VISIBLE);
  HWND a = Make("a", WS_CHILD | WS_VISIBLE, top, 1);
  HWND b = Make("b", WS_CHILD | WS_VISIBLE, top, 2);
  SetFocus(a);
  // Clears the focus messages from the first SetFocus so only the change from a to b is compared.
  Events().clear();
  // SetFocus returns the window that had the focus before.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(Events(), std::vector<std::string>({"killfocus a", "setfocus b"}));
  EXPECT_EQ(GetFocus(), b);
  // Disabling the focus window takes the focus away: no window has it.
  EXPECT_FALSE(EnableWindow(b, FALSE));
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_TRUE(EnableWindow(b, TRUE));  // it was disabled
  EXPECT_FALSE(win16::input::Click(0));
  SetFocus(a);
  // Focus 0 leaves no window with the focus.
  SetFocus(0);
  EXPECT_EQ(GetFocus(), 0);
}

TEST_F(WindowTest, LastActivePopupAndClose) {
  HWND main = Make("main", WS_OVERLAPPEDWINDOW);
  // With no pop-ups the owner is its own last active pop-up.
  EXPECT_EQ(GetLastActivePopup(main), main);
  // A WS_POPUP window given a parent is owned by it rather than being its child, as GW_OWNER
  // shows.
  HWND popup = Make("popup", WS_POPUP | WS_VISIBLE, main);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), main);
  EXPECT_EQ(GetLastActivePopup(main), popup);
  // SC_CLOSE closes; closing the owner takes its pop-ups with it.
  SendMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(WindowTest, ShowWindowAndIconic) {
  HWND h = Make("h", WS_OVERLAPPEDWINDOW);
  // ShowWindow returns the earlier visibility: FALSE, as Make gave no WS_VISIBLE; minimizing also
  // makes the window visible.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWMINIMIZED));
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(ShowWindow(h, SW_RESTORE));
  EXPECT_FALSE(IsIconic(h));
  // SWP_NOSIZE makes the 0, 0 size ignored, so the width stays Make's 200.
  SetWindowPos(h, 0, 170, 93, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 170);
  EXPECT_EQ(r.top, 93);
  EXPECT_EQ(r.right - r.left, 200);
}

TEST_F(WindowTest, CursorIsState) {
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
  // SetCursor returns the cursor it replaces, the arrow from the first check.
  HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
  EXPECT_EQ(old, LoadCursor(0, IDC_ARROW));
  EXPECT_EQ(GetCursor(), 32514);
  // A resource id of 1 with no instance finds no cursor, so 0.
  EXPECT_EQ(LoadCursor(0, MAKEINTRESOURCE(1)), 0);
}

TEST_F(WindowTest, ScreenMetricsComeFromTheMachine) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
  RECT d;
  // The desktop window covers the screen, so its right edge is the screen width.
  GetWindowRect(GetDesktopWindow(), &d);
  EXPECT_EQ(d.right, 640);
}

}  // namespace
