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

#define IDC_ICON_NAME 118       /* static: displayName of the entry being added */
#define IDC_ICON_GAUGE 113      /* the gauge */
#define ICON_TIMER 1            /* one-shot start timer */
#define ICON_TIMER_MS 1500      /* so that the dialog is painted before the work */
#define CMD_ADD_NEXT_ITEM 202   /* private command: add the next item */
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

#endif /* STAGER_PROGMAN_ICON_ADD_H */
