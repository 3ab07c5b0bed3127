// Dialogs: the dialog manager's keys, the modal loop and its owner, dialog
// items, and the edit control as a person types into it.
#include <string>
#include <vector>

#include "testsupport/message_sequence.h"
#include "user/user_fixture.h"

namespace {

// Every test dialog ends with the id of the first button command it gets.
BOOL EndOnCommand(HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Answering TRUE to WM_INITDIALOG lets the dialog manager give the focus to the first tab stop.
  if (msg == WM_INITDIALOG) return TRUE;
  // BN_CLICKED is 0 in the Windows headers, so any WM_COMMAND whose lParam high word is 0 ends the
  // dialog. The key cases rely on Esc and Enter arriving in that form.
  if (msg == WM_COMMAND && HIWORD(lParam) == BN_CLICKED) {
    // The command id in wParam becomes DialogBox's return value, which is why each key case
    // expects an id such as 5, 7, IDOK or IDCANCEL.
    EndDialog(hdlg, wParam);
    return TRUE;
  }
  // FALSE leaves every other message to the dialog manager's own handling.
  return FALSE;
}

// WS_VISIBLE shows the dialog as soon as it is made. The steps wait on input::Foreground, which
// returns only visible windows.
const DWORD kDlgStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;

// An edit and a default push button "&Go" (5); no Cancel button.
const DIALOGITEMRES kWithDefault[] = {
    {"edit", 111, "", 8, 8, 100, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"button", 5, "&Go", 8, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// An edit and a plain push button "&Next" (7): no default button.
const DIALOGITEMRES kNoDefault[] = {
    {"static", 0, "N&ame:", 8, 0, 40, 8, SS_LEFT},
    {"edit", 111, "", 8, 8, 100, 12, WS_BORDER | WS_TABSTOP},
    {"button", 7, "&Next", 8, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// The default button is disabled.
const DIALOGITEMRES kDisabledDefault[] = {
    {"edit", 111, "", 8, 8, 100, 12, WS_BORDER | WS_TABSTOP},
    {"button", 5, "&Go", 8, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED},
};

// Each entry gives the name, caption, style, position and size in dialog units, then the item
// array and its count. The count must equal that array's length.
const DIALOGRES kDialogs[] = {
    {"WITHDEFAULT", "With default", kDlgStyle, 20, 20, 120, 50, kWithDefault, 2},
    {"NODEFAULT", "No default", kDlgStyle, 20, 20, 120, 50, kNoDefault, 3},
    {"DISABLEDDEFAULT", "Disabled default", kDlgStyle, 20, 20, 120, 50, kDisabledDefault, 2},
};

class DialogTest : public UserTest {
 protected:
  // All three templates are registered with the test task before any test runs. steps_ becomes the
  // input device that modal loops step through while a dialog is up.
  void SetUp() override {
    UserTest::SetUp();
    for (const DIALOGRES& d : kDialogs) ASSERT_TRUE(RegisterDialogTemplate(task_, &d));
    win16::SetInputDevice(&steps_);
  }

  // A step that waits for the dialog `templ` to be the foreground window,
  // then presses the keys.
  void PressWhenUp(const std::string& templ, std::vector<std::string> keys) {
    // The step runs later, inside DialogBox's modal loop, after PressWhenUp has returned, so templ
    // and keys are captured by value. It answers false while the wanted dialog is not in front,
    // and true once the keys are pressed.
    steps_.Add("keys in " + templ, [templ, keys] {
      HWND fg = win16::input::Foreground();
      // std::string compares exactly, so the name DialogTemplate reports must match the spelling
      // given here.
      if (!fg || win16::input::DialogTemplate(fg) != templ) return false;
      for (const std::string& k : keys) EXPECT_TRUE(win16::input::PressKey(k.c_str())) << k;
      return true;
    });
  }

  // The scripted input device shared by every test; SetUp installs it.
  win16::StepDevice steps_;
};

// One keyboard row: the template to open, the keys pressed in order once it is up, and the id
// DialogBox must return.
struct KeyCase {
  const char* name;
  const char* templ;
  std::vector<std::string> keys;
  int result;
};

// Example: for the wrap row in NODEFAULT, the focus starts on the edit. Tab goes to Next, the
// second Tab wraps back to the edit, and Shift+Tab returns to Next, so Enter presses Next and the
// result is 7. In the label-mnemonic row, Alt+A sends the focus on to the edit after the label, so
// Enter finds no focused push button and no default, giving IDOK.
const KeyCase kKeyCases[] = {
    {"Esc sends IDCANCEL without a Cancel button", "WITHDEFAULT", {"Esc"}, IDCANCEL},
    {"Enter presses the default push button", "WITHDEFAULT", {"Enter"}, 5},
    {"Enter without a default button sends IDOK", "NODEFAULT", {"Enter"}, IDOK},
    {"Enter presses the push button that has the focus", "NODEFAULT", {"Tab", "Enter"}, 7},
    {"Tab wraps round and Shift+Tab goes back", "NODEFAULT",
     {"Tab", "Tab", "Shift+Tab", "Enter"}, 7},
    {"Alt+mnemonic presses the button", "NODEFAULT", {"Alt+N"}, 7},
    {"mnemonic of a label moves the focus, not a command", "NODEFAULT",
     {"Tab", "Alt+A", "Enter"}, IDOK},
    {"a disabled default button ignores Enter; Esc still cancels", "DISABLEDDEFAULT",
     {"Enter", "Esc"}, IDCANCEL},
};

// steps_ persists across rows. remaining() at 0 shows the row's step was used up, and an empty
// error() shows no step failed.
TEST_F(DialogTest, KeysTable) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    PressWhenUp(c.templ, c.keys);
    // An owner of 0 makes the dialog ownerless.
    EXPECT_EQ(DialogBox(task_, c.templ, 0, EndOnCommand), c.result);
    EXPECT_EQ(steps_.remaining(), 0u);
    EXPECT_EQ(steps_.error(), "");
  }
}

// Answers TRUE only to WM_INITDIALOG, so the dialog manager moves the focus; InitLeavesFocus
// answers FALSE to everything.
BOOL InitTakesFocus(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
BOOL InitLeavesFocus(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Making a dialog: the dialog window, then its controls in template order,
// then WM_INITDIALOG with the first tab stop; when the dialog procedure
// answers TRUE the focus moves to that control (WM_KILLFOCUS to the window
// that had it, then WM_SETFOCUS), when it answers FALSE the focus stays.
TEST_F(DialogTest, InitComesAfterTheControlsAndFocusFollowsItsAnswer) {
  using testsupport::Sent;
  struct Row {
    const char* name;
    DLGPROC proc;
    bool focus_moves;
  };
  const Row rows[] = {{"answer TRUE", InitTakesFocus, true},
                      {"answer FALSE", InitLeavesFocus, false}};
  // The frame owns the dialog and takes the focus before each row, so any WM_KILLFOCUS must go to
  // it.
  HWND frame = MakeFrame("Owner");
  ASSERT_NE(frame, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetFocus(frame);
    // Only these four message kinds are recorded, so painting and other traffic cannot break the
    // match.
    testsupport::MessageSequence seq({WM_CREATE, WM_INITDIALOG, WM_KILLFOCUS, WM_SETFOCUS});
    seq.Watch(0, TRUE);
    HWND d = CreateDialogParam(task_, "NODEFAULT", frame, r.proc, 1234);
    ASSERT_NE(d, 0);
    // The static label is the first child because controls are made in template order. Its id is
    // 0, so GetDlgItem cannot reach it.
    HWND label = GetWindow(d, GW_CHILD);
    HWND edit = GetDlgItem(d, 111), next = GetDlgItem(d, 7);
    ASSERT_TRUE(label && edit && next);
    // WM_INITDIALOG carries the first tab stop (the edit) in wParam and the 1234 given to
    // CreateDialogParam in lParam.
    std::vector<SpyExpect> want = {Sent(d, WM_CREATE), Sent(label, WM_CREATE),
                                   Sent(edit, WM_CREATE), Sent(next, WM_CREATE),
                                   Sent(d, WM_INITDIALOG, edit, 1234)};
    if (r.focus_moves) {
      want.push_back(Sent(frame, WM_KILLFOCUS, edit, 0));
      want.push_back(Sent(edit, WM_SETFOCUS, frame, 0));
    }
    EXPECT_TRUE(seq.Matches(want));
    EXPECT_EQ(GetFocus(), r.focus_moves ? edit : frame);
    DestroyWindow(d);
  }
}

TEST_F(DialogTest, DisabledDefaultButtonBeeps) {
  // Counting the transcript first makes TranscriptFind look only at entries this test adds.
  int beeps = TranscriptCount();
  PressWhenUp("DISABLEDDEFAULT", {"Enter", "Esc"});
  // The lowercase name still finds the template, so lookup ignores case. The step still matches
  // the registered uppercase spelling.
  EXPECT_EQ(DialogBox(task_, "disableddefault", 0, EndOnCommand), IDCANCEL);
  int beep = TranscriptFind("beep", beeps);
  ASSERT_GE(beep, 0);
  EXPECT_STREQ(TranscriptGet(beep, "type"), "0");
}

TEST_F(DialogTest, ModalLoopDisablesTheOwnerAndPassesTheInitParameter) {
  // The lambda must convert to a plain DLGPROC, so it cannot capture. Results go through statics,
  // reset here because statics outlive the test.
  static LPARAM seen_param;
  static std::string focus_class;
  seen_param = 0;
  focus_class.clear();
  auto proc = [](HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
    if (msg == WM_INITDIALOG) {
      seen_param = lParam;
      return TRUE;  // the dialog manager focuses the first tab stop
    }
    return EndOnCommand(hdlg, msg, wParam, lParam);
  };
  HWND owner = MakeFrame("Owner");
  // Runs inside the modal loop. It checks that the owner is disabled, that the dialog's parent is
  // the owner and which class has the focus, then closes with Esc.
  steps_.Add("check owner", [owner]() -> bool {
    HWND fg = win16::input::Foreground();
    if (!fg) return false;
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(GetParent(fg), owner);
    char cls[16] = "";
    GetClassName(GetFocus(), cls, sizeof cls);
    focus_class = cls;
    return win16::input::PressKey("Esc");
  });
  // The 1234 passed here must reach WM_INITDIALOG as lParam.
  EXPECT_EQ(DialogBoxParam(task_, "WITHDEFAULT", owner, proc, 1234), IDCANCEL);
  EXPECT_EQ(seen_param, 1234);
  // Leaving the modal loop re-enables the owner.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(focus_class, "edit");
  // The dialog was recorded with its template and caption.
  EXPECT_EQ(TranscriptLines("dialog").back(),
            "dialog: template=\"WITHDEFAULT\" caption=\"With default\"");
}

TEST_F(DialogTest, FocusComesBackAfterAMessageBox) {
  static std::string after;
  auto proc = [](HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
    // Id 300 is in no template. The "ask" step posts it with lParam 0, which EndOnCommand would
    // treat as a click, so it is caught first and the dialog stays open.
    if (msg == WM_COMMAND && wParam == 300) {
      MessageBox(hdlg, "Please enter a valid directory name", "Setup", MB_ICONSTOP);
      return TRUE;
    }
    return EndOnCommand(hdlg, msg, wParam, lParam);
  };
  steps_.Add("ask", []() -> bool {
    HWND dlg = win16::input::Foreground();
    if (!dlg || win16::input::DialogTemplate(dlg) != "NODEFAULT") return false;
    win16::input::PressKey("Tab");  // focus on Next
    return PostMessage(dlg, WM_COMMAND, 300, 0);
  });
  steps_.Add("answer", []() -> bool {
    HWND box = win16::input::Foreground();
    // Null out-pointers make IsMessageBox a plain check; false keeps the step waiting until the
    // box is in front.
    if (!win16::input::IsMessageBox(box, nullptr, nullptr, nullptr)) return false;
    return win16::input::PressKey("Enter");
  });
  // After the box closes the focus must be back on Next. Text returns the raw window text, so the
  // expected value keeps its ampersand.
  steps_.Add("check", []() -> bool {
    HWND dlg = win16::input::Foreground();
    if (!dlg || win16::input::DialogTemplate(dlg) != "NODEFAULT") return false;
    after = win16::input::Text(GetFocus());
    return win16::input::PressKey("Esc");
  });
  EXPECT_EQ(DialogBox(task_, "NODEFAULT", 0, proc), IDCANCEL);
  EXPECT_EQ(after, "&Next");
}

TEST_F(DialogTest, MissingTemplateFails) {
  // -1 is the result when no template has the name.
  EXPECT_EQ(DialogBox(task_, "NOSUCH", 0, EndOnCommand), -1);
}

TEST_F(DialogTest, TemplatesRegisteredByModuleName) {
  static const DIALOGRES kByName = {"BYNAME", "By name", kDlgStyle, 0, 0, 80, 40,
                                    kWithDefault, 2};
  // The template is registered under the module name rather than the task, and another task's
  // module does not see it.
  ASSERT_TRUE(RegisterModuleDialog("USERTEST", &kByName));
  PressWhenUp("BYNAME", {"Esc"});
  // Mixed case "ByName" still finds "BYNAME".
  EXPECT_EQ(DialogBox(task_, "ByName", 0, EndOnCommand), IDCANCEL);
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  EXPECT_EQ(FindDialogTemplate(other, "BYNAME"), nullptr);
}

// Dialog units scale x by LOWORD(base)/4 and y by HIWORD(base)/8. For example, a base of 8 by 16
// pixels makes the 120 by 50 client 240 by 100 pixels and puts the edit at 16,16.
TEST_F(DialogTest, DialogUnitsAndClientArea) {
  steps_.Add("measure", []() -> bool {
    HWND fg = win16::input::Foreground();
    if (!fg) return false;
    LONG base = GetDialogBaseUnits();
    RECT cl, wr;
    GetClientRect(fg, &cl);
    GetWindowRect(fg, &wr);
    EXPECT_EQ(cl.right, 120 * LOWORD(base) / 4);
    EXPECT_EQ(cl.bottom, 50 * HIWORD(base) / 8);
    // Modal frame on each side, the caption on top.
    EXPECT_EQ(wr.right - wr.left, cl.right + 2 * GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(wr.bottom - wr.top,
              cl.bottom + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION));
    RECT edit;
    GetWindowRect(GetDlgItem(fg, 111), &edit);
    POINT origin = {0, 0};
    ClientToScreen(fg, &origin);
    EXPECT_EQ(edit.left - origin.x, 8 * LOWORD(base) / 4);
    EXPECT_EQ(edit.top - origin.y, 8 * HIWORD(base) / 8);
    return win16::input::PressKey("Esc");
  });
  EXPECT_EQ(DialogBox(task_, "WITHDEFAULT", 0, EndOnCommand), IDCANCEL);
}

TEST_F(DialogTest, GetDlgItemTextCountsTheTerminatingZero) {
  HWND frame = MakeFrame();
  HWND edit = CreateWindow("edit", "ABCDEFG", WS_CHILD | WS_BORDER, 0, 0, 100, 20, frame,
                           (HMENU)111, task_, nullptr);
  ASSERT_NE(edit, 0);
  char buf[8] = "zzzzzzz";
  // The count 5 includes the terminating zero, so only "ABCD" (4) is copied.
  EXPECT_EQ(GetDlgItemText(frame, 111, buf, 5), 4);
  EXPECT_STREQ(buf, "ABCD");
  // buf was filled with 'z', so an untouched buf[5] shows that nothing was written beyond the 5
  // bytes.
  EXPECT_EQ(buf[5], 'z');  // nothing written past the count
  // An unknown id returns 0 and still leaves an empty string in the buffer.
  EXPECT_EQ(GetDlgItemText(frame, 999, buf, 5), 0);
  EXPECT_STREQ(buf, "");
  SetDlgItemText(frame, 111, "xy");
  EXPECT_EQ(SendDlgItemMessage(frame, 111, WM_GETTEXTLENGTH, 0, 0), 2);
  EXPECT_EQ(GetDlgCtrlID(edit), 111);
}

// ---- edit control ---------------------------------------------------------

struct EditCase {
  const char* name;
  DWORD style;
  const char* initial;
  int limit;                 // EM_LIMITTEXT, 0 = leave the default
  bool select_all;           // EM_SETSEL 0, 0x7FFF before typing
  std::vector<std::string> actions;  // "type:TEXT" or "key:NAME"
  const char* text;          // text afterwards
};

// Example trace for "caret keys and deletion": typing gives "abcd" with the caret at 4, and two
// Lefts move it to 2. Back removes 'b' ("acd", caret 1) and Delete removes 'c' ("ad"). Home then
// '>' gives ">ad", and End then '<' gives ">ad<".
const EditCase kEditCases[] = {
    {"ES_UPPERCASE turns typed letters into capitals", ES_UPPERCASE | ES_AUTOHSCROLL, "", 0,
     false, {"type:c:\\my app"}, "C:\\MY APP"},
    {"without ES_UPPERCASE the case stays", ES_AUTOHSCROLL, "", 0, false, {"type:Ab"}, "Ab"},
    {"typing stops at the limit", ES_UPPERCASE | ES_AUTOHSCROLL, "", 5, false,
     {"type:abcdefgh"}, "ABCDE"},
    {"select all, then typing replaces the text", ES_AUTOHSCROLL, "C:\\OLD", 53, true,
     {"type:D:\\NEW"}, "D:\\NEW"},
    {"a full field takes a replacement of the selection", ES_AUTOHSCROLL, "12345", 5, true,
     {"type:x"}, "x"},
    {"caret keys and deletion", ES_AUTOHSCROLL, "", 0, false,
     {"type:abcd", "key:Left", "key:Left", "key:Back", "key:Delete", "key:Home", "type:>",
      "key:End", "type:<"},
     ">ad<"},
    {"shift+arrows select, typing replaces the selection", ES_AUTOHSCROLL, "", 0, false,
     {"type:hello", "key:Shift+Left", "key:Shift+Left", "type:p"}, "help"},
};

TEST_F(DialogTest, EditTable) {
  HWND frame = MakeFrame();
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    // Each row makes a fresh edit with id 111; the previous one is destroyed at the end of its
    // row.
    HWND edit = CreateWindow("edit", c.initial, WS_CHILD | WS_VISIBLE | WS_BORDER | c.style, 5,
                             5, 280, 20, frame, (HMENU)111, task_, nullptr);
    ASSERT_NE(edit, 0);
    SetFocus(edit);
    if (c.limit) SendMessage(edit, EM_LIMITTEXT, c.limit, 0);
    // The end 0x7FFF is cut to the text length, selecting all of it.
    if (c.select_all) SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    for (const std::string& a : c.actions) {
      // "type:" is 5 characters and "key:" is 4, so the offsets skip exactly the prefix.
      if (a.rfind("type:", 0) == 0) ASSERT_TRUE(win16::input::TypeText(a.c_str() + 5));
      else ASSERT_TRUE(win16::input::PressKey(a.c_str() + 4)) << a;
      MSG m;
      // Draining the queue after each action processes it before the next. TranslateMessage makes
      // the WM_CHAR messages the edit types from.
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
    EXPECT_EQ(win16::input::Text(edit), c.text);
    DestroyWindow(edit);
  }
}

TEST_F(DialogTest, EditSelectionMessages) {
  HWND frame = MakeFrame();
  HWND edit = CreateWindow("edit", "C:\\APP", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 200, 20,
                           frame, (HMENU)111, task_, nullptr);
  // 0x7FFF is cut to 6, the length of "C:\APP".
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
  int s, e;
  win16::input::EditSelection(edit, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 6);  // the end is cut to the text
  // A start of 0xFFFF (-1) collapses the anchor onto the caret, leaving no selection.
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0xFFFF, 0));
  win16::input::EditSelection(edit, &s, &e);
  EXPECT_EQ(s, e);  // -1 removes the selection
  // A start of 3 and end of 1 makes a reversed selection covering characters 1 to 3. ":\" is
  // replaced by "--", giving "C--APP".
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(3, 1));
  SendMessage(edit, EM_REPLACESEL, 0, (LPARAM)"--");
  EXPECT_EQ(win16::input::Text(edit), "C--APP");
  // EM_REPLACESEL goes through Changed, which sets the modified flag.
  EXPECT_TRUE(SendMessage(edit, EM_GETMODIFY, 0, 0));
}

TEST_F(DialogTest, TabIntoAnEditSelectsItsText) {
  // Ok comes first, so it takes the focus when the dialog opens and Tab moves on to the edit.
  static const DIALOGITEMRES kItems[] = {
      {"button", 1, "&Ok", 8, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"edit", 111, "C:\\DEST", 8, 8, 100, 12, WS_BORDER | WS_TABSTOP},
  };
  static const DIALOGRES kTab = {"TABSEL", "Tab", kDlgStyle, 0, 0, 120, 50, kItems, 2};
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kTab));
  steps_.Add("tab", []() -> bool {
    if (!win16::input::Foreground()) return false;
    return win16::input::PressKey("Tab");
  });
  steps_.Add("check and type", []() -> bool {
    HWND dlg = win16::input::Foreground();
    HWND edit = GetDlgItem(dlg, 111);
    // Keeps waiting until the edit actually holds the focus.
    if (!win16::input::Focused(edit)) return false;
    int s, e;
    win16::input::EditSelection(edit, &s, &e);
    EXPECT_EQ(s, 0);
    // 7 is the length of "C:\DEST"; tabbing in selected all of it.
    EXPECT_EQ(e, 7);
    // "X" replaces the whole selected text. Shift+Tab returns to Ok and Space presses it, sending
    // id 1 (IDOK).
    return win16::input::TypeText("X") && win16::input::PressKey("Shift+Tab") &&
           win16::input::PressKey("Space");
  });
  static std::string typed;
  auto proc = [](HWND hdlg, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
    // The text is read before EndOnCommand ends the dialog and its controls go away.
    if (msg == WM_COMMAND && wParam == IDOK) {
      char buf[64];
      GetDlgItemText(hdlg, 111, buf, sizeof buf);
      typed = buf;
    }
    return EndOnCommand(hdlg, msg, wParam, lParam);
  };
  EXPECT_EQ(DialogBox(task_, "TABSEL", 0, proc), IDOK);
  EXPECT_EQ(typed, "X");
}

}  // namespace
