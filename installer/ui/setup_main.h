/*
 * setup_main.h - the installer's entry: WinMain and the main window.
 *
 * A bootstrap (the launcher) starts STAGER with a command line whose first
 * word begins with the launch token and whose second is the directory it
 * ran from; optional third and fourth words name files deleted at the end:
 *
 *     VORLN A:\ [file-to-delete [file-to-delete]]
 *
 * WinMain returns 1 when the package was installed, 0 otherwise.
 */
#ifndef STAGER_UI_SETUP_MAIN_H
#define STAGER_UI_SETUP_MAIN_H

#include <windows.h>

#define SETUP_LAUNCH_TOKEN "VORLN"   /* five upper-case letters, shared with the bootstrap */
#define MAIN_CLASS_NAME "VORLANE"    /* the main window class and the icon resource */
#define CODE_TABLE_BYTES 36082L      /* 18041 16-bit entries, reserved, never used */
#define PREFIX_TABLE_BYTES 36082L    /* 18041 16-bit entries */
#define SUFFIX_TABLE_BYTES 18041L    /* 18041 bytes */
#define MIN_FREE_BLOCK 48000L        /* largest free block needed after the tables */
#define MAX_ARGS 8                   /* command-line words kept */
#define ARG_SIZE 128                 /* bytes of one kept word */
#define CLOSE_ROUNDS_MAX 50          /* SC_CLOSE rounds before giving up on a window */

/* The installer's entry. The command line is split into words at blanks;
   argument 0 is the installer's own module path. */
int WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow);

/* The main window's procedure: WM_DESTROY posts the quit message; all else
   goes to DefWindowProc. (WNDPROC is the procedure type's name here.) */
LRESULT STAGERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

/* Reserves codeTable, prefixTable and suffixTable (movable, in that order)
   and locks them once at least MIN_FREE_BLOCK bytes are left in one block;
   points the expander's prefixTable/suffixTable at them. 1/0. */
int AllocateTables(void);

/* Unlocks and frees every table that was reserved. */
void FreeTables(void);

/* Copies PROGMAN.INI to PROGMAN.BAK in the Windows directory. 1/0. */
int BackupProgmanIni(void);

#endif /* STAGER_UI_SETUP_MAIN_H */
