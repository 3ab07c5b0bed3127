/*
 * select_dialog.cpp - SELECTFILES: the user chooses the optional items.
 *
 * Two unsorted list boxes: the available list (every listed AppEntry, line
 * k being the entry whose listNumber is k) and the install list (the lines
 * the user added). Moving a line sets or clears `selected` at once for the
 * entry and the linkedCount entries after it; command 200 then recomputes
 * the disk figures and the Install button.
 */
#include "install/dir_services.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"

/* A list's selection: up to SELECTION_MAX indexes, ascending. */
typedef struct tagSelection {
  int items[SELECTION_MAX];  /* list indexes */
  int count;                 /* indexes used */
} Selection;

static HWND availableList;     /* control 102 */
static HWND installList;       /* control 103 */
static HWND descriptionBox;    /* control 107 */
static int listedCount;        /* lines of the available list */
static Selection currentSel;   /* available list, now */
static Selection previousSel;  /* available list, before the last change */
static Selection installSel;   /* install list */
static int changedIndex;       /* available-list line changed last */
static LONG requiredBytes;     /* selected entries' sizes summed */
static LONG totalBytes;        /* every entry's size summed */
static LONG freeBytes;         /* destination drive; -1 when not valid */

int FindListedEntry(int listIndex) {
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++)
    if (appTable[i].listNumber == listIndex) return i;
  return 0;
}

int IsInList(const int* a, const int* b, int i, int countB) {
  for (int j = 0; j < countB; j++)
    if (a[i] == b[j]) return 1;
  return 0;
}

static void FormatItemText(char* text, int entry) {
  FormatText(text, ITEM_TEXT_SIZE, "%s\t%ldK", appTable[entry].displayName,
             (LONG)(appTable[entry].sizeBytes / 1024));
}

/* Sets `selected` for entry k and its linked entries, stopping at the last
   entry of the table. */
static void SelectLinked(int k, WORD selected) {
  int last = k + appTable[k].linkedCount;
  if (last > setupState.appCount - 1) last = setupState.appCount - 1;
  for (int i = k; i <= last; i++) appTable[i].selected = selected;
}

static void ReadSelection(HWND list, Selection* sel) {
  LRESULT n = SendMessage(list, LB_GETSELITEMS, SELECTION_MAX, (LPARAM)sel->items);
  sel->count = n < 0 ? 0 : (int)(n > SELECTION_MAX ? SELECTION_MAX : n);
}

static void DeselectAll(HWND list) {
  SendMessage(list, LB_SETSEL, FALSE, -1);
  InvalidateRect(list, NULL, TRUE);
}

void MoveListedEntry(HWND available, HWND install, int listIndex, int direction) {
  char text[ITEM_TEXT_SIZE];
  if (listIndex == LB_ERR) {
    MessageBeep(0);
    return;
  }
  if (direction == 0) {
    if (SendMessage(available, LB_GETTEXT, (WPARAM)listIndex, (LPARAM)text) == LB_ERR) return;
    int k = FindListedEntry(listIndex);
    if (appTable[k].selected == 0) SendMessage(install, LB_ADDSTRING, 0, (LPARAM)text);
    SelectLinked(k, 1);
    return;
  }
  if (SendMessage(install, LB_GETTEXT, (WPARAM)listIndex, (LPARAM)text) == LB_ERR) return;
  /* LB_FINDSTRING matches the start of a line, without regard to case. */
  LRESULT line = SendMessage(available, LB_FINDSTRING, (WPARAM)-1, (LPARAM)text);
  if (line != LB_ERR) SelectLinked(FindListedEntry((int)line), 0);
  LRESULT own = SendMessage(install, LB_FINDSTRING, (WPARAM)-1, (LPARAM)text);
  if (own == LB_ERR)
    MessageBeep(0);
  else
    SendMessage(install, LB_DELETESTRING, (WPARAM)own, 0);
}

static void Select_OnInit(HWND dialog) {
  static const int tabStops[2] = {60, 65};
  char text[ITEM_TEXT_SIZE];
  CenterDialog(dialog);
  availableList = GetDlgItem(dialog, IDC_AVAILABLE_LIST);
  installList = GetDlgItem(dialog, IDC_INSTALL_LIST);
  descriptionBox = GetDlgItem(dialog, IDC_DESCRIPTION);
  SendMessage(availableList, LB_SETTABSTOPS, 2, (LPARAM)tabStops);
  SendMessage(installList, LB_SETTABSTOPS, 2, (LPARAM)tabStops);
  currentSel.count = previousSel.count = installSel.count = 0;
  changedIndex = -1;

  listedCount = 0;
  for (int i = 0; i < setupState.appCount; i++)
    if (!appTable[i].hidden) listedCount++;
  SendMessage(availableList, WM_SETREDRAW, FALSE, 0);
  int seen = 0;
  for (int i = 0; i < setupState.appCount; i++) {
    if (appTable[i].hidden) continue;
    if (++seen == listedCount) SendMessage(availableList, WM_SETREDRAW, TRUE, 0);
    FormatItemText(text, i);
    SendMessage(availableList, LB_ADDSTRING, 0, (LPARAM)text);
  }
  PostMessage(dialog, WM_COMMAND, CMD_RECOMPUTE_SPACE, 0);
  SetFocus(GetDlgItem(dialog, IDCANCEL));
}

/* The line whose state changed: the first now selected that was not, else
   the first that was selected and is no longer; -1 when none. */
static int FindChangedIndex(void) {
  for (int i = 0; i < currentSel.count; i++)
    if (!IsInList(currentSel.items, previousSel.items, i, previousSel.count))
      return currentSel.items[i];
  for (int i = 0; i < previousSel.count; i++)
    if (!IsInList(previousSel.items, currentSel.items, i, currentSel.count))
      return previousSel.items[i];
  return -1;
}

static BOOL Select_OnAvailableNotify(WORD code) {
  ReadSelection(installList, &installSel);
  if (installSel.count > 0) {
    DeselectAll(installList);
    installSel.count = 0;
  }
  if (code != LBN_SELCHANGE) return FALSE;
  previousSel = currentSel;
  ReadSelection(availableList, &currentSel);
  int changed = FindChangedIndex();
  if (changed >= 0) {
    changedIndex = changed;
    SetWindowText(descriptionBox, appTable[FindListedEntry(changed)].description);
  }
  return TRUE;
}

static void Select_OnInstallNotify(void) {
  Selection sel;
  ReadSelection(availableList, &sel);
  if (sel.count > 0) {
    DeselectAll(availableList);
    SetWindowText(descriptionBox, "");
    currentSel.count = 0;
  }
}

static void Select_OnAdd(HWND dialog) {
  ReadSelection(availableList, &currentSel);
  ReadSelection(installList, &installSel);
  for (int i = 0; i < currentSel.count; i++)
    if (appTable[FindListedEntry(currentSel.items[i])].selected == 0)
      MoveListedEntry(availableList, installList, currentSel.items[i], 0);
  DeselectAll(availableList);
  DeselectAll(installList);
  currentSel.count = installSel.count = 0;
  SetWindowText(descriptionBox, "");
  PostMessage(dialog, WM_COMMAND, CMD_RECOMPUTE_SPACE, 0);
}

static void Select_OnAddAll(HWND dialog) {
  int redrawIndex = listedCount - 1;
  while (redrawIndex > 0 && appTable[FindListedEntry(redrawIndex)].selected != 0) redrawIndex--;
  SendMessage(installList, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < listedCount; i++) {
    if (i == redrawIndex) SendMessage(installList, WM_SETREDRAW, TRUE, 0);
    if (appTable[FindListedEntry(i)].selected == 0)
      MoveListedEntry(availableList, installList, i, 0);
  }
  PostMessage(dialog, WM_COMMAND, CMD_RECOMPUTE_SPACE, 0);
}

static void Select_OnRemove(HWND dialog) {
  ReadSelection(availableList, &currentSel);
  ReadSelection(installList, &installSel);
  for (int i = installSel.count - 1; i >= 0; i--)
    MoveListedEntry(availableList, installList, installSel.items[i], 1);
  DeselectAll(availableList);
  DeselectAll(installList);
  currentSel.count = installSel.count = 0;
  PostMessage(dialog, WM_COMMAND, CMD_RECOMPUTE_SPACE, 0);
}

static void Select_OnRecompute(HWND dialog) {
  char text[ITEM_TEXT_SIZE];
  requiredBytes = totalBytes = 0;
  for (int i = 0; i < setupState.appCount; i++) {
    /* 32-bit sums wrap as they did on the original, without overflowing. */
    totalBytes = (LONG)((DWORD)totalBytes + (DWORD)appTable[i].sizeBytes);
    if (appTable[i].selected)
      requiredBytes = (LONG)((DWORD)requiredBytes + (DWORD)appTable[i].sizeBytes);
  }
  EnableWindow(GetDlgItem(dialog, IDOK), requiredBytes != 0);
  freeBytes = DriveFreeSpace((BYTE)dirTable[0].path[0] - 0x40);
  FormatText(text, sizeof text, "Disk Space Req'd: %ldK", (LONG)(requiredBytes / 1024));
  SetDlgItemText(dialog, IDC_SPACE_REQUIRED, text);
  FormatText(text, sizeof text, "Available: %ldK", (LONG)(freeBytes / 1024));
  SetDlgItemText(dialog, IDC_SPACE_AVAILABLE, text);
  FormatText(text, sizeof text, "Remaining: %ldK",
             (LONG)(freeBytes / 1024 - requiredBytes / 1024));
  SetDlgItemText(dialog, IDC_SPACE_REMAINING, text);
  /* Nothing enables Add All again. */
  if (totalBytes > freeBytes) EnableWindow(GetDlgItem(dialog, IDC_ADD_ALL), FALSE);
}

BOOL SELECTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Select_OnInit(dialog);
      return FALSE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          if (ConfirmExit(dialog)) EndDialog(dialog, 0);
          return TRUE;
        case IDC_AVAILABLE_LIST:
          return Select_OnAvailableNotify(HIWORD(lParam));
        case IDC_INSTALL_LIST:
          Select_OnInstallNotify();
          return TRUE;
        case IDC_ADD:
          Select_OnAdd(dialog);
          return TRUE;
        case IDC_ADD_ALL:
          Select_OnAddAll(dialog);
          return TRUE;
        case IDC_REMOVE:
          Select_OnRemove(dialog);
          return TRUE;
        case CMD_RECOMPUTE_SPACE:
          Select_OnRecompute(dialog);
          return TRUE;
        default:
          return TRUE;
      }
    default:
      return FALSE;
  }
}
