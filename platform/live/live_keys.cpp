// The host keyboard as the desktop's US keyboard.
#include "live/live_keys.h"

#include <cctype>
#include <cstring>

#include "win16/user.h"

namespace win16::live {
namespace {

// One row of a key-to-virtual-key table. VkOfHostKey scans the rows in order and returns the first
// match, so both Enter keys give VK_RETURN and the left and right Shift, Ctrl and Alt keys cannot
// be told apart.
struct Plain {
  SDL_Keycode key;
  int vk;
};

// Keys whose virtual key does not depend on the layout or Num Lock.
const Plain kPlain[] = {
    {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},  {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},    {SDLK_PAGEDOWN, VK_NEXT},  {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},       {SDLK_LEFT, VK_LEFT},      {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},     {SDLK_DOWN, VK_DOWN},      {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},   {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},   {SDLK_RCTRL, VK_CONTROL},  {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},       {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_PAUSE, VK_PAUSE},
    {SDLK_KP_MULTIPLY, 0x6A},   {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},
    {SDLK_KP_DIVIDE, 0x6F},
};

// The OEM keys of a US keyboard: the key, its virtual key, the character
// it makes alone and with Shift.
struct Oem {
  SDL_Keycode key;
  int vk;
  char plain;
  char shifted;
};

// The plain and shifted columns serve both directions. CharOfHostKey picks a column by Shift, and
// HostKeyOfChar searches both columns to find the key. No character appears twice here or in
// kShiftedDigits, so the reverse lookup has one answer.
const Oem kOem[] = {
    {SDLK_SEMICOLON, 0xBA, ';', ':'}, {SDLK_EQUALS, 0xBB, '=', '+'},
    {SDLK_COMMA, 0xBC, ',', '<'},     {SDLK_MINUS, 0xBD, '-', '_'},
    {SDLK_PERIOD, 0xBE, '.', '>'},    {SDLK_SLASH, 0xBF, '/', '?'},
    {SDLK_BACKQUOTE, 0xC0, '`', '~'}, {SDLK_LEFTBRACKET, 0xDB, '[', '{'},
    {SDLK_BACKSLASH, 0xDC, '\\', '|'}, {SDLK_RIGHTBRACKET, 0xDD, ']', '}'},
    {SDLK_QUOTE, 0xDE, '\'', '"'},
};

// Shifted digits of a US keyboard, '0' to '9'.
const char kShiftedDigits[] = ")!@#$%^&*(";

// Keypad keys: the digit with Num Lock on, the navigation key without.
struct Pad {
  SDL_Keycode key;
  char digit;
  int nav_vk;
};

// Keypad 5 has no navigation meaning of its own and gives VK_CLEAR without Num Lock. The period's
// digit is '.', which both callers treat as a special case.
const Pad kPad[] = {
    {SDLK_KP_0, '0', VK_INSERT}, {SDLK_KP_1, '1', VK_END},  {SDLK_KP_2, '2', VK_DOWN},
    {SDLK_KP_3, '3', VK_NEXT},   {SDLK_KP_4, '4', VK_LEFT}, {SDLK_KP_5, '5', VK_CLEAR},
    {SDLK_KP_6, '6', VK_RIGHT},  {SDLK_KP_7, '7', VK_HOME}, {SDLK_KP_8, '8', VK_UP},
    {SDLK_KP_9, '9', VK_PRIOR},  {SDLK_KP_PERIOD, '.', VK_DELETE},
};

// Linear scans of the small tables; nullptr means the key is not in the table.
const Oem* FindOem(SDL_Keycode key) {
  for (const Oem& o : kOem)
    if (o.key == key) return &o;
  return nullptr;
}

const Pad* FindPad(SDL_Keycode key) {
  for (const Pad& p : kPad)
    if (p.key == key) return &p;
  return nullptr;
}

}  // namespace

// Letters and digits give their ASCII value as the virtual key ('A'..'Z', '0'..'9'). F1..F12 are
// consecutive in both SDL and the VK range, so SDLK_F5 gives VK_F1 + 4.
int VkOfHostKey(SDL_Keycode key, bool numlock) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  for (const Plain& p : kPlain)
    if (p.key == key) return p.vk;
  if (const Oem* o = FindOem(key)) return o->vk;
  if (const Pad* p = FindPad(key)) {
    if (!numlock) return p->nav_vk;
    // With Num Lock on, keypad 7 gives 0x60 + 7 = 0x67, and the period gives 0x6E.
    return p->digit == '.' ? 0x6E : 0x60 + (p->digit - '0');  /* VK_DECIMAL, VK_NUMPADn */
  }
  // Keys in no table, such as F13 or media keys, give 0.
  return 0;
}

char CharOfHostKey(SDL_Keycode key, bool shift, bool caps, bool ctrl, bool numlock) {
  // Ctrl suppresses every character, including Enter, Tab and Escape.
  if (ctrl) return 0;
  if (key >= SDLK_a && key <= SDLK_z) {
    char c = (char)('a' + (key - SDLK_a));
    // Shift and Caps Lock cancel each other out: with both on, the key gives 'a'.
    return (shift != caps) ? (char)toupper((unsigned char)c) : c;
  }
  if (key >= SDLK_0 && key <= SDLK_9) {
    int d = key - SDLK_0;
    // The digit indexes kShiftedDigits, so Shift+2 gives kShiftedDigits[2].
    return shift ? kShiftedDigits[d] : (char)('0' + d);
  }
  if (const Oem* o = FindOem(key)) return shift ? o->shifted : o->plain;
  // Keypad keys make a character only with Num Lock on, whatever the state of Shift.
  if (const Pad* p = FindPad(key)) return numlock ? p->digit : 0;
  switch (key) {
    case SDLK_SPACE: return ' ';
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return '\r';
    case SDLK_TAB: return '\t';
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_DIVIDE: return '/';
    default: return 0;
  }
}

// Checks run in this order: letters, digits, shifted digits, OEM characters, then whitespace.
// Capitals report Shift, and lowercase letters do not.
bool HostKeyOfChar(char c, SDL_Keycode* key, bool* shift) {
  unsigned char u = (unsigned char)c;
  *shift = false;
  if (islower(u)) {
    *key = SDLK_a + (c - 'a');
    return true;
  }
  if (isupper(u)) {
    *key = SDLK_a + (c - 'A');
    *shift = true;
    return true;
  }
  if (isdigit(u)) {
    *key = SDLK_0 + (c - '0');
    return true;
  }
  // The c guard matters: strchr also finds the terminating NUL, which would map '\0' to index 10.
  // '@' is found at index 2 and gives SDLK_2 with Shift.
  if (const char* p = c ? strchr(kShiftedDigits, c) : nullptr) {
    *key = SDLK_0 + (SDL_Keycode)(p - kShiftedDigits);
    *shift = true;
    return true;
  }
  for (const Oem& o : kOem) {
    if (o.plain == c || o.shifted == c) {
      *key = o.key;
      *shift = o.shifted == c;
      return true;
    }
  }
  switch (c) {
    case ' ': *key = SDLK_SPACE; return true;
    case '\t': *key = SDLK_TAB; return true;
    case '\r':
    // Both CR and LF type Return, so text with either line end presses Enter.
    case '\n': *key = SDLK_RETURN; return true;
    default: return false;
  }
}

}  // namespace win16::live
