/* controls_internal.h - what the control window procedures share. */
#ifndef WIN16_USER_CONTROLS_INTERNAL_H
#define WIN16_USER_CONTROLS_INTERNAL_H

#include "user/user_internal.h"

namespace user {

/* The control's state, made on first use and freed with the window. */
template <class T>
T* StateOf(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  if (!w) return nullptr;
  T* s = dynamic_cast<T*>(w->internal);
  if (!s && !w->internal) {
    s = new T();
    w->internal = s;
  }
  return s;
}

void Repaint(HWND hwnd);
void DialogRegisterClass();
/* Pixels of a horizontal distance in dialog units (system font). */
int DialogUnitsToPixelsX(int du);
int DialogUnitsToPixelsY(int du);

}  // namespace user

#endif
