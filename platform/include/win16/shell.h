/*
 * win16/shell.h - the built-in Program Manager of the desktop.
 *
 * Program Manager is a program of its own on the original platform; here it
 * is built into the platform library as "progman.exe". A host program makes
 * it available once per desktop:
 *
 *     DesktopOpen("/tmp/m1");
 *     ShellRegisterProgman();            // WinExec("progman.exe") now works
 *
 * Started by WinExec (the installer does that when no window of class
 * "PROGMAN" exists), it registers the class "PROGMAN", opens its window
 * where PROGMAN.INI [Settings] Window says ("left top right bottom show")
 * and serves DDE conversations with application and topic "PROGMAN". Its
 * command language: creategroup(name[,group file]), deletegroup(name),
 * showgroup(name,show command), additem(command line[,name[,icon file
 * [,icon index[,x,y[,working dir[,hot key[,minimize]]]]]]]), deleteitem(name)
 * and exitprogman(save). Each WM_DDE_EXECUTE is acknowledged with
 * WM_DDE_ACK, status 0x8000 when every command of the block succeeded, 0
 * otherwise, and the block's handle.
 *
 * Groups are text files in the Windows directory (format described in
 * platform/shell/progman_group_file.cpp), listed in PROGMAN.INI [Groups] as
 * Group1=C:\WINDOWS\TOOLS.GRP ... Group40=. A group file must be a plain
 * *.GRP name in the Windows directory; anything else is refused, so that a
 * DDE client cannot make Program Manager write or delete other files.
 *
 * The listing functions read PROGMAN.INI and the group files of the open
 * desktop's machine; Program Manager need not be running. Nothing here is
 * called by STAGER itself, which only talks DDE.
 */
#ifndef WIN16_SHELL_H
#define WIN16_SHELL_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

#define PROGMAN_MAXNAME 80   /* group names and item captions: 79 characters */
#define PROGMAN_MAXPATH 128  /* command lines, icon files, group files: 127 */
#define PROGMAN_MAXGROUPS 40 /* Group1 .. Group40 in PROGMAN.INI */
#define PROGMAN_MAXITEMS 50  /* items in one group */

typedef struct tagPROGMANGROUPINFO {
  char name[PROGMAN_MAXNAME];       /* the group's name */
  char groupFile[PROGMAN_MAXPATH];  /* DOS path of its group file */
  int number;                       /* N of GroupN in PROGMAN.INI, 1..40 */
  int showCommand;                  /* SW_* of its window, SW_SHOWNORMAL by default */
  int itemCount;                    /* items in the group */
} PROGMANGROUPINFO;

typedef struct tagPROGMANITEMINFO {
  char caption[PROGMAN_MAXNAME];        /* name under the icon */
  char commandLine[PROGMAN_MAXPATH];    /* what the item runs */
  char iconFile[PROGMAN_MAXPATH];       /* file holding the icon */
  int iconIndex;                        /* icon number in that file */
  char workingDir[PROGMAN_MAXPATH];     /* "" = the program's directory */
} PROGMANITEMINFO;

/* The entry of the built-in program (WinMain of "progman.exe"). */
int ProgmanWinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow);

/* Registers "progman.exe" with the open desktop (DesktopRegisterProgram).
   1/0. */
BOOL ShellRegisterProgman(void);

/* Fills up to maxGroups entries with the groups listed in PROGMAN.INI whose
   group file reads as a group, in the order of their numbers. Returns the
   number of such groups (which may exceed maxGroups; only maxGroups are
   written); 0 when there are none or no desktop is open. */
int ProgmanListGroups(PROGMANGROUPINFO* groups, int maxGroups);

/* Fills up to maxItems entries with the items of the group named
   `groupName` (compared without regard to case), in their order. Returns
   the group's item count, or -1 when no such group is listed. */
int ProgmanListItems(LPCSTR groupName, PROGMANITEMINFO* items, int maxItems);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_SHELL_H */
