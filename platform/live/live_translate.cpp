// Host mouse and keyboard events as the desktop's mouse and keyboard.
// Only the platform's public API: the live window is a library of its own.
#include "live/live_translate.h"

#include <cstdlib>

#include "live/live_keys.h"
#include "win16/input.h"
#include "win16/testctl.h"
#include "win16/user.h"

namespace win16::live {
namespace {

bool IsModifier(int vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

// Where keys go: the focus, else the active window, else the window a
// person would be working in.
HWND KeyTarget() {
  if (HWND f = GetFocus()) return f;
  if (HWND a = GetActiveWindow()) return a;
  return input::Foreground();
}

bool ClassWantsDoubleClicks(HWND hwnd) {
  return (GetClassWord(hwnd, GCW_STYLE) & CS_DBLCLKS) != 0;
}

// The top-level window that contains hwnd (GetParent of a pop-up is its
// owner, so the walk stops at the first window that is not a child).
HWND TopLevelOf(HWND hwnd) {
  while (hwnd && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
  return hwnd;
}

}  // namespace

bool Translator::Feed(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: return Button(e.button, true);
    case SDL_MOUSEBUTTONUP: return Button(e.button, false);
    case SDL_MOUSEMOTION: return Motion(e.motion);
    case SDL_KEYDOWN: return Key(e.key, true);
    case SDL_KEYUP: return Key(e.key, false);
    default: return false;
  }
}

WPARAM Translator::MouseKeys() const {
  WPARAM k = 0;
  if (left_) k |= MK_LBUTTON;
  if (right_) k |= MK_RBUTTON;
  if (shift_) k |= MK_SHIFT;
  if (ctrl_) k |= MK_CONTROL;
  return k;
}

HWND Translator::MouseTarget(POINT pt, POINT* client, bool* in_client) const {
  HWND to = GetCapture();
  *in_client = true;
  if (!to) {
    to = WindowFromPoint(pt);
    if (!to) return 0;
  }
  *client = pt;
  ScreenToClient(to, client);
  if (!GetCapture()) {
    RECT rc;
    GetClientRect(to, &rc);
    *in_client = client->x >= rc.left && client->x < rc.right && client->y >= rc.top &&
                 client->y < rc.bottom;
  }
  return to;
}

bool Translator::Button(const SDL_MouseButtonEvent& b, bool down) {
  if (b.button != SDL_BUTTON_LEFT && b.button != SDL_BUTTON_RIGHT) return false;
  bool left = b.button == SDL_BUTTON_LEFT;
  POINT pt = ToDesktop(b.x, b.y);
  cursor_ = pt;
  SetCursorPos(pt.x, pt.y);
  (left ? left_ : right_) = down;
  POINT client;
  bool in_client;
  HWND to = MouseTarget(pt, &client, &in_client);
  if (!to) return false;

  bool activated = false;
  if (down && !GetCapture()) {
    /* A press on an enabled window that is not active brings it forward. */
    HWND top = TopLevelOf(to);
    if (top && top != GetActiveWindow() && IsWindowEnabled(top)) {
      BringWindowToTop(top);
      SetActiveWindow(top);
      activated = true;
    }
  }
  if (!in_client) {
    /* A press on a window's scroll bar goes to it as a non-client click
       with the hit-test code and the screen point. */
    if (down && left && !GetCapture()) {
      LRESULT hit = SendMessage(to, WM_NCHITTEST, 0, MAKELPARAM((short)pt.x, (short)pt.y));
      if (hit == HTVSCROLL)
        return input::PostInput(to, WM_NCLBUTTONDOWN, (WPARAM)hit,
                                MAKELPARAM((short)pt.x, (short)pt.y)) || activated;
    }
    return activated;
  }

  UINT msg;
  if (down) {
    DWORD now = ClockNow();
    bool twice = !last_was_double_ && last_hwnd_ == to && last_button_ == b.button &&
                 now - last_time_ <= kDoubleClickMs &&
                 std::abs(pt.x - last_pt_.x) <= kDoubleClickPx / 2 &&
                 std::abs(pt.y - last_pt_.y) <= kDoubleClickPx / 2;
    if (twice && ClassWantsDoubleClicks(to)) {
      msg = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      last_was_double_ = true;
    } else {
      msg = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
      last_was_double_ = false;
    }
    last_hwnd_ = to;
    last_button_ = b.button;
    last_time_ = now;
    last_pt_ = pt;
  } else {
    msg = left ? WM_LBUTTONUP : WM_RBUTTONUP;
  }
  LPARAM at = MAKELPARAM((short)client.x, (short)client.y);
  return input::PostInput(to, msg, MouseKeys(), at) || activated;
}

bool Translator::Motion(const SDL_MouseMotionEvent& m) {
  POINT pt = ToDesktop(m.x, m.y);
  if (pt.x == cursor_.x && pt.y == cursor_.y) return false;
  cursor_ = pt;
  SetCursorPos(pt.x, pt.y);
  POINT client;
  bool in_client;
  HWND to = MouseTarget(pt, &client, &in_client);
  if (!to || !in_client) return false;
  return input::PostInput(to, WM_MOUSEMOVE, MouseKeys(),
                          MAKELPARAM((short)client.x, (short)client.y));
}

bool Translator::PostKey(HWND to, int vk, char ch, bool down, bool repeat) {
  UINT msg;
  if (down) msg = alt_ ? WM_SYSKEYDOWN : WM_KEYDOWN;
  else if (vk == VK_MENU) msg = WM_KEYUP;   /* Alt itself comes up plain */
  else msg = alt_ ? WM_SYSKEYUP : WM_KEYUP;
  DWORD l = 1u | ((DWORD)(BYTE)ch << 16);
  if (alt_ && !(vk == VK_MENU && !down)) l |= 0x20000000u;  /* context: Alt held */
  if (repeat || !down) l |= 0x40000000u;                    /* key was down before */
  if (!down) l |= 0x80000000u;                              /* transition: released */
  return input::PostInput(to, msg, (WPARAM)vk, (LPARAM)l);
}

bool Translator::SyncModifiers(Uint16 mod, HWND to) {
  bool posted = false;
  struct {
    bool* known;
    bool held;
    int vk;
  } mods[] = {
      {&shift_, (mod & KMOD_SHIFT) != 0, VK_SHIFT},
      {&ctrl_, (mod & KMOD_CTRL) != 0, VK_CONTROL},
      {&alt_, (mod & KMOD_ALT) != 0, VK_MENU},
  };
  for (auto& m : mods) {
    if (*m.known == m.held) continue;
    if (m.held) {
      *m.known = true;
      posted |= PostKey(to, m.vk, 0, true, false);
    } else {
      posted |= PostKey(to, m.vk, 0, false, false);
      *m.known = false;
    }
  }
  return posted;
}

bool Translator::Key(const SDL_KeyboardEvent& k, bool down) {
  bool numlock = (k.keysym.mod & KMOD_NUM) != 0;
  int vk = VkOfHostKey(k.keysym.sym, numlock);
  if (!vk) return false;
  HWND to = KeyTarget();
  if (!to) return false;
  if (IsModifier(vk)) {
    bool* known = vk == VK_SHIFT ? &shift_ : vk == VK_CONTROL ? &ctrl_ : &alt_;
    bool was = *known;
    if (down) {
      *known = true;
      return PostKey(to, vk, 0, true, was);
    }
    bool posted = PostKey(to, vk, 0, false, false);
    *known = false;
    return posted;
  }
  bool posted = down ? SyncModifiers(k.keysym.mod, to) : false;
  bool caps = (k.keysym.mod & KMOD_CAPS) != 0;
  char ch = CharOfHostKey(k.keysym.sym, shift_, caps, ctrl_, numlock);
  if (alt_ && ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
  return PostKey(to, vk, ch, down, down && k.repeat != 0) || posted;
}

}  // namespace win16::live
