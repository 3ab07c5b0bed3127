/*
 * win16/screen.h - the screen of the desktop and its screenshots, for host
 * programs and tests (the launcher, the scripted input device, unit
 * tests). STAGER and KESDBMS never call this.
 *
 * The screen is a 24-bit RGB raster of the machine's screen size (640 x 480
 * unless MACHINE.INI says otherwise). Every window paints into its own
 * surface; the screen is composed from them on request: the desktop
 * background, then the visible top-level windows from the bottom of the
 * z-order to the top, each with its frame and caption and its visible
 * children inside its client area.
 */
#ifndef WIN16_SCREEN_H
#define WIN16_SCREEN_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Delivers every pending WM_PAINT (sent with the window's task current,
   parents before children) and composes the screen. */
void ScreenUpdate(void);

/* Screen size in pixels. */
void ScreenGetSize(int* width, int* height);

/* A pixel of the screen as last composed (ScreenUpdate first);
   CLR_INVALID (0xFFFFFFFF) outside the screen. */
COLORREF ScreenGetPixel(int x, int y);

/* The screen as last composed (ScreenUpdate first): width * height
   COLORREFs, row by row from the top. Valid until the next ScreenUpdate or
   DesktopClose; NULL when there is no screen. width and height may be
   NULL. For host displays that show the screen. */
const COLORREF* ScreenPixels(int* width, int* height);

/* Updates the screen and writes it to a PNG file (8-bit RGB) at hostPath;
   adds a "screenshot" transcript entry (file = hostPath). 1/0. */
BOOL ScreenSavePng(const char* hostPath);

/* The same for one window alone (frame, caption and children), as it would
   look with nothing over it. 0 for an invalid or zero-sized window. */
BOOL ScreenSaveWindowPng(HWND hwnd, const char* hostPath);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_SCREEN_H */
