/*
 * dialogs.h - the installer's dialogs and the helpers every dialog uses.
 *
 * Each phase of an installation is a modal dialog run with RunDialog, owned
 * by the invisible main window; its result, 1 or 0, decides whether the next
 * phase runs:
 *
 *   STARTUPINFO  STARTUPDLGPROC     "Loading Setup...": reads SETUP.INF
 *   INSTALLDIR   INSTALLDIRDLGPROC  asks for the destination, makes the directories
 *   SELECTFILES  SELECTDLGPROC      the optional items and their disk space
 *   FILECOPY     FILECOPYDLGPROC    places every selected file, with a gauge
 *   INSERTDISK   INSERTDISKDLGPROC  asks for a disk whose file was not found
 *   ICONADD      ICONCOPYDLGPROC    Program Manager groups and items (installer/progman)
 *
 * Dialogs that work in steps post themselves private commands: 200
 * recompute the disk figures (SELECTFILES), 201 place the next file
 * (FILECOPY), 202 add the next item (ICONADD). STARTUPINFO waits 500 ms on
 * timer 1 before reading the script, FILECOPY and ICONADD 1500 ms, so that
 * each is painted before its work begins.
 *
 * Composed paths live in fixed buffers: source and destination directories
 * in 66 bytes, the entered disk path in 64. A text that does not fit is
 * refused, never cut into another path.
 */
#ifndef STAGER_UI_DIALOGS_H
#define STAGER_UI_DIALOGS_H

#include <windows.h>

/* ---- Private commands and timers --------------------------------------- */

#define CMD_RECOMPUTE_SPACE 200  /* SELECTFILES: recompute the disk figures */
#define CMD_PLACE_NEXT 201       /* FILECOPY: handle the entry at the item index */
#define CMD_ADD_NEXT_ICON 202    /* ICONADD: add the next item */

#define STEP_TIMER_ID 1
#define STARTUP_DELAY_MS 500     /* STARTUPINFO: before the sections are read */
#define WORK_DELAY_MS 1500       /* FILECOPY and ICONADD: before the first step */

/* ---- Control ids ------------------------------------------------------- */

#define IDC_PACKAGE_NAME 101     /* INSTALLDIR: "<appname>" */
#define IDC_AVAILABLE_LIST 102   /* SELECTFILES */
#define IDC_INSTALL_LIST 103
#define IDC_ADD 104
#define IDC_ADD_ALL 105
#define IDC_REMOVE 106
#define IDC_DESCRIPTION 107
#define IDC_SPACE_REQUIRED 108
#define IDC_SPACE_AVAILABLE 109
#define IDC_SPACE_REMAINING 110
#define IDC_PATH_EDIT 111        /* INSTALLDIR destination, INSERTDISK drive */
#define IDC_FROM_LINE 112        /* FILECOPY: the From line */
#define IDC_GAUGE 113            /* FILECOPY and ICONADD */
#define IDC_DISK_LABEL 114       /* INSERTDISK: the disk's label */
#define IDC_DEST_LINE 115        /* FILECOPY: the To line */
#define IDC_FILE_LINE 116        /* FILECOPY: the File line */
#define IDC_ITEM_NAME 118        /* FILECOPY and ICONADD: displayName */

#define PATH_EDIT_LIMIT 53       /* characters the path edits take */
#define DIR_BUFFER_SIZE 66       /* composed source and destination directories */
#define ENTERED_PATH_SIZE 64     /* the disk prompt's path */
#define PROMPT_LABEL_SIZE 64     /* the disk prompt's label */
#define DESTINATION_SIZE 63      /* read from the destination edit, with its NUL */
#define ITEM_TEXT_SIZE 80        /* one line of the selection lists */
#define SELECTION_MAX 73         /* selected lines asked for at most: the apps table */

/* ---- Messages ------------------------------------------------------------ */

#define MSG_EXIT_QUESTION "Do you Really Want to exit Setup?"
#define MSG_PATH_REJECTED \
  "Please enter a valid directory name, with drive letter and full path.  For example:  C:\\MYDIR"
#define MSG_DIR_NOT_CREATED \
  "Setup was unable to create the directory.  Please enter another directory, or check your hard disk and run Setup again."
#define MSG_SUBDIR_NOT_CREATED \
  "Setup is unable to create the sub-directory. Please choose a different directory, or check your hard disk and run Setup again."
#define MSG_COPY_ERROR \
  "An error occurred while copying files to your hard disk. Please correct the problem and run Setup again."
#define MSG_BAD_INF "BAD INF FILE!"
#define SETUP_CAPTION "Setup"

/* ---- Helpers every dialog uses ----------------------------------------- */

/* Runs the dialog template `name` of the installer's module with `proc`,
   owned by setupState.mainWindow, and returns its result. A dialog that
   could not be made (DialogBox's -1) counts as 0, so that the flow stops
   instead of going on as if the phase had succeeded. */
int RunDialog(LPCSTR name, DLGPROC proc);

/* Centres the dialog horizontally with its top at one third of the free
   vertical space, and gives it the caption setupState.captionName. */
void CenterDialog(HWND dialog);

/* The same, with the dialog's bottom edge on the bottom of the screen (the
   icon dialog, below Program Manager's window). */
void CenterDialogLow(HWND dialog);

/* "Do you Really Want to exit Setup?" (Yes/No, owned by the dialog). TRUE
   for Yes; any other answer puts the focus on the dialog's control 1. */
BOOL ConfirmExit(HWND dialog);

/* Formats into dst (dstSize bytes) with wsprintf's conversions. Returns
   the full length; a result of dstSize or more means the text did not fit
   (dst then holds it cut). */
int FormatText(char* dst, int dstSize, LPCSTR format, ...);

/* ---- Dialog procedures --------------------------------------------------- */

BOOL STARTUPDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL INSTALLDIRDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SELECTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL FILECOPYDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL INSERTDISKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

/* ---- The selection dialog ----------------------------------------------- */

/* Index of the first AppEntry whose listNumber equals the list index; 0
   when none has it. */
int FindListedEntry(int listIndex);

/* Moves one line: direction 0 adds the available-list line `listIndex`,
   1 removes the install-list line `listIndex`. Linked entries go with it
   (never past the last entry of the table). LB_ERR beeps. */
void MoveListedEntry(HWND available, HWND install, int listIndex, int direction);

/* 1 when a[i] is one of the first countB entries of b, else 0. */
int IsInList(const int* a, const int* b, int i, int countB);

/* ---- The copy dialog and the disk prompt -------------------------------- */

/* The entry's source directory, DiskEntry path + sourceDir, in a 66-byte
   buffer valid until the next call; NULL when no DiskEntry has the entry's
   disk letter ("BAD INF FILE!" is shown) or when the two do not fit. */
LPSTR SourceDirOf(int entry);

/* Copies the DiskEntry's path into its own 66-byte buffer and its label
   into the prompt label; returns the path, or NULL (as SourceDirOf). */
LPSTR PreparePrompt(int entry);

/* Ends the entered path with a backslash (when not empty) and makes it the
   DiskEntry's path. 0 when no DiskEntry matches ("BAD INF FILE!") or the
   path with its backslash does not fit 64 bytes (nothing is changed). */
int SetDiskPath(int entry);

/* The entry's destination directory: the destination path for dirLetter
   '0', else the destination path followed by the path of DirEntry
   (dirLetter - 0x40), in a 66-byte buffer valid until the next call. NULL
   when dirLetter names no DirEntry or the two do not fit. */
LPSTR DestinationDirOf(int entry);

/* State of the copy dialog and the disk prompt (one set for the run). */
extern short copyItemIndex;                    /* AppEntry being handled */
extern WORD copiedCount;                       /* files placed so far */
extern HWND copyGauge;                         /* the gauge of FILECOPY */
extern char enteredPath[ENTERED_PATH_SIZE];    /* what the disk prompt shows and edits */
extern char promptLabel[PROMPT_LABEL_SIZE];    /* the label the disk prompt shows */

#endif /* STAGER_UI_DIALOGS_H */
