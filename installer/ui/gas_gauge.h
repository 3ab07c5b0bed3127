/*
 * gas_gauge.h - the "GasGauge" control: the installer's progress bar.
 *
 * A child control that fills from the left in proportion to its position
 * within its range and prints the percentage in its middle. Its state lives
 * in its 16 window extra bytes (GAUGE_* indexes below). The copy and icon
 * dialogs declare it in their templates with the class name "gasgauge"
 * (class names match without regard to case) and drive it by sending or
 * posting WM_COMMAND with the command in wParam and the value in lParam:
 *
 *     PostMessage(gauge, WM_COMMAND, GG_SETRANGE, (LPARAM)count);
 *     PostMessage(gauge, WM_COMMAND, GG_SETPOS, (LPARAM)done);
 *
 * Every command returns 1 and only invalidates (without erasing); all the
 * drawing happens in WM_PAINT, which makes and releases its GDI objects
 * within the paint.
 */
#ifndef STAGER_UI_GAS_GAUGE_H
#define STAGER_UI_GAS_GAUGE_H

#include <windows.h>

#define GG_SETBARCOLOR 100  /* lParam: RGB of the filled part */
#define GG_SETBKCOLOR 101   /* lParam: RGB of the unfilled part */
#define GG_SETRANGE 102     /* low word of lParam: the range; the position follows it down */
#define GG_SETPOS 103       /* low word of lParam: the position, kept at or below the range */

/* Window extra bytes of a gauge. */
#define GAUGE_RANGE 0       /* WORD: range, 100 at creation */
#define GAUGE_POS 2         /* WORD: position, 0 at creation, never above the range */
#define GAUGE_WIDTH 4       /* WORD: width of the window in pixels */
#define GAUGE_HEIGHT 6      /* WORD: height of the window in pixels */
#define GAUGE_BKCOLOR 8     /* LONG: colour of the unfilled part, white at creation */
#define GAUGE_BARCOLOR 12   /* LONG: colour of the filled part, green at creation */
#define GAUGE_EXTRA_BYTES 16

/* Registers the class "GasGauge" for the instance; RegisterClass's result
   (0 when it failed). */
ATOM RegisterGasGauge(HINSTANCE instance);

/* The gauge's window procedure. */
LRESULT GASGAUGEWNDFN(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

#endif /* STAGER_UI_GAS_GAUGE_H */
