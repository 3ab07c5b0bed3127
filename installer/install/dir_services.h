/*
 * dir_services.h - directory and disk-space services of the dialogs.
 *
 * Drive numbers are DOS's: 1 = A, 2 = B, 3 = C.
 */
#ifndef STAGER_INSTALL_DIR_SERVICES_H
#define STAGER_INSTALL_DIR_SERVICES_H

#include <windows.h>

/* Makes `path` and its missing parents, level by level (the drive part is
   never made). The text is changed during the call and restored. 1 when
   the full path exists afterwards, else 0. */
int MakeDirectoryPath(char* path);

/* Removes one trailing backslash from `text`; 1 when what was given is of
   the form X:\something (at least four characters before the cut, a
   letter, a colon, a backslash) with no step of dots alone ("C:\..\ETC",
   "C:\APP\."), else 0. */
int IsValidDirectory(char* text);

/* 1 when the current directory can be changed to `path`; the current drive
   and its directory are the same afterwards (another drive named by the
   path keeps the path as its own current directory). */
int DirectoryExists(LPCSTR path);

/* Free bytes of the drive (1 = A), or -1 for a drive that does not exist. */
LONG DriveFreeSpace(int drive);

/* 1 when the sum of every AppEntry's size fits the free space of the drive
   of the destination (DirEntry 0's path, which must begin with an upper-case
   letter); else shows "Not Enough Disk Space" and returns 0. */
int CheckDiskSpace(void);

#endif /* STAGER_INSTALL_DIR_SERVICES_H */
