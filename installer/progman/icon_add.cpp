/*
 * icon_add.cpp - the ICONADD dialog (ICONCOPYDLGPROC).
 *
 * Per run of the dialog: timer wait (1.5 s) -> one command 202 per item ->
 * finish (ProgmanExit, result 1) or cancel (ProgmanExit, result 0). The
 * DDE conversation opens with the first group command inside
 * NextIconEntry and ends with ProgmanExit.
 */
#include "progman/icon_add.h"

#include "progman/progman_dde.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"
#include "ui/gas_gauge.h"

short iconItemCursor = 0;
short iconGroupCursor = -1;
short groupMadeLast = -5;
WORD iconTotal = 0;
WORD iconDoneCount = 0;
HWND iconGauge = 0;

/* 1 once the user confirmed leaving: a command 202 still queued must not
   open a new conversation after ProgmanExit. */
static WORD iconCancelled = 0;

/* GroupEntry index named by an entry's groupLetter ('A' is 0); a letter
   below 'A' names no group (-2 matches no group cursor, not even the -1 of
   the first, empty pass). */
static int GroupIndexOf(const AppEntry* entry)
{
    if (entry->groupLetter < 'A')
        return -2;
    return entry->groupLetter - 0x41;
}

int NextIconEntry(short* itemCursor, short* groupCursor)
{
    for (;;) {
        while (*itemCursor < (short)setupState.appCount) {
            const AppEntry* entry = &appTable[*itemCursor];
            if (entry->addIcon && entry->selected && GroupIndexOf(entry) == *groupCursor)
                goto found;
            ++*itemCursor;
        }
        ++*groupCursor;
        *itemCursor = 0;
        if (*groupCursor >= (short)setupState.groupCount)
            return 0;
    }
found:
    if (*groupCursor != groupMadeLast) {
        const GroupEntry* group = &groupTable[*groupCursor];
        groupMadeLast = *groupCursor;
        ProgmanGroup(group->name, group->groupFile, 1);
        ProgmanGroup(group->name, group->groupFile, 0);
    }
    return 1;
}

int FormatItemPath(char* path, LPCSTR directory, LPCSTR fileName)
{
    char scratch[1024];
    path[0] = '\0';
    if (directory == NULL)
        return 0;
    if (lstrlen(directory) + 1 + lstrlen(fileName) >= ITEM_PATH_SIZE)
        return 0;
    wsprintf(scratch, "%s\\%s", directory, fileName);
    CopyText(path, ITEM_PATH_SIZE, scratch);
    return 1;
}

static WORD CountIconEntries(void)
{
    WORD count = 0;
    int i;
    for (i = 0; i < setupState.appCount; ++i)
        if (appTable[i].selected && appTable[i].addIcon)
            ++count;
    return count;
}

static void IconAdd_OnInitDialog(HWND dialog)
{
    CenterDialogLow(dialog);
    iconGauge = GetDlgItem(dialog, IDC_GAUGE);
    iconItemCursor = 0;
    iconDoneCount = 0;
    iconGroupCursor = -1;
    iconCancelled = 0;
    iconTotal = CountIconEntries();
    PostMessage(iconGauge, WM_COMMAND, GG_SETRANGE, iconTotal);
    PostMessage(iconGauge, WM_COMMAND, GG_SETPOS, 0);
    SetTimer(dialog, STEP_TIMER_ID, WORK_DELAY_MS, NULL);
}

static void IconAdd_Finish(HWND dialog)
{
    ProgmanExit();
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
}

static void IconAdd_OnAddNextItem(HWND dialog)
{
    const AppEntry* entry;
    char path[ITEM_PATH_SIZE];
    MSG msg;

    if (iconCancelled)
        return;
    if (!NextIconEntry(&iconItemCursor, &iconGroupCursor)) {
        IconAdd_Finish(dialog);
        return;
    }
    entry = &appTable[iconItemCursor];
    BringWindowToTop(dialog);
    SetDlgItemText(dialog, IDC_ITEM_NAME, entry->displayName);
    SetCursor(LoadCursor(0, IDC_WAIT));
    /* A path that does not fit its 82 bytes (or a directory that has none)
       is not cut into another program's path: that item is left out. */
    if (FormatItemPath(path, DestinationDirOf(iconItemCursor), entry->fileName) &&
        entry->selected && entry->addIcon)
        ProgmanAddItem(entry->itemCaption, path);
    ++iconItemCursor;
    ++iconDoneCount;
    PostMessage(iconGauge, WM_COMMAND, GG_SETPOS, iconDoneCount);
    while (PeekMessage(&msg, dialog, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (iconCancelled)
        return;
    if (iconDoneCount < iconTotal)
        PostMessage(dialog, WM_COMMAND, CMD_ADD_NEXT_ICON, 0);
    else
        IconAdd_Finish(dialog);
}

BOOL ICONCOPYDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG:
        IconAdd_OnInitDialog(dialog);
        return FALSE;
    case WM_TIMER:
        if (wParam != STEP_TIMER_ID)
            return FALSE;
        KillTimer(dialog, STEP_TIMER_ID);
        PostMessage(dialog, WM_COMMAND, CMD_ADD_NEXT_ICON, 0);
        return TRUE;
    case WM_COMMAND:
        switch (wParam) {
        case CMD_ADD_NEXT_ICON:
            IconAdd_OnAddNextItem(dialog);
            return TRUE;
        case IDOK:
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            if (ConfirmExit(dialog)) {
                iconCancelled = 1;
                ProgmanExit();
                EndDialog(dialog, 0);
            }
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
