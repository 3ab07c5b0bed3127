/*
 * startup_dialogs.cpp - the first two dialogs: STARTUPINFO ("Loading
 * Setup..."), which reads SETUP.INF, and INSTALLDIR, which takes the
 * destination and makes it with every sub-directory the script lists.
 */
#include "install/dir_services.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"

/* 1 once the sections after [setup] have been read for this dialog. */
static int sectionsLoaded;

static void LoadRemainingSections(void) {
  if (sectionsLoaded) return;
  sectionsLoaded = 1;
  LoadDisks();
  LoadApps();
  LoadDirectories();
  LoadGroups();
  LoadExtensions();
}

BOOL STARTUPDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (msg) {
    case WM_INITDIALOG:
      sectionsLoaded = 0;
      LoadSetupSection();
      CenterDialog(dialog); /* after [setup], so the caption is the script's */
      SetTimer(dialog, STEP_TIMER_ID, STARTUP_DELAY_MS, NULL);
      return FALSE;
    case WM_TIMER:
      KillTimer(dialog, STEP_TIMER_ID);
      LoadRemainingSections();
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDCANCEL) {
        /* An Esc before the timer must not end the dialog with the tables
           half read: read them now. */
        KillTimer(dialog, STEP_TIMER_ID);
        LoadRemainingSections();
        if (setupState.badScript) {
          MessageBox(dialog, MSG_BAD_INF, SETUP_CAPTION, MB_OK);
          EndDialog(dialog, 0);
        } else {
          EndDialog(dialog, 1);
        }
      }
      return TRUE;
    default:
      return FALSE;
  }
}

/* Shows one of the path messages and returns the user to the edit field. */
static void RejectDestination(HWND dialog, LPCSTR text) {
  MessageBox(dialog, text, SETUP_CAPTION, MB_ICONSTOP | MB_OK);
  SetFocus(GetDlgItem(dialog, IDC_PATH_EDIT));
}

/* Makes every sub-directory DirEntry 1 .. dirCount - 1 under the
   destination; 0 at the first that cannot be made (or named in 66 bytes). */
static int MakeSubDirectories(void) {
  char subPath[DIR_BUFFER_SIZE];
  for (int i = 1; i < setupState.dirCount && i < MAX_DIRS; i++) {
    if (FormatText(subPath, sizeof subPath, "%s%s", dirTable[0].path, dirTable[i].path) >=
        (int)sizeof subPath)
      return 0;
    if (!MakeDirectoryPath(subPath)) return 0;
  }
  return 1;
}

static void InstallDir_OnOk(HWND dialog) {
  char* dest = dirTable[0].path;
  GetDlgItemText(dialog, IDC_PATH_EDIT, dest, DESTINATION_SIZE);
  /* An empty text is no directory (the check would look before it). */
  if (dest[0] == '\0' || !IsValidDirectory(dest)) {
    RejectDestination(dialog, MSG_PATH_REJECTED);
    return;
  }
  if (!MakeDirectoryPath(dest)) {
    RejectDestination(dialog, MSG_DIR_NOT_CREATED);
    return;
  }
  if (!MakeSubDirectories()) {
    RejectDestination(dialog, MSG_SUBDIR_NOT_CREATED);
    return;
  }
  EndDialog(dialog, 1);
}

BOOL INSTALLDIRDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (msg) {
    case WM_INITDIALOG: {
      CenterDialog(dialog);
      SetDlgItemText(dialog, IDC_PATH_EDIT, dirTable[0].path);
      SetDlgItemText(dialog, IDC_PACKAGE_NAME, setupState.packageName);
      HWND edit = GetDlgItem(dialog, IDC_PATH_EDIT);
      SetFocus(edit);
      SendMessage(edit, EM_LIMITTEXT, PATH_EDIT_LIMIT, 0);
      SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
      return FALSE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) {
        InstallDir_OnOk(dialog);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        if (ConfirmExit(dialog)) EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
