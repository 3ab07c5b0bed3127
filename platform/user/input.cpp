// The input device of the desktop, and the mouse and keyboard through which
// every device acts.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "user/input_internal.h"
#include "user/user_internal.h"
#include "win16/input.h"
#include "win16/transcript.h"

namespace win16 {
namespace {

// Installed by SetInputDevice; while it is null, InputDeviceStep reports idle.
InputDevice* g_device = nullptr;

struct KeyName {
  const char* name;
  int vk;
  char ch;   /* character the key makes, 0 none */
};

// Several names map to the same key. ch, when not 0, goes into bits 16 to 23 of the key message's
// lParam.
const KeyName kKeys[] = {
    {"Tab", VK_TAB, '\t'},       {"Enter", VK_RETURN, '\r'},    {"Return", VK_RETURN, '\r'},
    {"Esc", VK_ESCAPE, 27},      {"Escape", VK_ESCAPE, 27},     {"Space", VK_SPACE, ' '},
    {"Back", VK_BACK, 8},        {"Backspace", VK_BACK, 8},     {"Delete", VK_DELETE, 0},
    {"Del", VK_DELETE, 0},       {"Left", VK_LEFT, 0},          {"Right", VK_RIGHT, 0},
    {"Up", VK_UP, 0},            {"Down", VK_DOWN, 0},          {"Home", VK_HOME, 0},
    {"End", VK_END, 0},          {"PageUp", VK_PRIOR, 0},       {"PageDown", VK_NEXT, 0},
    {"Insert", VK_INSERT, 0},
};

// Keys go to the focused window, else the active one. Stroke refuses when there is neither.
HWND KeyTarget() {
  HWND f = GetFocus();
  return f ? f : GetActiveWindow();
}

// The repeat count is 1. Alt sets bit 29 and a release sets bits 30 and 31. Example: releasing 'A'
// without Alt gives 0xC0410001.
LPARAM KeyParam(char ch, bool alt, bool up) {
  DWORD l = 1 | ((DWORD)(BYTE)ch << 16);
  if (alt) l |= 0x20000000;
  if (up) l |= 0xC0000000;
  return (LPARAM)l;
}

/* One key down and up, with the modifiers held around it. */
BOOL Stroke(int vk, char ch, bool shift, bool ctrl, bool alt) {
  if (!KeyTarget()) return FALSE;
  UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, upm = alt ? WM_SYSKEYUP : WM_KEYUP;
  if (ctrl) ch = 0;
  BOOL ok = TRUE;
  if (shift) ok &= user::PostKeyboard(down, VK_SHIFT, KeyParam(0, alt, false));
  if (ctrl) ok &= user::PostKeyboard(down, VK_CONTROL, KeyParam(0, alt, false));
  if (alt) ok &= user::PostKeyboard(WM_SYSKEYDOWN, VK_MENU, KeyParam(0, true, false));
  ok &= user::PostKeyboard(down, (WPARAM)vk, KeyParam(ch, alt, false));
  ok &= user::PostKeyboard(upm, (WPARAM)vk, KeyParam(ch, alt, true));
  if (alt) ok &= user::PostKeyboard(WM_KEYUP, VK_MENU, KeyParam(0, false, true));
  if (ctrl) ok &= user::PostKeyboard(upm, VK_CONTROL, KeyParam(0, alt, true));
  if (shift) ok &= user::PostKeyboard(upm, VK_SHIFT, KeyParam(0, alt, true));
  return ok;
}

/* Virtual key of a character (letters and digits have their own; other
   characters come from an OEM key). */
int VkOfChar(char c) {
  // Letters map to their uppercase code and digits and space to themselves; every other character
  // gets 0xBA.
  if (isalpha((unsigned char)c)) return toupper((unsigned char)c);
  if (isdigit((unsigned char)c) || c == ' ') return c;
  return 0xBA;
}

// Drops each '&' that has a character after it and keeps that character: "&Next" gives "Next",
// "&&" gives "&" and a trailing '&' stays.
std::string StripAmp(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
    }
    out += s[i];
  }
  return out;
}

// Compares ignoring case and mnemonics, so "&Next" matches "next".
bool TextMatches(const std::string& window_text, const std::string& wanted) {
  return strcasecmp(StripAmp(window_text).c_str(), StripAmp(wanted).c_str()) == 0;
}

// Searches depth first, looking into each child's descendants before its next sibling. "#111"
// matches by control id instead of text.
HWND FindIn(HWND parent, const char* what) {
  user::Wnd* w = user::WndGet(parent);
  if (!w) return 0;
  for (HWND c : w->children) {
    user::Wnd* k = user::WndGet(c);
    if (!k) continue;
    if (what[0] == '#') {
      if (k->id == (WORD)atoi(what + 1)) return c;
    } else if (TextMatches(input::Text(c), what)) {
      return c;
    }
    if (HWND deeper = FindIn(c, what)) return deeper;
  }
  return 0;
}

}  // namespace

// Once error_ is set, InputDeviceStep stops stepping the device.
InputStep InputDevice::Fail(const std::string& why) {
  error_ = why;
  fprintf(stderr, "win16 input: %s\n", why.c_str());
  TranscriptAdd("script", "error", why.c_str(), (const char*)nullptr);
  return InputStep::kFailed;
}

void SetInputDevice(InputDevice* device) { g_device = device; }
InputDevice* GetInputDevice() { return g_device; }

namespace input {

BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return user::PostInput(hwnd, msg, wParam, lParam);
}

// Moves the cursor to the screen point, then posts the button press and release in client
// coordinates.
BOOL ClickAt(HWND hwnd, int x, int y) {
  if (!IsWindow(hwnd)) return FALSE;
  POINT p = {x, y};
  ClientToScreen(hwnd, &p);
  user::CursorMoveTo(p.x, p.y);
  LPARAM at = MAKELPARAM(x, y);
  if (!user::PostInput(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at)) return FALSE;
  return user::PostInput(hwnd, WM_LBUTTONUP, 0, at);
}

BOOL Click(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return ClickAt(hwnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Modifier prefixes may come in any order and case, as in "Shift+Alt+N". The named keys are tried
// first, then F1 to F12, then single characters.
BOOL PressKey(const char* name) {
  if (!name) return FALSE;
  bool shift = false, ctrl = false, alt = false;
  std::string n = name;
  for (;;) {
    if (!strncasecmp(n.c_str(), "Shift+", 6)) shift = true, n = n.substr(6);
    else if (!strncasecmp(n.c_str(), "Ctrl+", 5)) ctrl = true, n = n.substr(5);
    else if (!strncasecmp(n.c_str(), "Alt+", 4)) alt = true, n = n.substr(4);
    else break;
  }
  for (const KeyName& k : kKeys)
    if (!strcasecmp(k.name, n.c_str())) return Stroke(k.vk, k.ch, shift, ctrl, alt);
  if (n.size() >= 2 && (n[0] == 'F' || n[0] == 'f') && isdigit((unsigned char)n[1])) {
    int f = atoi(n.c_str() + 1);
    if (f >= 1 && f <= 12) return Stroke(VK_F1 + f - 1, 0, shift, ctrl, alt);
  }
  if (n.size() == 1) {
    char c = n[0];
    // The letter's case follows Shift, so "Alt+N" without Shift sends 'n'.
    if (isalpha((unsigned char)c)) c = (char)(shift ? toupper(c) : tolower(c));
    return Stroke(VkOfChar(c), c, shift, ctrl, alt);
  }
  return FALSE;
}

BOOL TypeText(const char* text) {
  if (!text) return FALSE;
  BOOL ok = TRUE;
  for (const char* p = text; *p; ++p) {
    // Shift is held only for uppercase letters; other characters such as ':' go unshifted with
    // their own character in lParam.
    bool shift = isupper((unsigned char)*p) != 0;
    ok &= Stroke(VkOfChar(*p), *p, shift, false, false);
  }
  return ok;
}

BOOL ClickListLine(HWND list, int index) {
  if (!IsWindow(list)) return FALSE;
  int count = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) return FALSE;
  RECT item, cl;
  GetClientRect(list, &cl);
  SendMessage(list, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&item);
  // A line that is even partly outside the client area is scrolled to the top before clicking.
  if (item.top < cl.top || item.bottom > cl.bottom) {
    /* Scroll it into view, as a person would with the scroll bar. */
    SendMessage(list, LB_SETTOPINDEX, (WPARAM)index, 0);
    SendMessage(list, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&item);
  }
  return ClickAt(list, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
}

// A visible modal dialog wins. Otherwise it is the first visible, enabled top-level window in
// z-order.
HWND Foreground() {
  HWND modal = user::DialogTopModal();
  if (modal && IsWindowVisible(modal)) return modal;
  for (HWND h = GetTopWindow(0); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsWindowVisible(h) && IsWindowEnabled(h)) return h;
  return 0;
}

HWND FindControl(HWND top, const char* textOrId) {
  if (!top || !textOrId || !*textOrId) return 0;
  return FindIn(top, textOrId);
}

HWND FindTopWindow(const char* captionOrTemplate) {
  if (!captionOrTemplate) return 0;
  for (HWND h = GetTopWindow(0); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h)) continue;
    if (TextMatches(Text(h), captionOrTemplate)) return h;
    // A window also matches by its dialog template name, compared ignoring case.
    if (!strcasecmp(user::DialogTemplateName(h), captionOrTemplate)) return h;
  }
  return 0;
}

BOOL IsMessageBox(HWND hwnd, std::string* caption, std::string* text, UINT* type) {
  return user::MessageBoxInfo(hwnd, caption, text, type);
}

std::string DialogTemplate(HWND hdlg) { return user::DialogTemplateName(hdlg); }

std::string Text(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  // Room for the terminator, then trimmed to the count GetWindowText reports.
  std::string s(n + 1, '\0');
  int got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(got);
  return s;
}

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> out;
  int count = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    int len = (int)SendMessage(list, LB_GETTEXTLEN, (WPARAM)i, 0);
    // A length of 0 or below still gets a one-byte buffer and ends as an empty line.
    std::string s(len > 0 ? len + 1 : 1, '\0');
    SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)s.data());
    s.resize(len > 0 ? len : 0);
    out.push_back(s);
  }
  return out;
}

std::vector<int> ListSelection(HWND list) {
  std::vector<int> out;
  int count = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i)
    if (SendMessage(list, LB_GETSEL, (WPARAM)i, 0) > 0) out.push_back(i);
  return out;
}

BOOL Enabled(HWND hwnd) { return IsWindowEnabled(hwnd); }
BOOL Focused(HWND hwnd) { return hwnd && GetFocus() == hwnd; }

void EditSelection(HWND edit, int* start, int* end) {
  LRESULT r = SendMessage(edit, EM_GETSEL, 0, 0);
  if (start) *start = LOWORD(r);
  if (end) *end = HIWORD(r);
}

}  // namespace input
}  // namespace win16

namespace user {

// Maps the device's step onto the loop's result. It reports idle when there is no device or once
// it has failed, and passes stuck through to Step.
InputStepResult InputDeviceStep(bool stuck) {
  win16::InputDevice* d = win16::g_device;
  if (!d || !d->error().empty()) return kInputIdle;
  switch (d->Step(stuck)) {
    case win16::InputStep::kActed: return kInputActed;
    case win16::InputStep::kWaiting: return kInputWaiting;
    default: return kInputIdle;
  }
}

}  // namespace user
