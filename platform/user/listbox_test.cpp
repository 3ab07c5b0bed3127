// List box conformance: one table row per case, the expected state after
// each step, one driver.
#include <string>
#include <vector>

#include "user/user_fixture.h"

namespace {

struct Op {
  UINT msg;
  int wParam;
  int lParam;              // LB_SETSEL: the index; LB_FINDSTRING: unused
  const char* text;        // string argument, or nullptr
  LRESULT expect;          // the result the message must return
};

struct Case {
  const char* name;
  DWORD style;
  std::vector<const char*> lines;
  std::vector<Op> ops;
  std::vector<int> selection;  // LB_GETSELITEMS at the end (multiple selection)
};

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

TEST_F(ListBoxTest, ConformanceTable) {
  HWND frame = MakeFrame();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND lb = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 120, 100,
                           frame, (HMENU)102, task_, nullptr);
    ASSERT_NE(lb, 0);
    for (size_t i = 0; i < c.lines.size(); ++i)
      ASSERT_EQ(SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)c.lines[i]), (LRESULT)i);
    int tabs[2] = {60, 65};
    for (size_t k = 0; k < c.ops.size(); ++k) {
      const Op& op = c.ops[k];
      LPARAM lp = op.text ? (LPARAM)op.text : (LPARAM)op.lParam;
      if (op.msg == LB_SETSEL) lp = MAKELPARAM(op.lParam, 0);
      if (op.msg == LB_SETTABSTOPS) lp = (LPARAM)tabs;
      EXPECT_EQ(SendMessage(lb, op.msg, (WPARAM)op.wParam, lp), op.expect)
          << "step " << k << " message 0x" << std::hex << op.msg;
    }
    if (c.style & LBS_MULTIPLESEL) {
      int got[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
      LRESULT n = SendMessage(lb, LB_GETSELITEMS, 8, (LPARAM)got);
      EXPECT_EQ(std::vector<int>(got, got + n), c.selection);
    }
    DestroyWindow(lb);
  }
}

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
      EXPECT_EQ(w, 102);
      EXPECT_EQ(LOWORD(l), lb);
    }
  EXPECT_EQ(changes, 3);

  // A disabled list takes no clicks.
  EnableWindow(lb, FALSE);
  EXPECT_FALSE(win16::input::ClickListLine(lb, 0));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(win16::input::ListSelection(lb), std::vector<int>({2}));
}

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

}  // namespace
