// Host events into the desktop's mouse and keyboard messages: one table of
// host event sequences and the messages they post, then the same events
// driving real dialogs (typing, Tab, Enter, Alt+mnemonic, disabled owner).
#include "live/live_translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "win16/desktop.h"
#include "win16/input.h"
#include "win16/resource.h"
#include "win16/spy.h"
#include "win16/testctl.h"

#include "testsupport/desktop.h"
#include "windows.h"

namespace {

using win16::live::Translator;

// Every desktop pixel is kZoom by kZoom host pixels, and Translator divides host coordinates by
// this value.
constexpr int kZoom = 2;
constexpr WORD kButtonId = 10, kEditId = 11, kListId = 12;

// Does only default handling, so the queue holds just what the translator posts.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProc(h, m, w, l);
}

// Motion events fill the motion fields; other types fill the button fields, including which
// button. Value-initialisation zeroes everything else.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
  }
  return e;
}

// mod is the host's modifier state at the event; the translator compares it with what the desktop
// knows to post Shift, Ctrl or Alt on their own.
SDL_Event Key(bool down, SDL_Keycode k, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = k;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Builds the lParam the way Translator::PostKey does: repeat count 1, the character in bits 16 to
// 23, bit 29 for Alt, bit 30 for previous state, bit 31 for release. KeyL('a', false, true, true)
// is 0xC0610001.
LPARAM KeyL(char ch, bool alt, bool prev, bool up) {
  DWORD l = 1u | ((DWORD)(BYTE)ch << 16);
  if (alt) l |= 0x20000000u;
  if (prev) l |= 0x40000000u;
  if (up) l |= 0x80000000u;
  return (LPARAM)l;
}

// Sets up a captioned top-level window with a push button, an edit and a list box. The window is
// active and the edit has the focus, so key rows post to the edit.
class LiveTranslateTest : public testsupport::DesktopTest {
 protected:
  LiveTranslateTest() {
    options_.folder_prefix = "live_test";
    options_.module = "LIVETEST";
    options_.module_path = "C:\\LIVETEST.EXE";
  }
  void SetUp() override {
    DesktopTest::SetUp();
    // A fatal failure in the base setup leaves no desktop, so nothing further is built.
    if (HasFatalFailure()) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = task_;
    wc.lpszClassName = "LiveTestTop";
    ASSERT_NE(RegisterClass(&wc), 0);
    top_ = CreateWindow("LiveTestTop", "Live test", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 50,
                        320, 220, 0, 0, task_, nullptr);
    ASSERT_NE(top_, 0);
    button_ = CreateWindow("button", "&Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80,
                           24, top_, (HMENU)kButtonId, task_, nullptr);
    edit_ = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 40, 150, 20, top_,
                         (HMENU)kEditId, task_, nullptr);
    list_ = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 70, 150, 80,
                         top_, (HMENU)kListId, task_, nullptr);
    ASSERT_TRUE(button_ && edit_ && list_);
    // Two lines give the list box something under its first line to click.
    SendMessage(list_, LB_ADDSTRING, 0, (LPARAM) "one");
    SendMessage(list_, LB_ADDSTRING, 0, (LPARAM) "two");
    SetActiveWindow(top_);
    SetFocus(edit_);
    // Clears whatever setup queued, so each test starts with an empty input queue.
    Drain();
  }

  // Host pixel of the middle of a window's client point (cx, cy).
  POINT Host(HWND hwnd, int cx, int cy) const {
    // Client point to screen to host. The +1 stays inside the kZoom-square host block, so the
    // translator divides back to the same desktop point. Screen (150, 72) becomes host (301, 145),
    // and host (300, 144) maps back to (150, 72) too.
    POINT p = {cx, cy};
    ClientToScreen(hwnd, &p);
    return POINT{p.x * kZoom + 1, p.y * kZoom + 1};
  }

  // Takes every posted input message of the task, in order.
  std::vector<MSG> Drain() {
    // WM_TIMER lies inside the keyboard-to-mouse range, so it is filtered out by hand. PM_NOYIELD
    // keeps the drain from running other tasks.
    std::vector<MSG> out;
    MSG m;
    while (PeekMessage(&m, 0, WM_KEYFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD))
      if (m.message != WM_TIMER) out.push_back(m);
    return out;
  }

  HWND top_ = 0, button_ = 0, edit_ = 0, list_ = 0;
};

// window is resolved through Named when compared.
struct Want {
  const char* window;   // "button", "edit", "list", "top"
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// One table case: a name, the host events built once the fixture's windows exist, and the messages
// expected in order.
struct Row {
  const char* name;
  // Events built against the fixture (host coordinates need its windows).
  std::function<std::vector<SDL_Event>(LiveTranslateTest*)> events;
  std::vector<Want> want;
};

// Exposes fixture helpers to the row lambdas, which receive the base pointer and cast it back.
class LiveTranslateTable : public LiveTranslateTest {
 public:
  POINT H(HWND w, int x, int y) const { return Host(w, x, y); }
  HWND button() const { return button_; }
  HWND list() const { return list_; }
  // Any name it does not know falls through to the top-level window.
  HWND Named(const char* n) const {
    std::string s = n;
    return s == "button" ? button_ : s == "edit" ? edit_ : s == "list" ? list_ : top_;
  }
  // Each row gets a fresh Translator, so held modifiers and the last press never carry over
  // between rows. The posted messages are formatted with their message names for failure output,
  // and a count mismatch stops the row before messages are compared one by one.
  void Run(const Row& row) {
    SCOPED_TRACE(row.name);
    Translator t(kZoom);
    for (const SDL_Event& e : row.events(this)) t.Feed(e);
    std::vector<MSG> got = Drain();
    std::string actual;
    for (const MSG& m : got) {
      char line[160];
      snprintf(line, sizeof line, "  %s hwnd=%u wParam=0x%X lParam=0x%lX\n",
               SpyMessageName(m.message), (unsigned)m.hwnd, (unsigned)m.wParam,
               (unsigned long)(DWORD)m.lParam);
      actual += line;
    }
    ASSERT_EQ(got.size(), row.want.size()) << row.name << ", posted:\n" << actual;
    for (size_t i = 0; i < got.size(); ++i) {
      const Want& w = row.want[i];
      EXPECT_EQ(got[i].hwnd, Named(w.window)) << row.name << " #" << i << "\n" << actual;
      EXPECT_EQ(got[i].message, w.msg) << row.name << " #" << i << "\n" << actual;
      EXPECT_EQ(got[i].wParam, w.wParam) << row.name << " #" << i << "\n" << actual;
      EXPECT_EQ((DWORD)got[i].lParam, (DWORD)w.lParam) << row.name << " #" << i << "\n" << actual;
    }
  }
};

using Ev = std::vector<SDL_Event>;

TEST_F(LiveTranslateTable, HostEventsBecomeTheDesktopsMessages) {
  // Client points: the button's middle (40, 12), the list's first line.
  const LPARAM kBtn = MAKELPARAM(40, 12);
  const Row rows[] = {
      {"click on a button: move, press, release at its client point",
       [](LiveTranslateTest* f) {
         auto* t = static_cast<LiveTranslateTable*>(f);
         POINT p = t->H(t->button(), 40, 12);
         // The press carries MK_LBUTTON because mouse flags describe the state after the event;
         // the release carries 0.
         return Ev{Mouse(SDL_MOUSEMOTION, p.x, p.y), Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y),
                   Mouse(SDL_MOUSEBUTTONUP, p.x, p.y)};
       },
       {{"button", WM_MOUSEMOVE, 0, kBtn},
        {"button", WM_LBUTTONDOWN, MK_LBUTTON, kBtn},
        {"button", WM_LBUTTONUP, 0, kBtn}}},
      {"motion inside one desktop pixel moves the mouse once",
       [](LiveTranslateTest* f) {
         auto* t = static_cast<LiveTranslateTable*>(f);
         POINT p = t->H(t->button(), 40, 12);
         // Host p.x - 1 and p.y - 1 fall in the same desktop pixel as p, so only the first motion
         // posts. A fresh translator's cursor starts at (-1, -1), so the first motion always
         // differs.
         return Ev{Mouse(SDL_MOUSEMOTION, p.x - 1, p.y - 1), Mouse(SDL_MOUSEMOTION, p.x, p.y)};
       },
       {{"button", WM_MOUSEMOVE, 0, kBtn}}},
      {"two quick presses on a list box make a double click",
       [](LiveTranslateTest* f) {
         auto* t = static_cast<LiveTranslateTable*>(f);
         POINT p = t->H(t->list(), 20, 5);
         // The list box class takes double clicks, so the second press at the same point with no
         // clock advance becomes WM_LBUTTONDBLCLK. The releases stay plain.
         return Ev{Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y), Mouse(SDL_MOUSEBUTTONUP, p.x, p.y),
                   Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y), Mouse(SDL_MOUSEBUTTONUP, p.x, p.y)};
       },
       {{"list", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5)},
        {"list", WM_LBUTTONUP, 0, MAKELPARAM(20, 5)},
        {"list", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 5)},
        {"list", WM_LBUTTONUP, 0, MAKELPARAM(20, 5)}}},
      {"a button's class takes no double clicks: two presses",
       [](LiveTranslateTest* f) {
         auto* t = static_cast<LiveTranslateTable*>(f);
         POINT p = t->H(t->button(), 40, 12);
         // The button class lacks CS_DBLCLKS, so the repeated press stays WM_LBUTTONDOWN.
         return Ev{Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y), Mouse(SDL_MOUSEBUTTONUP, p.x, p.y),
                   Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y), Mouse(SDL_MOUSEBUTTONUP, p.x, p.y)};
       },
       {{"button", WM_LBUTTONDOWN, MK_LBUTTON, kBtn},
        {"button", WM_LBUTTONUP, 0, kBtn},
        {"button", WM_LBUTTONDOWN, MK_LBUTTON, kBtn},
        {"button", WM_LBUTTONUP, 0, kBtn}}},
      {"a second press three pixels away is a new press",
       [](LiveTranslateTest* f) {
         auto* t = static_cast<LiveTranslateTable*>(f);
         // Three desktop pixels apart exceeds kDoubleClickPx / 2 = 2, so the second press is a new
         // one even on a double-click class.
         POINT p = t->H(t->list(), 20, 5), q = t->H(t->list(), 23, 5);
         return Ev{Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y), Mouse(SDL_MOUSEBUTTONUP, p.x, p.y),
                   Mouse(SDL_MOUSEBUTTONDOWN, q.x, q.y), Mouse(SDL_MOUSEBUTTONUP, q.x, q.y)};
       },
       {{"list", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5)},
        {"list", WM_LBUTTONUP, 0, MAKELPARAM(20, 5)},
        {"list", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(23, 5)},
        {"list", WM_LBUTTONUP, 0, MAKELPARAM(23, 5)}}},
      {"the right button",
       [](LiveTranslateTest* f) {
         auto* t = static_cast<LiveTranslateTable*>(f);
         POINT p = t->H(t->button(), 40, 12);
         // The right button maps to the R messages and MK_RBUTTON.
         return Ev{Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y, SDL_BUTTON_RIGHT),
                   Mouse(SDL_MOUSEBUTTONUP, p.x, p.y, SDL_BUTTON_RIGHT)};
       },
       {{"button", WM_RBUTTONDOWN, MK_RBUTTON, kBtn}, {"button", WM_RBUTTONUP, 0, kBtn}}},
      {"a letter goes to the focus with its character in the scan-code byte",
       [](LiveTranslateTest*) { return Ev{Key(true, SDLK_a), Key(false, SDLK_a)}; },
       {{"edit", WM_KEYDOWN, 'A', KeyL('a', false, false, false)},
        {"edit", WM_KEYUP, 'A', KeyL('a', false, true, true)}}},
      {"Shift makes a capital and goes first as its own key",
       [](LiveTranslateTest*) {
         // Shift goes down as VK_SHIFT with no character. 'a' under Shift carries 'A'. Both
         // releases set the previous-state and release bits.
         return Ev{Key(true, SDLK_LSHIFT, KMOD_LSHIFT), Key(true, SDLK_a, KMOD_LSHIFT),
                   Key(false, SDLK_a, KMOD_LSHIFT), Key(false, SDLK_LSHIFT, 0)};
       },
       {{"edit", WM_KEYDOWN, VK_SHIFT, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, 'A', KeyL('A', false, false, false)},
        {"edit", WM_KEYUP, 'A', KeyL('A', false, true, true)},
        {"edit", WM_KEYUP, VK_SHIFT, KeyL(0, false, true, true)}}},
      {"Caps Lock makes capitals; Shift under Caps Lock small letters",
       [](LiveTranslateTest*) {
         // Caps alone gives 'B'. The second event's mod holds Shift, which the desktop does not
         // know yet, so VK_SHIFT is posted first and Shift under Caps gives 'b'. The third event's
         // mod lacks Shift, so Shift comes up before '1', which Caps does not change.
         return Ev{Key(true, SDLK_b, KMOD_CAPS), Key(true, SDLK_b, KMOD_CAPS | KMOD_LSHIFT),
                   Key(true, SDLK_1, KMOD_CAPS)};
       },
       {{"edit", WM_KEYDOWN, 'B', KeyL('B', false, false, false)},
        {"edit", WM_KEYDOWN, VK_SHIFT, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, 'B', KeyL('b', false, false, false)},
        {"edit", WM_KEYUP, VK_SHIFT, KeyL(0, false, true, true)},
        {"edit", WM_KEYDOWN, '1', KeyL('1', false, false, false)}}},
      {"shifted digits and punctuation as on a US keyboard",
       [](LiveTranslateTest*) {
         // Shift is synced once before the first key and stays known for the next two, so only one
         // VK_SHIFT is posted. Shifted '1' gives '!'.
         return Ev{Key(true, SDLK_1, KMOD_LSHIFT), Key(true, SDLK_SEMICOLON, KMOD_LSHIFT),
                   Key(true, SDLK_BACKSLASH, KMOD_LSHIFT)};
       },
       {{"edit", WM_KEYDOWN, VK_SHIFT, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, '1', KeyL('!', false, false, false)},
        {"edit", WM_KEYDOWN, 0xBA, KeyL(':', false, false, false)},
        {"edit", WM_KEYDOWN, 0xDC, KeyL('|', false, false, false)}}},
      {"a modifier the host holds reaches the desktop before the key (Shift+Tab)",
       [](LiveTranslateTest*) {
         // Only key presses sync modifiers, so Tab's release goes out while Shift is still known.
         // The next press, with mod 0, releases Shift first.
         return Ev{Key(true, SDLK_TAB, KMOD_RSHIFT), Key(false, SDLK_TAB, KMOD_RSHIFT),
                   Key(true, SDLK_TAB, 0)};
       },
       {{"edit", WM_KEYDOWN, VK_SHIFT, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, VK_TAB, KeyL('\t', false, false, false)},
        {"edit", WM_KEYUP, VK_TAB, KeyL('\t', false, true, true)},
        {"edit", WM_KEYUP, VK_SHIFT, KeyL(0, false, true, true)},
        {"edit", WM_KEYDOWN, VK_TAB, KeyL('\t', false, false, false)}}},
      {"Alt+O is a system key with its small letter; Alt comes up plain",
       [](LiveTranslateTest*) {
         // While Alt is known, key messages become the SYS forms with bit 29 set, and the letter
         // is lowered to 'o'. Alt's own release is plain WM_KEYUP without bit 29.
         return Ev{Key(true, SDLK_LALT, KMOD_LALT), Key(true, SDLK_o, KMOD_LALT),
                   Key(false, SDLK_o, KMOD_LALT), Key(false, SDLK_LALT, 0)};
       },
       {{"edit", WM_SYSKEYDOWN, VK_MENU, KeyL(0, true, false, false)},
        {"edit", WM_SYSKEYDOWN, 'O', KeyL('o', true, false, false)},
        {"edit", WM_SYSKEYUP, 'O', KeyL('o', true, true, true)},
        {"edit", WM_KEYUP, VK_MENU, KeyL(0, false, true, true)}}},
      {"keys that make no character, and those that make control characters",
       [](LiveTranslateTest*) {
         // Cursor and function keys carry 0 in the character byte. Backspace, Return and Escape
         // carry 8, '\r' and 27.
         return Ev{Key(true, SDLK_LEFT), Key(true, SDLK_HOME), Key(true, SDLK_END),
                   Key(true, SDLK_DELETE), Key(true, SDLK_BACKSPACE), Key(true, SDLK_RETURN),
                   Key(true, SDLK_ESCAPE), Key(true, SDLK_F1)};
       },
       {{"edit", WM_KEYDOWN, VK_LEFT, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, VK_HOME, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, VK_END, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, VK_DELETE, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, VK_BACK, KeyL(8, false, false, false)},
        {"edit", WM_KEYDOWN, VK_RETURN, KeyL('\r', false, false, false)},
        {"edit", WM_KEYDOWN, VK_ESCAPE, KeyL(27, false, false, false)},
        {"edit", WM_KEYDOWN, VK_F1, KeyL(0, false, false, false)}}},
      {"Ctrl makes no character; a held key repeats with its previous-state bit",
       [](LiveTranslateTest*) {
         // While Ctrl is known, 'a' makes no character. The next press, with mod 0, releases Ctrl
         // first. A repeat sets only the previous-state bit.
         return Ev{Key(true, SDLK_a, KMOD_LCTRL), Key(true, SDLK_x, 0),
                   Key(true, SDLK_x, 0, true)};
       },
       {{"edit", WM_KEYDOWN, VK_CONTROL, KeyL(0, false, false, false)},
        {"edit", WM_KEYDOWN, 'A', KeyL(0, false, false, false)},
        {"edit", WM_KEYUP, VK_CONTROL, KeyL(0, false, true, true)},
        {"edit", WM_KEYDOWN, 'X', KeyL('x', false, false, false)},
        {"edit", WM_KEYDOWN, 'X', KeyL('x', false, true, false)}}},
      {"keys the desktop has no use for post nothing",
       [](LiveTranslateTest*) {
         // Keys with no desktop key code are dropped before any message is posted.
         return Ev{Key(true, SDLK_PRINTSCREEN), Key(true, SDLK_APPLICATION)};
       },
       {}},
  };
  // Leaves the queue empty before the next row.
  for (const Row& row : rows) {
    Run(row);
    Drain();
  }
}

// Posting to a disabled window is dropped and Feed returns false. With the owner disabled, the
// press also activates nothing.
TEST_F(LiveTranslateTest, DisabledWindowsTakeNothing) {
  Translator t(kZoom);
  EnableWindow(top_, FALSE);
  POINT p = Host(button_, 40, 12);
  EXPECT_FALSE(t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y)));
  EXPECT_FALSE(t.Feed(Mouse(SDL_MOUSEBUTTONUP, p.x, p.y)));
  EXPECT_TRUE(Drain().empty());

  // Two host pixels right is one desktop pixel, still on the button. The top window is already
  // active, so no activation makes Feed true.
  EnableWindow(top_, TRUE);
  EnableWindow(button_, FALSE);
  EXPECT_FALSE(t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, p.x + 4, p.y)));
  EXPECT_TRUE(Drain().empty());
}

// With capture set, MouseTarget sends to the capture window and counts every point as client, so
// coordinates can be negative.
TEST_F(LiveTranslateTest, CaptureTakesTheMouseOutsideTheWindow) {
  Translator t(kZoom);
  SetCapture(button_);
  // 5 desktop pixels left of the button's client area, button held.
  POINT p = Host(button_, -5, 3);
  t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y));
  t.Feed(Mouse(SDL_MOUSEMOTION, p.x - 20, p.y));
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, button_);
  EXPECT_EQ(got[0].message, (UINT)WM_LBUTTONDOWN);
  EXPECT_EQ((short)LOWORD(got[0].lParam), -5);
  EXPECT_EQ(got[1].message, (UINT)WM_MOUSEMOVE);
  // Twenty host pixels left is ten desktop pixels, so x goes from -5 to -15. The left button is
  // still held, hence MK_LBUTTON.
  EXPECT_EQ((short)LOWORD(got[1].lParam), -15);
  EXPECT_EQ(got[1].wParam, (WPARAM)MK_LBUTTON);
  ReleaseCapture();
}

TEST_F(LiveTranslateTest, APressOnAnInactiveWindowActivatesItEvenOnItsCaption) {
  HWND other = CreateWindow("LiveTestTop", "Other", WS_POPUP | WS_CAPTION | WS_VISIBLE, 400,
                            300, 200, 100, 0, 0, task_, nullptr);
  ASSERT_NE(other, 0);
  SetActiveWindow(top_);
  BringWindowToTop(top_);
  Drain();
  RECT wr;
  GetWindowRect(other, &wr);
  Translator t(kZoom);
  // The caption: non-client, so no client message, but the window comes up.
  EXPECT_TRUE(t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, (wr.left + 20) * kZoom, (wr.top + 3) * kZoom)));
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetTopWindow(0), other);
  t.Feed(Mouse(SDL_MOUSEBUTTONUP, (wr.left + 20) * kZoom, (wr.top + 3) * kZoom));
  // The release is also non-client, and neither event is a scroll-bar press, so nothing is posted.
  EXPECT_TRUE(Drain().empty());
}

TEST_F(LiveTranslateTest, TheDoubleClickTimeIsHonoured) {
  Translator t(kZoom);
  POINT p = Host(list_, 20, 5);
  t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y));
  t.Feed(Mouse(SDL_MOUSEBUTTONUP, p.x, p.y));
  // Moves the desktop clock one millisecond past the double-click time, so the third message is a
  // plain press.
  ClockAdvance(win16::live::kDoubleClickMs + 1);
  t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y));
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].message, (UINT)WM_LBUTTONDOWN);
}

// ---- The same events through real dialogs --------------------------------

constexpr WORD kDlgEdit = 101, kDlgOk = IDOK, kDlgCancel = IDCANCEL, kDlgSkip = 103;

// Dialog-unit layout: a label with a P mnemonic, the edit, OK as the default button, Skip with an
// S mnemonic, and Cancel.
const DIALOGITEMRES kAskItems[] = {
    {"static", 0, "&Path:", 4, 6, 30, 8, SS_LEFT},
    {"edit", kDlgEdit, "", 36, 4, 120, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"button", kDlgOk, "OK", 20, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", kDlgSkip, "&Skip", 66, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", kDlgCancel, "Cancel", 112, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// The last field is the item count and must match kAskItems.
const DIALOGRES kAsk = {"LIVEASK", "Ask", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
                        20, 20, 160, 50, kAskItems, 5};

char g_typed[64];
int g_focus_id;   /* control that had the focus when the dialog ended */

// On OK, Cancel or Skip it saves the edit's text and the focused control's id, then ends the
// dialog with that command id as the result.
BOOL CALLBACK AskProc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (wParam == kDlgOk || wParam == kDlgCancel || wParam == kDlgSkip)) {
    GetDlgItemText(hdlg, kDlgEdit, g_typed, sizeof g_typed);
    g_focus_id = GetDlgCtrlID(GetFocus());
    EndDialog(hdlg, wParam);
    return TRUE;
  }
  return FALSE;
}

class LiveDialogTest : public LiveTranslateTest {
 protected:
  // Runs the dialog while `feed` gives host events, one batch per idle turn.
  int RunAsk(std::vector<Ev> batches) {
    RegisterDialogTemplate(task_, &kAsk);
    win16::StepDevice device;
    auto translator = std::make_shared<Translator>(kZoom);
    for (size_t i = 0; i < batches.size(); ++i) {
      Ev batch = batches[i];
      device.Add("batch " + std::to_string(i), [translator, batch]() {
        if (!win16::input::FindTopWindow("LIVEASK")) return false;
        for (const SDL_Event& e : batch) translator->Feed(e);
        return true;
      });
    }
    // The device is installed only for DialogBox's modal loop.
    win16::SetInputDevice(&device);
    g_typed[0] = 0;
    int r = DialogBox(task_, "LIVEASK", top_, (DLGPROC)AskProc);
    win16::SetInputDevice(nullptr);
    // Every step must have run, or the dialog ended before all batches were fed.
    EXPECT_EQ(device.remaining(), 0u) << device.error();
    return r;
  }

  // Capitals are typed as the lower-case keycode with LSHIFT in mod, so the translator syncs Shift
  // itself. The closing Shift release uses the base mod, so the desktop ends with Shift up. For
  // "Disk B2", 'D' posts Shift down and 'i', with no Shift, posts Shift up first.
  static Ev Typed(const char* text, Uint16 mod = 0) {
    Ev out;
    for (const char* p = text; *p; ++p) {
      SDL_Keycode k = (SDL_Keycode)(isupper((unsigned char)*p) ? tolower(*p) : *p);
      Uint16 m = (Uint16)(mod | (isupper((unsigned char)*p) ? KMOD_LSHIFT : 0));
      out.push_back(Key(true, k, m));
      out.push_back(Key(false, k, m));
    }
    out.push_back(Key(false, SDLK_LSHIFT, mod));
    return out;
  }
};

// Enter activates the default button, OK.
TEST_F(LiveDialogTest, TypingAndEnterGoThroughTheDialogsOwnControls) {
  int r = RunAsk({Typed("Disk B2"), {Key(true, SDLK_RETURN), Key(false, SDLK_RETURN)}});
  EXPECT_EQ(r, IDOK);
  EXPECT_STREQ(g_typed, "Disk B2");
}

// Trace: Caps types "ABC", and Shift+d under Caps adds "d". Home then Delete gives "BCd", and End
// then Backspace gives "BC".
TEST_F(LiveDialogTest, CapsLockBackspaceAndEditingKeys) {
  // Caps Lock on: "abc" types "ABC"; Shift+d under it types "d"; Home,
  // Delete removes the first letter; End, Backspace the last.
  Ev keys = Typed("abc", KMOD_CAPS);
  Ev more = {Key(true, SDLK_d, KMOD_CAPS | KMOD_LSHIFT), Key(false, SDLK_d, KMOD_CAPS),
             Key(true, SDLK_HOME), Key(true, SDLK_DELETE), Key(true, SDLK_END),
             Key(true, SDLK_BACKSPACE)};
  keys.insert(keys.end(), more.begin(), more.end());
  int r = RunAsk({keys, {Key(true, SDLK_RETURN)}});
  EXPECT_EQ(r, IDOK);
  EXPECT_STREQ(g_typed, "BC");
}

// Focus starts in the edit. Tab goes to OK, Tab to Skip, Shift+Tab back to OK; Escape then cancels
// with the focus on OK.
TEST_F(LiveDialogTest, TabAndShiftTabMoveTheFocusAndEscCancels) {
  // From the edit: Tab to OK, Tab to Skip, Shift+Tab back to OK, Esc.
  int r = RunAsk({{Key(true, SDLK_TAB), Key(false, SDLK_TAB), Key(true, SDLK_TAB),
                   Key(false, SDLK_TAB), Key(true, SDLK_TAB, KMOD_LSHIFT),
                   Key(false, SDLK_TAB, KMOD_LSHIFT), Key(false, SDLK_LSHIFT, 0)},
                  {Key(true, SDLK_ESCAPE), Key(false, SDLK_ESCAPE)}});
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(g_focus_id, kDlgOk);
}

// Alt+s matches Skip's mnemonic, so the dialog ends with Skip's id.
TEST_F(LiveDialogTest, AltMnemonicPressesItsButton) {
  int r = RunAsk({{Key(true, SDLK_LALT, KMOD_LALT), Key(true, SDLK_s, KMOD_LALT),
                   Key(false, SDLK_s, KMOD_LALT), Key(false, SDLK_LALT, 0)}});
  EXPECT_EQ(r, kDlgSkip);
}

TEST_F(LiveDialogTest, AClickOnAButtonEndsTheDialogAndTheDisabledOwnerIgnoresClicks) {
  std::vector<Ev> batches;
  // First a click on the owner (disabled while the dialog runs): nothing.
  POINT owner = Host(top_, 300, 200);
  batches.push_back({Mouse(SDL_MOUSEBUTTONDOWN, owner.x, owner.y),
                     Mouse(SDL_MOUSEBUTTONUP, owner.x, owner.y)});
  RegisterDialogTemplate(task_, &kAsk);
  win16::StepDevice device;
  Translator t(kZoom);
  // Starts true, so the test also fails if the step never fed anything.
  bool owner_took = true;
  device.Add("click the owner", [&]() {
    if (!win16::input::FindTopWindow("LIVEASK")) return false;
    owner_took = t.Feed(batches[0][0]) || t.Feed(batches[0][1]);
    return true;
  });
  device.Add("click Cancel", [&]() {
    HWND dlg = win16::input::FindTopWindow("LIVEASK");
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    RECT r;
    GetClientRect(cancel, &r);
    // Computed inside the step, because the dialog and its Cancel button exist only once DialogBox
    // is running.
    POINT p = Host(cancel, r.right / 2, r.bottom / 2);
    t.Feed(Mouse(SDL_MOUSEMOTION, p.x, p.y));
    t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y));
    t.Feed(Mouse(SDL_MOUSEBUTTONUP, p.x, p.y));
    return true;
  });
  win16::SetInputDevice(&device);
  int r = DialogBox(task_, "LIVEASK", top_, (DLGPROC)AskProc);
  win16::SetInputDevice(nullptr);
  EXPECT_FALSE(owner_took);
  EXPECT_EQ(r, IDCANCEL);
}

}  // namespace

namespace {

// A press on a list's scroll bar reaches it as a non-client click on the
// bar and scrolls the lines; a press on its client area stays a client click.
TEST_F(LiveTranslateTest, APressOnTheScrollBarScrollsTheList) {
  // Twelve lines in 66 pixels overflow the list, so it has a vertical bar to scroll.
  HWND list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 170,
                           10, 120, 66, top_, (HMENU)20, task_, nullptr);
  for (int i = 0; i < 12; ++i) {
    std::string t = "line " + std::to_string(i);
    SendMessage(list, LB_ADDSTRING, 0, (LPARAM)t.c_str());
  }
  RECT cr;
  GetClientRect(list, &cr);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  Translator t(kZoom);
  // Half a bar width right of the client area and 3 pixels above its bottom lands on the lower end
  // of the bar. That point is outside the client area, so the translator hit-tests it.
  POINT down_arrow = Host(list, cr.right + bar / 2, cr.bottom - 3);
  EXPECT_TRUE(t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, down_arrow.x, down_arrow.y)));
  t.Feed(Mouse(SDL_MOUSEBUTTONUP, down_arrow.x, down_arrow.y));
  MSG m;
  // Dispatching the non-client press lets the list box handle its bar, and the list moves down one
  // line.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
  EXPECT_EQ(m.hwnd, list);
  EXPECT_EQ(m.message, (UINT)WM_NCLBUTTONDOWN);
  EXPECT_EQ(m.wParam, (WPARAM)HTVSCROLL);
  DispatchMessage(&m);
  // Removes the release and anything else the dispatch queued.
  Drain();
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);

  // Disabled, the list takes no press on its bar either.
  EnableWindow(list, FALSE);
  // The disabled list takes nothing, so Feed is false and the top index stays at 1.
  EXPECT_FALSE(t.Feed(Mouse(SDL_MOUSEBUTTONDOWN, down_arrow.x, down_arrow.y)));
  t.Feed(Mouse(SDL_MOUSEBUTTONUP, down_arrow.x, down_arrow.y));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) DispatchMessage(&m);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
}

}  // namespace
