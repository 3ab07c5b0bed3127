/*
 * live/live_keys.h - the host keyboard as the desktop's keyboard: which
 * virtual key a host key is, and which character it makes on a US layout.
 * Private to platform/live.
 */
#ifndef WIN16_LIVE_KEYS_H
#define WIN16_LIVE_KEYS_H

#include <SDL2/SDL_keycode.h>

namespace win16::live {

/* Virtual key (VK_*) of a host key, 0 for a key the desktop has no use for.
   `numlock`: keypad digits are digits (else Home, End, arrows ...). */
int VkOfHostKey(SDL_Keycode key, bool numlock);

/* The character a host key makes with these modifiers, as the US keyboard
   of the original platform makes it; 0 for none. Caps Lock turns letters
   only (Shift under Caps Lock makes them small again); Ctrl makes no
   character here, the way the scripted keyboard does. */
char CharOfHostKey(SDL_Keycode key, bool shift, bool caps, bool ctrl, bool numlock);

/* The host key and Shift that type `c` on a US layout; false for a
   character no key makes. Used to synthesize host typing. */
bool HostKeyOfChar(char c, SDL_Keycode* key, bool* shift);

}  // namespace win16::live

#endif  // WIN16_LIVE_KEYS_H
