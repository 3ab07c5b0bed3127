/*
 * copy_dialog.cpp - FILECOPY places every selected file; INSERTDISK asks for
 * a disk whose file was not found.
 *
 * One private command 201 per AppEntry, in table order:
 *
 *   not selected -----------------------------------------------> next entry
 *   PlaceFile ok ---------------> gauge + 1, drain the queue -----> next entry
 *   failed, destination side ---> copy error message -------------> end, 0
 *   failed, source side:
 *     disk path != sourcePath\ --> disk path := sourcePath\ ------> same entry
 *     disk path == sourcePath\ --> INSERTDISK: Ok, path := typed -> same entry
 *                                            Cancel + Yes -------> end, 0
 *   after the last entry -----------------------------------------> end, 1
 *
 * A disk counts as present when PlaceFile can open the entry's source file;
 * there is no label or marker check. A path the user names stays the disk's
 * path for the rest of the run.
 */
#include "install/file_place.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"
#include "ui/gas_gauge.h"

short copyItemIndex;
WORD copiedCount;
HWND copyGauge;
char enteredPath[ENTERED_PATH_SIZE];
char promptLabel[PROMPT_LABEL_SIZE];

static char sourceDirBuffer[DIR_BUFFER_SIZE];   /* last SourceDirOf */
static char promptPathBuffer[DIR_BUFFER_SIZE];  /* last PreparePrompt */
static char destDirBuffer[DIR_BUFFER_SIZE];     /* last DestinationDirOf */
static int copyEnded;                           /* EndDialog was called for FILECOPY */

/* The last DiskEntry whose letter is the entry's disk letter; -1 when none. */
static int DiskOf(int entry) {
  int found = -1;
  for (int d = 0; d < setupState.diskCount && d < MAX_DISKS; d++)
    if (diskTable[d].letter == appTable[entry].diskLetter) found = d;
  return found;
}

static int DiskOfOrComplain(int entry) {
  int d = DiskOf(entry);
  if (d < 0) MessageBox(GetFocus(), MSG_BAD_INF, SETUP_CAPTION, MB_OK);
  return d;
}

LPSTR SourceDirOf(int entry) {
  int d = DiskOfOrComplain(entry);
  if (d < 0) return NULL;
  if (FormatText(sourceDirBuffer, sizeof sourceDirBuffer, "%s%s", diskTable[d].path,
                 appTable[entry].sourceDir) >= (int)sizeof sourceDirBuffer) {
    sourceDirBuffer[0] = '\0';
    return NULL;
  }
  return sourceDirBuffer;
}

LPSTR PreparePrompt(int entry) {
  int d = DiskOfOrComplain(entry);
  if (d < 0) return NULL;
  CopyText(promptPathBuffer, sizeof promptPathBuffer, diskTable[d].path);
  CopyText(promptLabel, sizeof promptLabel, diskTable[d].label);
  return promptPathBuffer;
}

/* `path` with a trailing backslash when it is not empty and has none; 0
   when that does not fit `size` bytes. */
static int WithBackslash(char* out, int size, LPCSTR path) {
  int len = lstrlen(path);
  const char* tail = (len > 0 && path[len - 1] != '\\') ? "\\" : "";
  return FormatText(out, size, "%s%s", path, tail) < size;
}

int SetDiskPath(int entry) {
  int d = DiskOfOrComplain(entry);
  if (d < 0) return 0;
  char path[ENTERED_PATH_SIZE];
  if (!WithBackslash(path, sizeof path, enteredPath)) return 0;
  CopyText(enteredPath, sizeof enteredPath, path);
  CopyText(diskTable[d].path, sizeof diskTable[d].path, enteredPath);
  return 1;
}

LPSTR DestinationDirOf(int entry) {
  char letter = appTable[entry].dirLetter;
  int length;
  if (letter == '0') {
    length = FormatText(destDirBuffer, sizeof destDirBuffer, "%s", dirTable[0].path);
  } else {
    int row = (BYTE)letter - 0x40;
    if (row < 1 || row >= MAX_DIRS) return NULL;
    length = FormatText(destDirBuffer, sizeof destDirBuffer, "%s%s", dirTable[0].path,
                        dirTable[row].path);
  }
  if (length >= (int)sizeof destDirBuffer) {
    destDirBuffer[0] = '\0';
    return NULL;
  }
  return destDirBuffer;
}

/* Handles what waits in the dialog's own queue. After a failure the posted
   commands (the next step, a pending Esc) are thrown away. */
static void DrainQueue(HWND dialog, int dropCommands) {
  MSG msg;
  while (PeekMessage(&msg, dialog, 0, 0, PM_REMOVE)) {
    if (dropCommands && msg.message == WM_COMMAND) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

static void EndCopy(HWND dialog, int result) {
  copyEnded = 1;
  EndDialog(dialog, result);
}

static void StopCopy(HWND dialog) {
  DrainQueue(dialog, 1);
  EndCopy(dialog, 0);
}

/* Moves on by `step` entries (0: the same entry again). */
static void Advance(HWND dialog, int step) {
  if (copyEnded) return;
  copyItemIndex = (short)(copyItemIndex + step);
  if (copyItemIndex < (short)setupState.appCount)
    PostMessage(dialog, WM_COMMAND, CMD_PLACE_NEXT, 0);
  else
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
}

/* The source file was not found: try the directory the installer was
   started from once, then ask for the disk. 1 to try the entry again, 0
   when the user gave up. */
static int FindDiskAgain(HWND dialog, int entry) {
  LPSTR diskPath = PreparePrompt(entry);
  if (!diskPath) return 0;
  CopyText(enteredPath, sizeof enteredPath, diskPath);
  char startForm[ENTERED_PATH_SIZE];
  /* A start directory too long for a disk path cannot be tried: ask. */
  if (WithBackslash(startForm, sizeof startForm, setupState.sourcePath) &&
      lstrcmp(enteredPath, startForm) != 0) {
    CopyText(enteredPath, sizeof enteredPath, setupState.sourcePath);
    SetDiskPath(entry);
    return 1;
  }
  if (RunDialog("INSERTDISK", INSERTDISKDLGPROC) == 0) return 0;
  BringWindowToTop(dialog);
  SetDiskPath(entry);
  return 1;
}

static BOOL Copy_OnPlaceNext(HWND dialog) {
  int entry = copyItemIndex;
  if (entry < 0 || entry >= setupState.appCount || entry >= MAX_APPS) {
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  const AppEntry* app = &appTable[entry];
  if (!app->selected) {
    Advance(dialog, 1);
    return TRUE;
  }
  SetDlgItemText(dialog, IDC_ITEM_NAME, app->displayName);
  LPSTR source = SourceDirOf(entry);
  if (!source && DiskOf(entry) < 0) {
    /* "BAD INF FILE!" was shown: there is no disk to ask for. */
    StopCopy(dialog);
    return TRUE;
  }
  /* The From line shows where the file is read from. */
  SetDlgItemText(dialog, IDC_FROM_LINE, source ? source : "");
  LPSTR dest = DestinationDirOf(entry);
  if (!dest) {
    MessageBox(dialog, MSG_COPY_ERROR, SETUP_CAPTION, MB_ICONSTOP);
    StopCopy(dialog);
    return TRUE;
  }
  SetDlgItemText(dialog, IDC_DEST_LINE, dest);
  SetDlgItemText(dialog, IDC_FILE_LINE, app->fileName);
  SetCursor(LoadCursor(0, IDC_WAIT));

  int placed = 0;
  if (source) {
    placed = PlaceFile(source, dest, app->fileName, app->compressed, app->copyMode, app->runAtEnd);
  } else {
    setupState.copyError = 0; /* a disk path too long to name the file: ask again */
  }
  if (placed) {
    copiedCount++;
    PostMessage(copyGauge, WM_COMMAND, GG_SETPOS, copiedCount);
    DrainQueue(dialog, 0);
    Advance(dialog, 1);
    return TRUE;
  }
  if (setupState.copyError == 1) {
    MessageBox(dialog, MSG_COPY_ERROR, SETUP_CAPTION, MB_ICONSTOP);
    StopCopy(dialog);
    return TRUE;
  }
  if (!FindDiskAgain(dialog, entry)) {
    StopCopy(dialog);
    return TRUE;
  }
  Advance(dialog, 0);
  return TRUE;
}

static void Copy_OnInit(HWND dialog) {
  CenterDialog(dialog);
  copyGauge = GetDlgItem(dialog, IDC_GAUGE);
  copyItemIndex = 0;
  copiedCount = 0;
  copyEnded = 0;
  WORD selectedCount = 0;
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++)
    if (appTable[i].selected) selectedCount++;
  PostMessage(copyGauge, WM_COMMAND, GG_SETRANGE, selectedCount);
  PostMessage(copyGauge, WM_COMMAND, GG_SETPOS, 0);
  SetTimer(dialog, STEP_TIMER_ID, WORK_DELAY_MS, NULL);
}

BOOL FILECOPYDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (msg) {
    case WM_INITDIALOG:
      Copy_OnInit(dialog);
      return FALSE;
    case WM_TIMER:
      KillTimer(dialog, STEP_TIMER_ID);
      PostMessage(dialog, WM_COMMAND, CMD_PLACE_NEXT, 0);
      return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          EndCopy(dialog, 1);
          return TRUE;
        case IDCANCEL:
          if (ConfirmExit(dialog)) EndCopy(dialog, 0);
          return TRUE;
        case CMD_PLACE_NEXT:
          if (copyEnded) return TRUE;
          return Copy_OnPlaceNext(dialog);
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

BOOL INSERTDISKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (msg) {
    case WM_INITDIALOG: {
      MessageBeep(0);
      CenterDialog(dialog);
      SetDlgItemText(dialog, IDC_PATH_EDIT, enteredPath);
      SetDlgItemText(dialog, IDC_DISK_LABEL, promptLabel);
      HWND edit = GetDlgItem(dialog, IDC_PATH_EDIT);
      SetFocus(edit);
      SendMessage(edit, EM_LIMITTEXT, PATH_EDIT_LIMIT, 0);
      SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
      return FALSE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) {
        GetDlgItemText(dialog, IDC_PATH_EDIT, enteredPath, sizeof enteredPath);
        EndDialog(dialog, 1);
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
