// Message boxes answered by the scripted and the unattended device, and
// what the transcript records; a scripted dialog from start to end.
#include <string>
#include <vector>

#include "user/user_fixture.h"
#include "win16/screen.h"

namespace {

// Adds nothing to UserTest and only names this group of tests.
class MessageBoxTest : public UserTest {};

// One scripted answer: the box type, the script text, the value MessageBox must return, and the
// icon and answer names the transcript must hold.
struct ScriptCase {
  const char* name;
  UINT type;
  const char* script;
  int result;
  const char* icon;
  const char* answer;
};

// For "Enter takes the default button", MB_DEFBUTTON2 shifted right by 8 gives index 1, which
// picks No from Yes/No. For "Tab then Space", focus starts on OK, Tab moves it to Cancel and Space
// presses it. MB_ICONSTOP is expected to be named "hand". Esc gives OK only in a box of type MB_OK
// with no Cancel button.
const ScriptCase kScriptCases[] = {
    {"answer Yes", MB_YESNO | MB_ICONQUESTION, "answer Yes", IDYES, "question", "Yes"},
    {"answer No", MB_YESNO | MB_ICONQUESTION, "answer No", IDNO, "question", "No"},
    {"answer Cancel", MB_OKCANCEL | MB_ICONEXCLAMATION, "answer Cancel", IDCANCEL,
     "exclamation", "Cancel"},
    {"Esc in an OK box is OK", MB_OK | MB_ICONSTOP, "key Esc", IDOK, "hand", "OK"},
    {"Esc in a Yes/No/Cancel box is Cancel", MB_YESNOCANCEL, "key Esc", IDCANCEL, "", "Cancel"},
    {"Enter takes the default button", MB_YESNO | MB_DEFBUTTON2, "key Enter", IDNO, "", "No"},
    {"Alt+mnemonic", MB_YESNO | MB_ICONASTERISK, "key Alt+Y", IDYES, "asterisk", "Yes"},
    {"Tab then Space", MB_OKCANCEL | MB_SYSTEMMODAL, "key Tab\nkey Space", IDCANCEL, "", "Cancel"},
};

// Each case loads a fresh script and sets it as the input device. remaining() of 0 shows that
// every script line was used.
TEST_F(MessageBoxTest, AnsweredByScript) {
  for (const ScriptCase& c : kScriptCases) {
    SCOPED_TRACE(c.name);
    win16::ScriptDevice script;
    ASSERT_TRUE(script.Load(c.script)) << script.error();
    win16::SetInputDevice(&script);
    int before = TranscriptCount();
    EXPECT_EQ(MessageBox(0, "Do you Really Want to exit Setup?", "Setup", c.type), c.result);
    EXPECT_EQ(script.error(), "");
    EXPECT_EQ(script.remaining(), 0u);
    int box = TranscriptFind("messagebox", before);
    ASSERT_GE(box, 0);
    EXPECT_STREQ(TranscriptGet(box, "caption"), "Setup");
    EXPECT_STREQ(TranscriptGet(box, "text"), "Do you Really Want to exit Setup?");
    EXPECT_STREQ(TranscriptGet(box, "icon"), c.icon);
    // The search starts at the box's index, so the answer found belongs to this box and not to an
    // earlier one.
    int ans = TranscriptFind("answer", box);
    ASSERT_GT(ans, box);
    EXPECT_STREQ(TranscriptGet(ans, "answer"), c.answer);
  }
}

// Logs every box the unattended device is asked about and answers No to the text "Replace?". Every
// other box gets the base device's answer.
class Policy : public win16::UnattendedDevice {
 public:
  int OnMessageBox(const std::string& caption, const std::string& text, UINT type) override {
    asked.push_back(caption + "|" + text);
    if (text == "Replace?") return IDNO;
    return UnattendedDevice::OnMessageBox(caption, text, type);
  }
  std::vector<std::string> asked;
};

TEST_F(MessageBoxTest, AnsweredUnattended) {
  Policy policy;
  win16::SetInputDevice(&policy);
  HWND owner = MakeFrame("Owner");
  EXPECT_EQ(MessageBox(owner, "Installation Complete!", "Setup", MB_OK), IDOK);
  EXPECT_EQ(MessageBox(owner, "Go on?", "Setup", MB_YESNO | MB_ICONQUESTION), IDYES);
  // The base device answers OK here, not Cancel.
  EXPECT_EQ(MessageBox(owner, "Go on?", "Setup", MB_OKCANCEL), IDOK);  // never cancels
  EXPECT_EQ(MessageBox(owner, "Replace?", "Setup", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBox(0, "Unable to Initialize DLL", "Database DLL",
                       MB_OK | MB_ICONHAND | MB_SYSTEMMODAL),
            IDOK);
  // All five boxes reached the policy, including the system-modal one with no owner.
  EXPECT_EQ(policy.asked.size(), 5u);
  // The owner is enabled again once the boxes have closed.
  EXPECT_TRUE(IsWindowEnabled(owner));
  std::vector<std::string> answers = TranscriptLines("answer");
  ASSERT_EQ(answers.size(), 5u);
  // answers[3] belongs to the fourth box, "Replace?", which the policy answered No. The "to" field
  // carries the caption.
  EXPECT_EQ(answers[3], "answer: to=\"Setup\" answer=\"No\"");
  EXPECT_EQ(TranscriptLines("messagebox").back(),
            "messagebox: caption=\"Database DLL\" text=\"Unable to Initialize DLL\" "
            "icon=\"hand\" buttons=\"OK\"");
}

TEST_F(MessageBoxTest, OwnerIsDisabledWhileTheBoxIsUp) {
  HWND owner = MakeFrame("Owner");
  win16::StepDevice steps;
  win16::SetInputDevice(&steps);
  // The step returns false while the foreground window is not a message box. Once it is, the step
  // checks the owner's state and ends the box by clicking OK.
  steps.Add("check", [owner]() -> bool {
    HWND fg = win16::input::Foreground();
    std::string caption;
    if (!win16::input::IsMessageBox(fg, &caption, nullptr, nullptr)) return false;
    EXPECT_EQ(caption, "Setup");
    EXPECT_FALSE(IsWindowEnabled(owner));
    // The box's parent is the owner, which MessageBox reduces to its top-level window.
    EXPECT_EQ(GetParent(fg), owner);
    // A click on the disabled owner goes nowhere.
    EXPECT_FALSE(win16::input::Click(owner));
    return win16::input::Click(GetDlgItem(fg, IDOK));
  });
  EXPECT_EQ(MessageBox(owner, "text", "Setup", MB_OK), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// ---- the box's size --------------------------------------------------------

struct SizeCase {
  const char* name;
  const char* text;
  const char* caption;
  UINT type;
  bool wraps;                 /* the text needs more than one line */
};

// Each case stretches the box a different way: a caption wider than the text, an icon beside the
// text, text that wraps at the width limit, explicit newlines, or empty text.
const SizeCase kSizeCases[] = {
    {"long caption, short text", "C:\\WINDOWS\\SYSTEM\\KESDB.DLL",
     "May setup replace the following file?", MB_YESNO, false},
    {"long caption, OK only", "NOTES.HLP", "File already exists.  File NOT replaced.", MB_OK,
     false},
    {"short caption, icon", "Do you Really Want to exit Setup?", "Setup",
     MB_YESNO | MB_ICONQUESTION, false},
    {"text wider than three quarters of the screen",
     "The file could not be copied because the destination disk is full. Remove some files "
     "from the destination disk or choose another directory, then try again. Setup will "
     "otherwise stop here and leave the files copied so far in place.",
     "Setup", MB_OKCANCEL | MB_ICONEXCLAMATION, true},
    {"several lines of their own", "First line\nSecond line\nThird", "Setup", MB_OK, true},
    {"empty text", "", "An empty message box", MB_OK, false},
};

// The text's lines as the static shows them, each measured with GetTextExtent.
int WidestLine(HDC hdc, const std::string& text, int width, int* lines) {
  // width is the static's width, so DrawText wraps the text as the static does. lines is the
  // height divided by one character's height, for example 48 / 16 = 3.
  RECT r = {0, 0, width, 0};
  int h = DrawText(hdc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  *lines = h / HIWORD(GetTextExtent(hdc, "X", 1));
  // DT_CALCRECT narrows right to the widest wrapped line, and that width is returned.
  return r.right - r.left;
}

TEST_F(MessageBoxTest, TheBoxHoldsItsCaptionAndText) {
  const int scr_w = GetSystemMetrics(SM_CXSCREEN), scr_h = GetSystemMetrics(SM_CYSCREEN);
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.name);
    win16::StepDevice steps;
    win16::SetInputDevice(&steps);
    // c is captured by reference. The step runs during the MessageBox call in the same iteration,
    // so the case is still alive.
    steps.Add("measure", [&c, scr_w, scr_h]() -> bool {
      HWND box = win16::input::Foreground();
      if (!win16::input::IsMessageBox(box, nullptr, nullptr, nullptr)) return false;
      RECT wr, cr, tr;
      GetWindowRect(box, &wr);
      GetClientRect(box, &cr);
      // 0xFFFF is the id msgbox.cpp gives the static that holds the text.
      HWND text = GetDlgItem(box, 0xFFFF);
      EXPECT_NE(text, 0);
      GetWindowRect(text, &tr);
      HDC hdc = GetDC(0);
      // The caption: its text beside the system menu box, in the box's width.
      int caption_w = LOWORD(GetTextExtent(hdc, c.caption, (int)strlen(c.caption)));
      // The client width, less one system-menu box, must still leave room for the caption's width
      // plus a small margin.
      EXPECT_GE(cr.right - GetSystemMetrics(SM_CXSIZE), caption_w + 4);
      // The text: every line inside the static, the static inside the box.
      int static_w = tr.right - tr.left, lines = 0;
      int widest = WidestLine(hdc, c.text, static_w, &lines);
      EXPECT_LE(widest, static_w);
      // The static must be at least as tall as all of its wrapped lines.
      EXPECT_GE(tr.bottom - tr.top, lines * HIWORD(GetTextExtent(hdc, "X", 1)));
      if (!c.wraps) {
        EXPECT_EQ(lines, 1);
        EXPECT_LE((int)LOWORD(GetTextExtent(hdc, c.text, (int)strlen(c.text))), static_w);
      } else {
        EXPECT_GT(lines, 1);
      }
      ReleaseDC(0, hdc);
      // The text has no frame of its own: its corner shows the box's grey.
      ScreenUpdate();
      // ScreenUpdate must run first so the screen holds the drawn box. An equal pixel means the
      // static draws no border at its corner.
      EXPECT_EQ(ScreenGetPixel(tr.left, tr.top), GetSysColor(COLOR_BTNFACE));
      POINT tl = {0, 0};
      ClientToScreen(box, &tl);
      EXPECT_GE(tr.left, tl.x);
      EXPECT_LE(tr.right, tl.x + cr.right);
      EXPECT_GE(tr.top, tl.y);
      // The buttons below the text, inside the box.
      for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
        char cls[16];
        GetClassName(b, cls, sizeof cls);
        if (strcmp(cls, "button") != 0) continue;
        RECT br;
        GetWindowRect(b, &br);
        EXPECT_GE(br.top, tr.bottom);
        EXPECT_GE(br.left, tl.x);
        EXPECT_LE(br.right, tl.x + cr.right);
        EXPECT_LE(br.bottom, tl.y + cr.bottom);
      }
      // The box on the screen.
      EXPECT_GE(wr.left, 0);
      EXPECT_GE(wr.top, 0);
      EXPECT_LE(wr.right, scr_w);
      EXPECT_LE(wr.bottom, scr_h);
      // Long text wraps at three quarters of the screen.
      EXPECT_LE(wr.right - wr.left, scr_w * 3 / 4 + 2 * GetSystemMetrics(SM_CXDLGFRAME));
      // Enter presses the default button and so ends the box, after which MessageBox returns a
      // nonzero id.
      return win16::input::PressKey("Enter");
    });
    EXPECT_NE(MessageBox(0, c.text, c.caption, c.type), 0);
    EXPECT_EQ(steps.remaining(), 0u);
  }
}

TEST_F(MessageBoxTest, TextTallerThanTheScreenStopsAtItsEdge) {
  std::string text;
  // 80 lines are meant to be taller than the screen, so the layout cuts the text and not the
  // buttons.
  for (int i = 0; i < 80; ++i) text += "A line of its own\n";
  win16::StepDevice steps;
  win16::SetInputDevice(&steps);
  steps.Add("measure", []() -> bool {
    HWND box = win16::input::Foreground();
    if (!win16::input::IsMessageBox(box, nullptr, nullptr, nullptr)) return false;
    RECT wr;
    GetWindowRect(box, &wr);
    EXPECT_GE(wr.top, 0);
    EXPECT_LE(wr.bottom, GetSystemMetrics(SM_CYSCREEN));
    RECT ok;
    GetWindowRect(GetDlgItem(box, IDOK), &ok);
    // The layout places the buttons up from the client area's bottom, so they stay inside the
    // clamped box.
    EXPECT_LE(ok.bottom, wr.bottom);  // the button stays reachable
    return win16::input::Click(GetDlgItem(box, IDOK));
  });
  EXPECT_EQ(MessageBox(0, text.c_str(), "Setup", MB_OK), IDOK);
}

TEST_F(MessageBoxTest, ScriptNamingAWindowThatNeverComesFailsWithTheLine) {
  win16::ScriptDevice script;
  ASSERT_TRUE(script.Load("# answer the box\n\nwait-for INSTALLDIR\nanswer OK\n"));
  win16::SetInputDevice(&script);
  EXPECT_EQ(MessageBox(0, "text", "Setup", MB_OK), 0);
  EXPECT_NE(script.error().find("script line 3"), std::string::npos) << script.error();
  EXPECT_NE(script.error().find("wait-for INSTALLDIR"), std::string::npos) << script.error();
  EXPECT_GE(TranscriptFind("script", 0), 0);
}

TEST_F(MessageBoxTest, ScriptRefusesAnUnknownAction) {
  win16::ScriptDevice script;
  EXPECT_FALSE(script.Load("type abc\nfrobnicate now\n"));
  EXPECT_NE(script.error().find("line 2"), std::string::npos) << script.error();
}

// ---- a scripted dialog ---------------------------------------------------

const DIALOGITEMRES kDirItems[] = {
    {"static", 101, "<appname>", 0, 13, 130, 8, SS_CENTER},
    {"edit", 111, "", 8, 108, 115, 12, WS_BORDER | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL},
    {"button", IDOK, "&Ok", 20, 130, 41, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", IDCANCEL, "&Cancel", 67, 130, 41, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"listbox", 102, "", 1, 18, 83, 40,
     WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS},
};
// The scripted and unattended tests register this template. 5 is the number of entries in
// kDirItems.
const DIALOGRES kDir = {"INSTALLDIR", "Setup", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 154, 65,
                        130, 158, kDirItems, 5};

std::string g_entered;
std::vector<int> g_selected;

// Fills in the directory dialog. On OK it reads the edit into g_entered and the listbox selection
// into g_selected, and it ends only when the "Sure?" box answers Yes.
BOOL DirProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowText(hdlg, "Acme Setup");
      SetDlgItemText(hdlg, 111, "C:\\ACME");
      for (const char* s : {"Program\t120K", "Samples\t40K", "Help\t8K"})
        SendDlgItemMessage(hdlg, 102, LB_ADDSTRING, 0, (LPARAM)s);
      HWND edit = GetDlgItem(hdlg, 111);
      SetFocus(edit);
      // EM_LIMITTEXT 53 keeps the text shorter than buf's 63 bytes. Selecting all the text lets
      // typed input replace the default directory.
      SendMessage(edit, EM_LIMITTEXT, 53, 0);
      SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
      // Returning FALSE keeps the focus that SetFocus put on the edit.
      return FALSE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) {
        char buf[63];
        GetDlgItemText(hdlg, 111, buf, sizeof buf);
        g_entered = buf;
        int items[73];
        // LB_GETSELITEMS returns how many indexes it wrote, at most 73, and that count sizes
        // g_selected.
        int n = (int)SendDlgItemMessage(hdlg, 102, LB_GETSELITEMS, 73, (LPARAM)items);
        g_selected.assign(items, items + n);
        // A No leaves the dialog open, so the script can edit the text and press OK again.
        if (MessageBox(hdlg, "Sure?", "Setup", MB_YESNO) == IDYES) EndDialog(hdlg, 1);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(hdlg, 0);
        return TRUE;
      }
  }
  return FALSE;
}

TEST_F(MessageBoxTest, ScriptedDialogFromStartToEnd) {
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kDir));
  std::string shot = dir_ + "/shot.png";
  win16::ScriptDevice script;
  // The edit's text starts all selected, so "type" replaces it, and ES_UPPERCASE makes it
  // D:\TOOLS. Help (index 2) and index 0 are selected, and the first OK is answered No. Backspace
  // then drops the final S and X is added, giving D:\TOOLX. The second OK is answered Yes, so
  // DialogBox returns 1.
  ASSERT_TRUE(script.Load("wait-for INSTALLDIR\n"
                          "type d:\\tools\n"
                          "select Help in #102\n"
                          "select #0\n"
                          "click &Ok\n"
                          "answer No\n"
                          "click #111\n"
                          "key Backspace\n"
                          "type X\n"
                          "screenshot " + shot + "\n"
                          "click OK\n"
                          "answer Yes\n"))
      << script.error();
  win16::SetInputDevice(&script);
  EXPECT_EQ(DialogBox(task_, "INSTALLDIR", 0, DirProc), 1) << script.error();
  EXPECT_EQ(script.error(), "");
  EXPECT_EQ(g_entered, "D:\\TOOLX");
  EXPECT_EQ(g_selected, std::vector<int>({0, 2}));
  EXPECT_TRUE(std::filesystem::exists(shot));
  // The dialog entry shows the caption set in WM_INITDIALOG, not the template's "Setup".
  EXPECT_EQ(TranscriptLines("dialog"),
            std::vector<std::string>({"dialog: template=\"INSTALLDIR\" caption=\"Acme Setup\""}));
  EXPECT_EQ(TranscriptLines("answer").size(), 2u);
}

}  // namespace

namespace {

// A policy that fills in the destination dialog and presses OK.
class DirPolicy : public win16::UnattendedDevice {
 public:
  // Returns false for any template other than INSTALLDIR. For INSTALLDIR it clears the edit, types
  // into it and clicks OK, leaving the "Sure?" box to the base device.
  bool OnDialog(const std::string& templ, HWND hdlg) override {
    dialogs.push_back(templ);
    if (templ != "INSTALLDIR") return false;
    SetDlgItemText(hdlg, 111, "");
    SetFocus(GetDlgItem(hdlg, 111));
    return win16::input::TypeText("e:\\dest") && win16::input::Click(GetDlgItem(hdlg, IDOK));
  }
  std::vector<std::string> dialogs;
};

TEST_F(MessageBoxTest, UnattendedPolicyAnswersADialog) {
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kDir));
  DirPolicy policy;
  win16::SetInputDevice(&policy);
  EXPECT_EQ(DialogBox(task_, "INSTALLDIR", 0, DirProc), 1);
  // The edit's ES_UPPERCASE turns the typed e:\dest into E:\DEST.
  EXPECT_EQ(g_entered, "E:\\DEST");
  EXPECT_EQ(policy.dialogs, std::vector<std::string>({"INSTALLDIR"}));
  EXPECT_EQ(policy.error(), "");
  // The "Sure?" box got the policy's Yes.
  EXPECT_EQ(TranscriptLines("answer"),
            std::vector<std::string>({"answer: to=\"Setup\" answer=\"Yes\""}));
}

TEST_F(MessageBoxTest, UnattendedPolicyThatDoesNotAnswerFailsNamingTheDialog) {
  ASSERT_TRUE(RegisterDialogTemplate(task_, &kDir));
  win16::UnattendedDevice idle;
  win16::SetInputDevice(&idle);
  // The base device answers no dialog, so DialogBox returns -1 and the error names the template.
  EXPECT_EQ(DialogBox(task_, "INSTALLDIR", 0, DirProc), -1);
  EXPECT_NE(idle.error().find("INSTALLDIR"), std::string::npos) << idle.error();
}

}  // namespace
