/*
 * gas_gauge.cpp - the "GasGauge" progress control.
 *
 * Paint, with W the width, H the height and F the filled width:
 *
 *   0        F                W
 *   +--------+----------------+  filled part: filled-colour brush, green pen
 *   |  ####  |      45%       |  rest: unfilled-colour brush, white pen
 *   +--------+----------------+  text: XORed on (SRCINVERT) from a memory DC
 *
 * The text is drawn white on black into a memory bitmap and XORed onto the
 * gauge: the black background leaves the gauge as it is, the white letters
 * invert it, so the percentage reads magenta over green and black over white.
 */
#include "ui/gas_gauge.h"

#include "ui/dialogs.h"

static WORD GaugeWord(HWND hwnd, int index) { return GetWindowWord(hwnd, index); }

static void GaugeRepaint(HWND hwnd) { InvalidateRect(hwnd, NULL, FALSE); }

static LRESULT Gauge_OnCreate(HWND hwnd, const CREATESTRUCT* cs) {
  SetWindowWord(hwnd, GAUGE_RANGE, 100);
  SetWindowWord(hwnd, GAUGE_POS, 0);
  SetWindowWord(hwnd, GAUGE_WIDTH, (WORD)(cs ? cs->cx : 0));
  SetWindowWord(hwnd, GAUGE_HEIGHT, (WORD)(cs ? cs->cy : 0));
  SetWindowLong(hwnd, GAUGE_BKCOLOR, (LONG)RGB(255, 255, 255));
  SetWindowLong(hwnd, GAUGE_BARCOLOR, (LONG)RGB(0, 255, 0));
  return 1;
}

static LRESULT Gauge_OnCommand(HWND hwnd, WPARAM command, LPARAM value) {
  WORD low = LOWORD(value);
  switch (command) {
    case GG_SETBARCOLOR:
      SetWindowLong(hwnd, GAUGE_BARCOLOR, (LONG)value);
      GaugeRepaint(hwnd);
      break;
    case GG_SETBKCOLOR:
      SetWindowLong(hwnd, GAUGE_BKCOLOR, (LONG)value);
      GaugeRepaint(hwnd);
      break;
    case GG_SETRANGE:
      SetWindowWord(hwnd, GAUGE_RANGE, low);
      if (GaugeWord(hwnd, GAUGE_POS) > low) SetWindowWord(hwnd, GAUGE_POS, low);
      GaugeRepaint(hwnd);
      break;
    case GG_SETPOS: {
      WORD range = GaugeWord(hwnd, GAUGE_RANGE);
      SetWindowWord(hwnd, GAUGE_POS, low > range ? range : low);
      GaugeRepaint(hwnd);
      break;
    }
    default:
      break;
  }
  return 1;
}

/* Filled width: position x width / range (range 0: half the width), never
   more than the width. */
static WORD GaugeFilledWidth(WORD pos, WORD range, WORD width) {
  DWORD filled = range ? (DWORD)pos * width / range : (DWORD)(width / 2);
  return (WORD)(filled > width ? width : filled);
}

static void GaugeDrawPart(HDC hdc, COLORREF penColour, int left, int right, int height) {
  HPEN pen = CreatePen(PS_SOLID, 1, penColour);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  Rectangle(hdc, left, 0, right, height);
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
}

static void GaugeDrawText(HDC hdc, WORD filled, WORD width, WORD height) {
  char text[16];
  if (width > 0)
    FormatText(text, sizeof text, "%d%%", (int)((DWORD)filled * 100 / width));
  else
    FormatText(text, sizeof text, "100%%");
  int len = lstrlen(text);
  DWORD extent = GetTextExtent(hdc, text, len);
  WORD tx = LOWORD(extent);
  WORD ty = HIWORD(extent);
  /* Unsigned 16-bit halves: a text larger than the gauge lands outside it. */
  WORD x = (WORD)((WORD)(width - tx) / 2);
  WORD y = (WORD)((WORD)(height - ty) / 2);

  HDC memDc = CreateCompatibleDC(hdc);
  if (!memDc) return;
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, tx, ty);
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(memDc, bitmap);
    COLORREF oldBk = SetBkColor(memDc, RGB(0, 0, 0));
    COLORREF oldText = SetTextColor(memDc, RGB(255, 255, 255));
    TextOut(memDc, 0, 0, text, len);
    BitBlt(hdc, x, y, tx, ty, memDc, 0, 0, SRCINVERT);
    SetTextColor(memDc, oldText);
    SetBkColor(memDc, oldBk);
    SelectObject(memDc, oldBitmap);
    DeleteObject(bitmap);
  }
  DeleteDC(memDc);
}

static LRESULT Gauge_OnPaint(HWND hwnd) {
  WORD width = GaugeWord(hwnd, GAUGE_WIDTH);
  WORD height = GaugeWord(hwnd, GAUGE_HEIGHT);
  WORD filled = GaugeFilledWidth(GaugeWord(hwnd, GAUGE_POS), GaugeWord(hwnd, GAUGE_RANGE), width);

  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return 1;
  HBRUSH barBrush = CreateSolidBrush((COLORREF)GetWindowLong(hwnd, GAUGE_BARCOLOR));
  HBRUSH bkBrush = CreateSolidBrush((COLORREF)GetWindowLong(hwnd, GAUGE_BKCOLOR));
  HGDIOBJ oldBrush = SelectObject(hdc, barBrush);

  /* The outline of the filled part is always green, whatever its fill. */
  GaugeDrawPart(hdc, RGB(0, 255, 0), 0, filled, height);
  if (filled < width) {
    SelectObject(hdc, bkBrush);
    GaugeDrawPart(hdc, RGB(255, 255, 255), filled, width, height);
  }
  GaugeDrawText(hdc, filled, width, height);

  SelectObject(hdc, oldBrush);
  DeleteObject(barBrush);
  DeleteObject(bkBrush);
  EndPaint(hwnd, &ps);
  return 1;
}

LRESULT GASGAUGEWNDFN(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return Gauge_OnCreate(hwnd, (const CREATESTRUCT*)lParam);
    case WM_SIZE:
      SetWindowWord(hwnd, GAUGE_WIDTH, LOWORD(lParam));
      SetWindowWord(hwnd, GAUGE_HEIGHT, HIWORD(lParam));
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      return Gauge_OnPaint(hwnd);
    case WM_COMMAND:
      return Gauge_OnCommand(hwnd, wParam, lParam);
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

ATOM RegisterGasGauge(HINSTANCE instance) {
  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = GASGAUGEWNDFN;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = GAUGE_EXTRA_BYTES;
  wc.hInstance = instance;
  wc.hIcon = 0;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszMenuName = NULL;
  wc.lpszClassName = "GasGauge";
  return RegisterClass(&wc);
}
