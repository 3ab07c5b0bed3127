// List box conformance: one table row per case, the expected state after
// each step, one driver.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/message_sequence.h"
#include "user/user_fixture.h"
#include "win16/gdi.h"
#include "win16/screen.h"

namespace {

// One message sent to the list and the result it must return. wParam carries the line index for
// most messages.
struct Op {
  UINT msg;
  int wParam;
  int lParam;              // LB_SETSEL: the index; LB_FINDSTRING: unused
  const char* text;        // string argument, or nullptr
  LRESULT expect;          // the result the message must return
};

// Each case gets a fresh list with its style, fills it with LB_ADDSTRING, then runs ops in order.
// selection is checked only when the style has LBS_MULTIPLESEL.
struct Case {
  const char* name;
  DWORD style;
  std::vector<const char*> lines;
  std::vector<Op> ops;
  std::vector<int> selection;  // LB_GETSELITEMS at the end (multiple selection)
};

// kSingle has neither LBS_MULTIPLESEL nor LBS_EXTENDEDSEL, so Multi() is false and the list takes
// the single-selection paths. kMulti also sets tab stops and a scroll bar.
const DWORD kMulti = LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS | WS_BORDER | WS_VSCROLL;
const DWORD kSingle = LBS_NOTIFY | WS_BORDER;

const Case kCases[] = {
    {"add keeps insertion order, unsorted",
     kMulti,
     {"Zeta", "alpha", "Mid"},
     {{LB_GETCOUNT, 0, 0, nullptr, 3},
      {LB_ADDSTRING, 0, 0, "Beta", 3},
      {LB_GETTEXTLEN, 0, 0, nullptr, 4},
      {LB_GETTEXTLEN, 3, 0, nullptr, 4},
      {LB_GETTEXTLEN, 4, 0, nullptr, LB_ERR}},
     {}},
    {"find: prefix, no regard to case, start -1 is the first line",
     kMulti,
     {"Word Processor\t120K", "word list\t5K", "Spreadsheet\t300K"},
     {{LB_FINDSTRING, -1, 0, "WORD", 0},
      {LB_FINDSTRING, -1, 0, "spread", 2},
      {LB_FINDSTRING, -1, 0, "Word Processor\t120K", 0},
      {LB_FINDSTRING, -1, 0, "Processor", LB_ERR},
      {LB_FINDSTRING, -1, 0, "Word Processor\t120K and more", LB_ERR}},
     {}},
    {"find: starts after `start` and wraps",
     kMulti,
     {"abc", "abd", "xyz", "abe"},
     {{LB_FINDSTRING, 0, 0, "ab", 1},
      {LB_FINDSTRING, 1, 0, "ab", 3},
      {LB_FINDSTRING, 3, 0, "ab", 0},
      {LB_FINDSTRING, 2, 0, "xyz", 2},
      {LB_FINDSTRING, 99, 0, "ab", 0}},
     {}},
    {"find in an empty list",
     kMulti,
     {},
     {{LB_FINDSTRING, -1, 0, "a", LB_ERR}},
     {}},
    {"setsel by index and getselitems ascending",
     kMulti,
     {"a", "b", "c", "d", "e"},
     {{LB_SETSEL, TRUE, 3, nullptr, 0},
      {LB_SETSEL, TRUE, 0, nullptr, 0},
      {LB_SETSEL, TRUE, 4, nullptr, 0},
      {LB_SETSEL, FALSE, 4, nullptr, 0},
      {LB_GETSEL, 3, 0, nullptr, 1},
      {LB_GETSEL, 4, 0, nullptr, 0},
      {LB_GETSEL, 5, 0, nullptr, LB_ERR},
      {LB_GETSELCOUNT, 0, 0, nullptr, 2},
      {LB_SETSEL, TRUE, 7, nullptr, LB_ERR}},
     {0, 3}},
    {"setsel -1 selects and deselects every line",
     kMulti,
     {"a", "b", "c"},
     {{LB_SETSEL, TRUE, -1, nullptr, 0},
      {LB_GETSELCOUNT, 0, 0, nullptr, 3},
      {LB_SETSEL, FALSE, -1, nullptr, 0},
      {LB_GETSELCOUNT, 0, 0, nullptr, 0}},
     {}},
    {"deleting a line shifts the selection with it",
     kMulti,
     {"a", "b", "c", "d"},
     {{LB_SETSEL, TRUE, 1, nullptr, 0},
      {LB_SETSEL, TRUE, 3, nullptr, 0},
      {LB_DELETESTRING, 0, 0, nullptr, 3},
      {LB_DELETESTRING, 3, 0, nullptr, LB_ERR},
      {LB_GETSEL, 0, 0, nullptr, 1}},
     {0, 2}},
    {"single selection refuses the multiple-selection messages",
     kSingle,
     {"a", "b"},
     {{LB_SETSEL, TRUE, 0, nullptr, LB_ERR},
      {LB_GETSELCOUNT, 0, 0, nullptr, LB_ERR},
      {LB_SETCURSEL, 1, 0, nullptr, 1},
      {LB_GETCURSEL, 0, 0, nullptr, 1},
      {LB_GETSEL, 1, 0, nullptr, 1},
      {LB_SETCURSEL, -1, 0, nullptr, LB_ERR},
      {LB_GETCURSEL, 0, 0, nullptr, LB_ERR}},
     {}},
    {"tab stops are accepted with LBS_USETABSTOPS",
     kMulti,
     {"a\t1K"},
     {{LB_SETTABSTOPS, 2, 0, nullptr, TRUE}},
     {}},
};

class ListBoxTest : public UserTest {};

// All cases share one frame. Each list is destroyed at the end of its case, so cases do not see
// each other's lines.
TEST_F(ListBoxTest, ConformanceTable) {
  HWND frame = MakeFrame();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND lb = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 120, 100,
                           frame, (HMENU)102, task_, nullptr);
    ASSERT_NE(lb, 0);
    // Each add must return its own index; this holds because neither style has LBS_SORT, so lines
    // are appended.
    for (size_t i = 0; i < c.lines.size(); ++i)
      ASSERT_EQ(SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)c.lines[i]), (LRESULT)i);
    // Used only by the LB_SETTABSTOPS op, whose wParam of 2 sets two stops, at 60 and 65 dialog
    // units.
    int tabs[2] = {60, 65};
    for (size_t k = 0; k < c.ops.size(); ++k) {
      const Op& op = c.ops[k];
      // A text pointer takes the place of lParam. LB_SETSEL wants the index in lParam's low word,
      // so -1 travels as 0xFFFF and ListBoxProc's (short) cast turns it back into -1, meaning
      // every line.
      LPARAM lp = op.text ? (LPARAM)op.text : (LPARAM)op.lParam;
      if (op.msg == LB_SETSEL) lp = MAKELPARAM(op.lParam, 0);
      if (op.msg == LB_SETTABSTOPS) lp = (LPARAM)tabs;
      EXPECT_EQ(SendMessage(lb, op.msg, (WPARAM)op.wParam, lp), op.expect)
          << "step " << k << " message 0x" << std::hex << op.msg;
    }
    if (c.style & LBS_MULTIPLESEL) {
      // Only the first n entries are compared; the -7 fill keeps unwritten slots from passing for
      // real indices.
      int got[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
      LRESULT n = SendMessage(lb, LB_GETSELITEMS, 8, (LPARAM)got);
      EXPECT_EQ(std::vector<int>(got, got + n), c.selection);
    }
    DestroyWindow(lb);
  }
}

// LB_SETSEL with lParam -1 selects all four lines; a max of 2 stops the scan after two matches.
TEST_F(ListBoxTest, GetSelItemsStopsAtTheAskedCount) {
  HWND frame = MakeFrame();
  HWND lb = CreateWindow("listbox", "", WS_CHILD | kMulti, 0, 0, 100, 100, frame, (HMENU)1,
                         task_, nullptr);
  for (const char* s : {"a", "b", "c", "d"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  SendMessage(lb, LB_SETSEL, TRUE, -1);
  int got[4] = {-1, -1, -1, -1};
  EXPECT_EQ(SendMessage(lb, LB_GETSELITEMS, 2, (LPARAM)got), 2);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);
  EXPECT_EQ(got[2], -1);  // nothing written past the count
}

TEST_F(ListBoxTest, ClickTogglesALineAndNotifiesTheParent) {
  // The log is static because a window procedure cannot capture; it is cleared first because the
  // vector outlives each test.
  struct Log {
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_COMMAND) notes().push_back({w, l});
      return DefWindowProc(h, m, w, l);
    }
    static std::vector<std::pair<WPARAM, LPARAM>>& notes() {
      static std::vector<std::pair<WPARAM, LPARAM>> v;
      return v;
    }
  };
  Log::notes().clear();
  WNDCLASS wc = {};
  wc.lpfnWndProc = Log::Proc;
  wc.hInstance = task_;
  wc.lpszClassName = "LogParent";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND parent = CreateWindow("LogParent", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                             0, 0, task_, nullptr);
  HWND lb = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | kMulti, 0, 0, 150, 150, parent,
                         (HMENU)102, task_, nullptr);
  for (const char* s : {"one", "two", "three"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);

  ASSERT_TRUE(win16::input::ClickListLine(lb, 1));
  ASSERT_TRUE(win16::input::ClickListLine(lb, 2));
  ASSERT_TRUE(win16::input::ClickListLine(lb, 1));
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);

  EXPECT_EQ(win16::input::ListSelection(lb), std::vector<int>({2}));
  int changes = 0;
  for (auto& [w, l] : Log::notes())
    if (HIWORD(l) == LBN_SELCHANGE) {
      ++changes;
      // A notification carries the control id in wParam and, in lParam, the list's handle in the
      // low word and the code in the high word.
      EXPECT_EQ(w, 102);
      EXPECT_EQ(LOWORD(l), lb);
    }
  EXPECT_EQ(changes, 3);

  // A disabled list takes no clicks.
  EnableWindow(lb, FALSE);
  // ListBox_OnLButtonDown ignores a disabled list, so the click reports false and the selection
  // stays {2}.
  EXPECT_FALSE(win16::input::ClickListLine(lb, 0));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(win16::input::ListSelection(lb), std::vector<int>({2}));
}

// The notifications a list box with LBS_NOTIFY sends its parent, in order:
// a click on a list without the focus first takes the focus (LBN_SETFOCUS),
// then changes the selection (LBN_SELCHANGE); a key that moves the
// selection notifies too; a selection the program makes does not; losing
// the focus sends LBN_KILLFOCUS.
TEST_F(ListBoxTest, NotificationsReachTheParentInOrder) {
  using testsupport::Sent;
  // `other` holds the focus first, so the click on the list must also move the focus.
  HWND parent = MakeFrame("Parent");
  HWND other = CreateWindow("button", "x", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 200, 0, 40, 20,
                            parent, (HMENU)7, task_, nullptr);
  HWND lb = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 150, 150,
                         parent, (HMENU)102, task_, nullptr);
  ASSERT_TRUE(parent && other && lb);
  for (const char* s : {"one", "two", "three"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  SetFocus(other);
  auto note = [&](WORD code) { return Sent(parent, WM_COMMAND, 102, MAKELPARAM(lb, code)); };
  auto drain = [] {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };

  // Only these three messages are recorded; all others the parent gets are ignored by Matches.
  testsupport::MessageSequence seq({WM_COMMAND, WM_SETFOCUS, WM_KILLFOCUS});
  seq.Watch(parent, TRUE);
  ASSERT_TRUE(win16::input::ClickListLine(lb, 1));
  drain();
  // The focus moves before the selection changes because ListBox_OnLButtonDown calls SetFocus
  // before UserPick. That is why LBN_SETFOCUS comes before LBN_SELCHANGE.
  EXPECT_TRUE(seq.Matches({Sent(other, WM_KILLFOCUS, lb, 0), Sent(lb, WM_SETFOCUS, other, 0),
                           note(LBN_SETFOCUS), note(LBN_SELCHANGE)}));

  seq.Clear();
  ASSERT_TRUE(win16::input::PressKey("Down"));
  drain();
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(seq.Matches({note(LBN_SELCHANGE)}));

  seq.Clear();
  // LB_SETCURSEL goes through ListBox_OnSetCurSel, which never notifies.
  EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 0, 0), 0);
  EXPECT_TRUE(seq.Matches({}));

  seq.Clear();
  SetFocus(other);
  // The list's WM_KILLFOCUS and its LBN_KILLFOCUS both come before the button's WM_SETFOCUS.
  EXPECT_TRUE(seq.Matches({Sent(lb, WM_KILLFOCUS, other, 0), note(LBN_KILLFOCUS),
                           Sent(other, WM_SETFOCUS, lb, 0)}));
}

// With redraw off the list skips painting but still stores the line.
TEST_F(ListBoxTest, RedrawOffStillKeepsTheLines) {
  HWND frame = MakeFrame();
  HWND lb = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | kMulti, 0, 0, 100, 100, frame,
                         (HMENU)1, task_, nullptr);
  SendMessage(lb, WM_SETREDRAW, FALSE, 0);
  SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)"x");
  SendMessage(lb, WM_SETREDRAW, TRUE, 0);
  SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)"y");
  EXPECT_EQ(win16::input::ListLines(lb), std::vector<std::string>({"x", "y"}));
}

// ---- the scroll bar ----------------------------------------------------------

TEST_F(ListBoxTest, TheScrollBarComesOutOfTheClientArea) {
  // Either bar width is accepted; the rows below are worked out from the measured value.
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_TRUE(bar == 16 || bar == 17);
  struct Row {
    const char* name;
    DWORD style;
    int lines;
    int client_w;
    LRESULT hit_right;  // what lies just inside the window's right edge
  };
  // The window is 120 wide. WS_BORDER takes 2 pixels and the bar takes its width only while some
  // line is out of view: 20 lines overflow the 90-pixel height, 2 do not. With LBS_DISABLENOSCROLL
  // the bar stays even when every line fits.
  const Row rows[] = {
      {"border and scroll bar, lines out of view", WS_BORDER | WS_VSCROLL, 20, 120 - 2 - bar,
       HTVSCROLL},
      {"scroll bar only", WS_VSCROLL, 20, 120 - bar, HTVSCROLL},
      {"every line in view: no bar", WS_BORDER | WS_VSCROLL, 2, 118, HTCLIENT},
      {"empty: no bar", WS_BORDER | WS_VSCROLL, 0, 118, HTCLIENT},
      {"LBS_DISABLENOSCROLL keeps the bar", WS_BORDER | WS_VSCROLL | LBS_DISABLENOSCROLL, 2,
       118 - bar, HTVSCROLL},
      {"no WS_VSCROLL", WS_BORDER, 20, 118, HTCLIENT},
  };
  HWND frame = MakeFrame();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HWND lb = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | r.style, 10, 10,
                           120, 90, frame, (HMENU)1, task_, nullptr);
    for (int i = 0; i < r.lines; ++i) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)"a line");
    RECT cr;
    GetClientRect(lb, &cr);
    EXPECT_EQ(cr.right, r.client_w);
    // Lines are as wide as the client area.
    if (r.lines > 0) {
      RECT item;
      SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&item);
      EXPECT_EQ(item.right, r.client_w);
    }
    RECT wr;
    GetWindowRect(lb, &wr);
    POINT in_client = {cr.right / 2, 5};
    ClientToScreen(lb, &in_client);
    EXPECT_EQ(SendMessage(lb, WM_NCHITTEST, 0, MAKELPARAM(in_client.x, in_client.y)), HTCLIENT);
    // The probe is half a bar width inside the right edge and 40 pixels down, which lands on the
    // bar whenever there is one.
    EXPECT_EQ(SendMessage(lb, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 1 - bar / 2, wr.top + 40)),
              r.hit_right);
    DestroyWindow(lb);
  }
}

// The window is 66 pixels tall; lines are added until the client area narrows, with 50 as a limit.
TEST_F(ListBoxTest, TheBarComesAndGoesWithLinesOutOfView) {
  HWND frame = MakeFrame();
  HWND lb = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10, 10,
                         120, 66, frame, (HMENU)1, task_, nullptr);
  auto client_w = [lb] {
    RECT cr;
    GetClientRect(lb, &cr);
    return (int)cr.right;
  };
  const int full = 118, with_bar = 118 - GetSystemMetrics(SM_CXVSCROLL);
  int added = 0;
  while (client_w() == full && added < 50) {
    SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)"line");
    ++added;
  }
  EXPECT_EQ(client_w(), with_bar);
  RECT item;
  SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&item);
  // If lines were 16 pixels tall, 64 client pixels would show 4, so the bar comes with the fifth
  // line, and 66 / 16 + 1 = 5.
  EXPECT_EQ(added, 66 / (item.bottom - item.top) + 1) << "the bar comes with the first line out of view";
  // Deleting a line brings every line back into view and removes the bar; adding it again brings
  // the bar back, and emptying the list removes it.
  SendMessage(lb, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(client_w(), full);
  SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)"line");
  EXPECT_EQ(client_w(), with_bar);
  SendMessage(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(client_w(), full);
}

class ScrollingListTest : public ListBoxTest {
 protected:
  // A list of `lines` lines, `shown` lines tall, in a shown frame.
  HWND MakeList(int lines, int shown, DWORD style = LBS_NOTIFY | WS_BORDER | WS_VSCROLL) {
    // One line is added first to measure the line height. The list is then sized to `shown` lines
    // plus the 2 border pixels, and the remaining lines come after, so the bar appears as the list
    // fills.
    HWND frame = MakeFrame();
    HWND lb = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | style, 10, 10, 150, 40, frame,
                           (HMENU)7, task_, nullptr);
    SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)"line 0");
    RECT item;
    SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&item);
    line_h_ = item.bottom - item.top;
    MoveWindow(lb, 10, 10, 150, shown * line_h_ + 2, TRUE);
    for (int i = 1; i < lines; ++i) {
      std::string t = "line " + std::to_string(i);
      SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)t.c_str());
    }
    return lb;
  }
  // A press on the scroll bar `y` pixels below the top of the bar, as the
  // mouse sends it; the posted messages are then run.
  static void ClickBar(HWND lb, int y) {
    RECT cr;
    GetClientRect(lb, &cr);
    // x is the middle of the bar, just right of the client area; y is in client coordinates.
    POINT p = {cr.right + GetSystemMetrics(SM_CXVSCROLL) / 2, y};
    ClientToScreen(lb, &p);
    LRESULT hit = SendMessage(lb, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    PostMessage(lb, WM_NCLBUTTONDOWN, (WPARAM)hit, MAKELPARAM(p.x, p.y));
    Pump();
  }
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      // TranslateMessage lets key presses also produce WM_CHAR.
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  static int Top(HWND lb) { return (int)SendMessage(lb, LB_GETTOPINDEX, 0, 0); }
  int line_h_ = 0;
};

TEST_F(ScrollingListTest, ArrowsTroughAndTopIndexMoveTheLinesAndTheThumb) {
  // With 20 lines and 5 shown the top index goes from 0 to 15, which is the scroll range.
  const int kLines = 20, kShown = 5, kLast = kLines - kShown;
  HWND lb = MakeList(kLines, kShown);
  RECT cr;
  GetClientRect(lb, &cr);
  const int h = cr.bottom, bar = GetSystemMetrics(SM_CXVSCROLL);
  int lo = -1, hi = -1;
  GetScrollRange(lb, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, kLast);

  struct Step {
    const char* what;
    std::function<void()> act;
    int top;
  };
  // y = 3 hits the up arrow and h - 3 the down arrow. h - bar - 2 is the trough just above the
  // down arrow box, and bar + 1 the trough just below the up arrow. A page is vis - 1 = 4 lines.
  // Asking for top 19 clamps to 15. Deleting 8 lines from top 9 leaves 12 lines, so the top is
  // pulled back to 12 - 5 = 7.
  const Step steps[] = {
      {"down arrow", [&] { ClickBar(lb, h - 3); }, 1},
      {"down arrow again", [&] { ClickBar(lb, h - 3); }, 2},
      {"up arrow", [&] { ClickBar(lb, 3); }, 1},
      {"trough below the thumb: a page", [&] { ClickBar(lb, h - bar - 2); }, 1 + kShown - 1},
      {"trough above the thumb: a page back", [&] { ClickBar(lb, bar + 1); }, 1},
      {"up arrow to the top", [&] { ClickBar(lb, 3); }, 0},
      {"up arrow at the top stays", [&] { ClickBar(lb, 3); }, 0},
      {"LB_SETTOPINDEX", [&] { EXPECT_EQ(SendMessage(lb, LB_SETTOPINDEX, 7, 0), 0); }, 7},
      {"LB_SETTOPINDEX to the last line stops at the last page",
       [&] { SendMessage(lb, LB_SETTOPINDEX, kLines - 1, 0); }, kLast},
      {"down arrow at the bottom stays", [&] { ClickBar(lb, h - 3); }, kLast},
      {"LB_SETTOPINDEX past the end is refused",
       [&] { EXPECT_EQ(SendMessage(lb, LB_SETTOPINDEX, kLines, 0), LB_ERR); }, kLast},
      {"SB_TOP", [&] { SendMessage(lb, WM_VSCROLL, SB_TOP, 0); }, 0},
      {"SB_THUMBPOSITION", [&] { SendMessage(lb, WM_VSCROLL, SB_THUMBPOSITION, 9); }, 9},
      {"deleting lines pulls the top back",
       [&] { for (int i = 0; i < 8; ++i) SendMessage(lb, LB_DELETESTRING, 0, 0); }, kLines - 8 - kShown},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.act();
    EXPECT_EQ(Top(lb), st.top);
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), st.top);
    // The top line drawn is the top index.
    RECT item;
    // LB_GETITEMRECT puts a line at (index - top) * height, so a top edge of 0 means the top index
    // is drawn first.
    ASSERT_EQ(SendMessage(lb, LB_GETITEMRECT, st.top, (LPARAM)&item), 0);
    EXPECT_EQ(item.top, 0);
  }
}

TEST_F(ScrollingListTest, TheThumbIsDrawnWhereTheTopIndexIs) {
  // 30 lines with 6 shown: top 12 is mid-range, and 29 clamps to the last top, 24.
  HWND lb = MakeList(30, 6);
  RECT cr;
  GetClientRect(lb, &cr);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // One column down the middle of the bar, in screen pixels.
  auto column = [&]() {
    ScreenUpdate();
    std::vector<COLORREF> px;
    for (int y = 0; y < cr.bottom; ++y) {
      POINT p = {cr.right + bar / 2, y};
      ClientToScreen(lb, &p);
      px.push_back(ScreenGetPixel(p.x, p.y));
    }
    return px;
  };
  // The thumb's lit top edge: the first white pixel below the up arrow
  // box's own lit top row.
  auto thumb_top = [&](const std::vector<COLORREF>& px) {
    // The scan starts at row 1 so the up arrow box's own white top row is not taken for the thumb.
    for (int y = 1; y < (int)px.size(); ++y)
      if (px[y] == RGB(255, 255, 255)) return y;
    return -1;
  };
  int at_top = thumb_top(column());
  SendMessage(lb, LB_SETTOPINDEX, 12, 0);
  int in_middle = thumb_top(column());
  SendMessage(lb, LB_SETTOPINDEX, 29, 0);
  int at_bottom = thumb_top(column());
  ASSERT_GT(at_top, 0);
  EXPECT_GT(in_middle, at_top);
  EXPECT_GT(at_bottom, in_middle);
  EXPECT_LT(at_bottom, cr.bottom - bar);  // above the down arrow box
  // The arrows are black while the list can scroll.
  std::vector<COLORREF> px = column();
  // Only rows above the black line under the up arrow box are searched, so a black pixel there
  // belongs to the arrow itself.
  EXPECT_NE(std::find(px.begin(), px.begin() + bar - 2, RGB(0, 0, 0)), px.begin() + bar - 2);
}

TEST_F(ScrollingListTest, WithDisableNoScrollAListThatFitsHasGreyArrows) {
  // With 3 lines in a 5-line list MaxTop is 0, so the range collapses to one value and a click on
  // the down arrow leaves the top at 0.
  HWND lb = MakeList(3, 5, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_DISABLENOSCROLL);
  int lo = -1, hi = -1;
  GetScrollRange(lb, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, hi);
  RECT cr;
  GetClientRect(lb, &cr);
  ClickBar(lb, cr.bottom - 3);
  EXPECT_EQ(Top(lb), 0);
  ScreenUpdate();
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // The up arrow box without the black line under it.
  for (int y = 0; y < bar - 2; ++y) {
    POINT p = {cr.right + bar / 2, y};
    ClientToScreen(lb, &p);
    EXPECT_NE(ScreenGetPixel(p.x, p.y), RGB(0, 0, 0)) << "row " << y << " of the up arrow box";
  }
}

TEST_F(ScrollingListTest, KeysMoveTheCaretLineAndScrollItIntoView) {
  const int kShown = 4;
  for (DWORD multi : {0L, LBS_MULTIPLESEL}) {
    SCOPED_TRACE(multi ? "multiple selection" : "single selection");
    HWND lb = MakeList(12, kShown, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | multi);
    SetFocus(lb);
    struct Row {
      const char* key;
      int caret, top;
    };
    // With 4 shown, Down to caret 4 scrolls the top to 4 - 4 + 1 = 1. End moves to 11 with top 8,
    // and Up to 10 stays within view. PageDown from 0 moves the caret by 4 lines to 4, with top 1.
    const Row rows[] = {
        {"Down", 1, 0}, {"Down", 2, 0}, {"Down", 3, 0}, {"Down", 4, 1},
        {"End", 11, 12 - kShown}, {"Up", 10, 12 - kShown}, {"Home", 0, 0},
        {"PageDown", kShown, 1},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.key);
      ASSERT_TRUE(win16::input::PressKey(r.key));
      Pump();
      EXPECT_EQ(SendMessage(lb, LB_GETCARETINDEX, 0, 0), r.caret);
      EXPECT_EQ(Top(lb), r.top);
      EXPECT_EQ(GetScrollPos(lb, SB_VERT), r.top);
    }
    // Destroys the frame MakeList made for this pass.
    DestroyWindow(GetParent(lb));
  }
}

TEST_F(ScrollingListTest, DraggingMovesTheSelectionOfASingleSelectionList) {
  HWND lb = MakeList(10, 4);
  // The y is the middle of a line, counted from the current top index.
  auto at_line = [&](int line) { return MAKELPARAM(5, (line - Top(lb)) * line_h_ + line_h_ / 2); };
  auto sel = [&] { return (int)SendMessage(lb, LB_GETCURSEL, 0, 0); };
  SendMessage(lb, WM_LBUTTONDOWN, MK_LBUTTON, at_line(1));
  EXPECT_EQ(sel(), 1);
  EXPECT_EQ(GetCapture(), lb);
  SendMessage(lb, WM_MOUSEMOVE, MK_LBUTTON, at_line(3));
  EXPECT_EQ(sel(), 3);
  // Below the list: one line further each move, scrolled into view.
  SendMessage(lb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 4 * line_h_ + 10));
  EXPECT_EQ(sel(), 4);
  EXPECT_EQ(Top(lb), 1);
  SendMessage(lb, WM_LBUTTONUP, 0, at_line(4));
  EXPECT_EQ(GetCapture(), 0);
  // Without the button the mouse selects nothing.
  SendMessage(lb, WM_MOUSEMOVE, 0, at_line(2));
  EXPECT_EQ(sel(), 4);

  // A multiple-selection list toggles on clicks only.
  HWND multi = MakeList(10, 4, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | LBS_MULTIPLESEL);
  SendMessage(multi, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, line_h_ / 2));
  SendMessage(multi, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 2 * line_h_ + 2));
  SendMessage(multi, WM_LBUTTONUP, 0, MAKELPARAM(5, 2 * line_h_ + 2));
  EXPECT_EQ(win16::input::ListSelection(multi), std::vector<int>({0}));
}

}  // namespace
