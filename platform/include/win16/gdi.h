/*
 * win16/gdi.h - the GDI functions and constants of the stand-in, and the
 * painting calls of USER that work on device contexts (BeginPaint, GetDC,
 * InvalidateRect...), which the GDI side implements.
 *
 * Coordinates are logical pixels (MM_TEXT only). Rectangles are
 * right- and bottom-exclusive. Colours are COLORREF 0x00BBGGRR.
 *
 * Handles: device contexts and GDI objects (pens, brushes, bitmaps, fonts)
 * are 16-bit handles from one table; 0 is "none". Values 1..21 are never
 * GDI handles: where a brush is expected they stand for the system colour
 * brush COLOR_x + 1, as in a window class's background.
 */
#ifndef WIN16_GDI_H
#define WIN16_GDI_H

#include "win16/types.h"
#include "win16/user.h" /* MAKEINTRESOURCE, SS_ styles */

WIN16_API_BEGIN

/* ---- System colours and stock icons --------------------------------- */

/* System colours (GetSysColor indexes). */
#ifndef COLOR_SCROLLBAR
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#endif

/* Stock icons (LoadIcon(NULL, IDI_x)). */
#ifndef IDI_APPLICATION
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#endif

/* ---- Stock objects (GetStockObject) ------------------------------------ */

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16

/* Pen styles. */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

/* Background modes. */
#define TRANSPARENT 1
#define OPAQUE 2

/* Raster operations (BitBlt, PatBlt). D destination, S source, P pattern
   (the selected brush). */
#define SRCCOPY 0x00CC0020L     /* S */
#define SRCPAINT 0x00EE0086L    /* S | D */
#define SRCAND 0x008800C6L      /* S & D */
#define SRCINVERT 0x00660046L   /* S ^ D */
#define SRCERASE 0x00440328L    /* S & ~D */
#define NOTSRCCOPY 0x00330008L  /* ~S */
#define NOTSRCERASE 0x001100A6L /* ~(S | D) */
#define MERGECOPY 0x00C000CAL   /* P & S */
#define MERGEPAINT 0x00BB0226L  /* ~S | D */
#define PATCOPY 0x00F00021L     /* P */
#define PATPAINT 0x00FB0A09L    /* P | ~S | D */
#define PATINVERT 0x005A0049L   /* P ^ D */
#define DSTINVERT 0x00550009L   /* ~D */
#define BLACKNESS 0x00000042L   /* 0 */
#define WHITENESS 0x00FF0062L   /* 1 */

/* GetDeviceCaps indexes. */
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define DT_RASDISPLAY 1 /* TECHNOLOGY value of the screen */
#define RC_BITBLT 0x0001

/* DrawText formats. */
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_TABSTOP 0x0080
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

/* Text metrics of the font selected into a DC (GetTextMetrics). */
typedef struct tagTEXTMETRIC {
  int tmHeight;           /* ascent + descent, pixels */
  int tmAscent;           /* pixels above the base line */
  int tmDescent;          /* pixels below the base line */
  int tmInternalLeading;  /* accent room inside tmHeight */
  int tmExternalLeading;  /* extra room between lines */
  int tmAveCharWidth;     /* average width of the letters, pixels */
  int tmMaxCharWidth;     /* widest character, pixels */
  int tmWeight;           /* 400 normal, 700 bold */
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  int tmOverhang;
  int tmDigitizedAspectX;
  int tmDigitizedAspectY;
} TEXTMETRIC;
typedef TEXTMETRIC* LPTEXTMETRIC;

/* BeginPaint's record of one paint. */
typedef struct tagPAINTSTRUCT {
  HDC hdc;           /* DC on the window's client area, clipped to rcPaint */
  BOOL fErase;       /* TRUE: the background was not erased; the window must */
  RECT rcPaint;      /* client rectangle to repaint */
  BOOL fRestore;     /* reserved */
  BOOL fIncUpdate;   /* reserved */
  BYTE rgbReserved[16];
} PAINTSTRUCT;
typedef PAINTSTRUCT* LPPAINTSTRUCT;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Painting (USER side of painting, implemented with GDI) ------------ */

/* Adds rc (client coordinates; NULL = the whole client area) to the
   window's update region; bErase asks BeginPaint to erase it first. The
   window receives WM_PAINT when its task's queue is otherwise empty. */
void InvalidateRect(HWND hwnd, const RECT* rc, BOOL bErase);
/* Takes rc (NULL = all) out of the window's update region. */
void ValidateRect(HWND hwnd, const RECT* rc);
/* Sends WM_PAINT at once when the window has a pending update region. */
void UpdateWindow(HWND hwnd);
/* Bounding box of the update region in client coordinates; FALSE when
   there is none (rc is then emptied). */
BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL bErase);

/* Starts a paint: fills ps, erases the update region with the class
   background brush when an erase is pending (fErase is FALSE afterwards
   unless the class has no brush), validates the window and returns a DC
   clipped to the update region. 0 for an invalid window. */
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

/* GetDC(NULL) is the screen; GetDC(window) its client area; GetWindowDC
   the whole window including caption and frame. Release with ReleaseDC. */
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

/* LOWORD: width, HIWORD: height of the dialog base units in pixels.
   A dialog unit is x * cx / 4, y * cy / 8 pixels. */
LONG GetDialogBaseUnits(void);

DWORD GetSysColor(int index);
void SetSysColors(int count, const int* indexes, const COLORREF* colours);

/* Stock icons only (hInstance NULL, name IDI_x); 0 for anything else. */
HICON LoadIcon(HINSTANCE hInstance, LPCSTR name);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

/* ---- Objects ----------------------------------------------------------- */

HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HGDIOBJ GetStockObject(int index);
/* Selects a pen, brush, font or bitmap (bitmaps into memory DCs only);
   returns the object it replaces, 0 on failure. */
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
/* FALSE for stock objects' no-op (returns TRUE), unknown handles, and
   objects still selected into a DC. */
BOOL DeleteObject(HGDIOBJ obj);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits);
/* A memory DC with a 1x1 monochrome bitmap selected, as on the original. */
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int savedDc); /* savedDc -1: the last saved */

/* ---- Attributes -------------------------------------------------------- */

COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
/* Window origin of the DC's coordinates (MM_TEXT): returns the old one
   packed as MAKELONG(x, y). */
DWORD SetViewportOrg(HDC hdc, int x, int y);
DWORD GetViewportOrg(HDC hdc);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);

/* ---- Drawing ----------------------------------------------------------- */

/* Outline with the pen, inside with the brush; right and bottom are
   exclusive (a pen of width 1 draws on columns left..right-1). */
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);
void InvertRect(HDC hdc, const RECT* rc);
void DrawFocusRect(HDC hdc, const RECT* rc);
/* Returns the previous position as MAKELONG(x, y). */
DWORD MoveTo(HDC hdc, int x, int y);
/* Draws with the pen from the current position up to, not including, (x, y). */
BOOL LineTo(HDC hdc, int x, int y);
COLORREF GetPixel(HDC hdc, int x, int y);     /* CLR_INVALID outside */
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc,
            int ySrc, DWORD rop);

#define CLR_INVALID 0xFFFFFFFFUL

/* ---- Text -------------------------------------------------------------- */

/* Draws count characters with the top of the cell at (x, y): the text
   colour, and the background colour behind it when the mode is OPAQUE. */
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count);
/* Width and height of the text in the DC's font, MAKELONG(cx, cy). */
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count);
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm);
/* count -1: NUL-terminated. '&' underlines the next character unless
   DT_NOPREFIX ("&&" is one '&'). Returns the height of the text drawn. */
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_GDI_H */
