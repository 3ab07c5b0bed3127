/*
 * icon_add.h - the ICONADD dialog: makes the package's Program Manager
 * groups and one item for every installed entry that asks for one,
 * through the DDE client of progman_dde.h.
 *
 * Order: groups in GroupEntry order; within a group, items in AppEntry
 * order. Each group that gets at least one item is first deleted, then
 * created, just before its first item.
 */
#ifndef STAGER_PROGMAN_ICON_ADD_H
#define STAGER_PROGMAN_ICON_ADD_H

#include <windows.h>
#include <win16/resource.h>

/* Control ids, the timer and the private command 202 are those of
   ui/dialogs.h: IDC_ITEM_NAME (118), IDC_GAUGE (113), STEP_TIMER_ID (1),
   WORK_DELAY_MS (1500), CMD_ADD_NEXT_ICON (202). */
#define ITEM_PATH_SIZE 82       /* destination directory, '\', file name */

extern short iconItemCursor;    /* AppEntry index where the next search starts */
extern short iconGroupCursor;   /* GroupEntry index being filled; -1 before the first search */
extern short groupMadeLast;     /* last group deleted and created; -5 at start */
extern WORD iconTotal;          /* entries with both selected and addIcon */
extern WORD iconDoneCount;      /* items handled so far */
extern HWND iconGauge;          /* the dialog's gauge (control 113) */

BOOL ICONCOPYDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

/* Moves the cursors to the next AppEntry that gets an item, making its
   group (delete, then create) when the group changes. 1 when an entry was
   found (the item cursor is on it), 0 when none is left. An entry whose
   groupLetter is below 'A' or past the last group is never found. */
int NextIconEntry(short* itemCursor, short* groupCursor);

/* Forms the item path "%s\%s" of an entry into path (ITEM_PATH_SIZE
   bytes); 0 when it does not fit (the item is then not added). */
int FormatItemPath(char* path, LPCSTR directory, LPCSTR fileName);


/* The ICONADD template (installer/resources/iconadd_dialog.cpp), for the
   installer's registration of its dialogs. */
extern const DIALOGRES iconAddDialog;

#endif /* STAGER_PROGMAN_ICON_ADD_H */
