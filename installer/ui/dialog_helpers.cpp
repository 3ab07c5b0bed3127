/*
 * dialog_helpers.cpp - what every dialog of the installer uses: RunDialog,
 * the placement and caption of a dialog, the exit question, and the one
 * bounded formatter for texts built into fixed buffers.
 */
#include <stdarg.h>

#include "script/setup_tables.h"
#include "ui/dialogs.h"

int FormatText(char* dst, int dstSize, LPCSTR format, ...) {
  /* wvsprintf writes at most 1023 characters and a NUL into its buffer. */
  char scratch[1024];
  va_list args;
  va_start(args, format);
  int len = wvsprintf(scratch, format, args);
  va_end(args);
  CopyText(dst, dstSize, scratch);
  return len;
}

int RunDialog(LPCSTR name, DLGPROC proc) {
  FARPROC instanceProc = MakeProcInstance((FARPROC)proc, setupState.instance);
  int result = DialogBox(setupState.instance, name, setupState.mainWindow, (DLGPROC)instanceProc);
  FreeProcInstance(instanceProc);
  /* -1: the dialog could not be made; the phase did not happen. */
  return result == -1 ? 0 : result;
}

/* Places the dialog at x centred and at y, then gives it the caption. */
static void PlaceDialog(HWND dialog, int low) {
  RECT rect;
  GetWindowRect(dialog, &rect);
  short width = (short)(rect.right - rect.left);
  short height = (short)(rect.bottom - rect.top);
  short screenWidth = (short)GetSystemMetrics(SM_CXSCREEN);
  short screenHeight = (short)GetSystemMetrics(SM_CYSCREEN);
  short x = (short)((short)(screenWidth - width) / 2);
  short y = low ? (short)(screenHeight - height) : (short)((short)(screenHeight - height) / 3);
  SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowText(dialog, setupState.captionName);
}

void CenterDialog(HWND dialog) { PlaceDialog(dialog, 0); }

void CenterDialogLow(HWND dialog) { PlaceDialog(dialog, 1); }

BOOL ConfirmExit(HWND dialog) {
  if (MessageBox(dialog, MSG_EXIT_QUESTION, SETUP_CAPTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
    return TRUE;
  SetFocus(GetDlgItem(dialog, IDOK));
  return FALSE;
}
