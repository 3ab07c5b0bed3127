/*
 * paint_internal.h - what USER's message loop and window manager need of
 * the painting side. Private to the platform.
 */
#ifndef WIN16_GDI_PAINT_INTERNAL_H
#define WIN16_GDI_PAINT_INTERNAL_H

#include "win16/types.h"

/* A window of `task` (its GWW_HINSTANCE) with a pending update region, 0
   when none. GetMessage returns WM_PAINT for it when the task's queue is
   otherwise empty; the window stays pending until BeginPaint or
   ValidateRect empties its update region (a WM_PAINT handler that does
   neither is validated by DefWindowProc's BeginPaint/EndPaint). Parents
   come before their children. Windows that became visible or changed size
   since the last paint count as pending (whole window, with erase). */
HWND PaintNextPending(HINSTANCE task);

/* Forgets the window's backing surface and update region; USER calls it
   while destroying the window (before its handle is reused). */
void PaintWindowDestroyed(HWND hwnd);

#endif /* WIN16_GDI_PAINT_INTERNAL_H */
