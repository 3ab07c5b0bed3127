/*
 * user/paint_internal.h - windows' painting state: each window's backing
 * surface and update rectangle, the WM_PAINT queue, frames and captions.
 * Private to USER.
 */
#ifndef WIN16_USER_PAINT_INTERNAL_H
#define WIN16_USER_PAINT_INTERNAL_H

#include "gdi/gdi_internal.h"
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

namespace user {

/* Registers GDI's hooks and USER's own for window surfaces, and gives GDI
   the window surfaces its DCs draw on (once per process; every entry point
   that makes painting state calls it). */
void InstallPaintHooks();
/* The backing surface of a window, made or resized to the window's size
   (a new or resized surface makes the whole client area pending), and the
   client area's place in it; null when hwnd is not a window. */
gdi::Surface* PaintSurface(HWND hwnd, POINT* client_origin, RECT* client_rect);
/* A visible window of any task with a pending update, parents first; 0. */
HWND NextPendingAnyTask();
/* Empties the window's update rectangle (after a WM_PAINT that left it). */
void ForceValidate(HWND hwnd);

/* Paints the window's frame and caption into its surface, from its style,
   its text and whether it is the active window (nonclient.cpp); the
   surface (as PaintSurface gives it), or null. */
gdi::Surface* NcPaint(HWND hwnd);
/* Forgets what NcPaint last painted the window from (window destroyed). */
void NcForget(HWND hwnd);

}  // namespace user

#endif /* WIN16_USER_PAINT_INTERNAL_H */
