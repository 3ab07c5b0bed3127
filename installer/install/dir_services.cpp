/*
 * dir_services.cpp - directories and free space through the DOS services.
 */
#include "install/dir_services.h"

#include <string.h>

#include "script/setup_tables.h"

static int IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Saves the current drive and directory as "X:\dir", switches to the drive the path names (if
// any), tries the change, then restores both. The drive letter is folded to lower case by setting
// bit 0x20, so 'C' and 'c' both give 2, which is DOS's 0 = A numbering here.
int DirectoryExists(LPCSTR path) {
  int drive = DosGetCurrentDrive();  // 0 = A
  char dir[64];
  // When the current directory cannot be read, the saved text becomes the root, "X:\".
  if (!DosGetCurrentDirectory(0, dir)) dir[0] = '\0';
  char saved[80];
  saved[0] = (char)('A' + drive);
  saved[1] = ':';
  saved[2] = '\\';
  CopyText(saved + 3, sizeof saved - 3, dir);

  if (IsLetter(path[0]) && path[1] == ':') DosSelectDrive((path[0] | 0x20) - 'a');
  int changed = DosChangeDirectory(path) ? 1 : 0;
  DosSelectDrive(drive);
  DosChangeDirectory(saved);
  return changed;
}

// Cuts the text at every backslash after the first character, then puts them back left to right,
// making each longer prefix in turn. For "C:\A\B" the prefixes tried are "C:\A", then "C:\A\B";
// "C:" alone is never tried.
int MakeDirectoryPath(char* path) {
  if (DirectoryExists(path)) return 1;
  int len = (int)strlen(path);
  int separators = 0;
  // A backslash in the first place is not a separator.
  for (int i = len - 1; i >= 1; i--) {
    if (path[i] == '\\') {
      path[i] = '\0';
      separators++;
    }
  }
  if (separators == 0) return DirectoryExists(path) || DosMakeDirectory(path) ? 1 : 0;
  int result = 0;
  for (int i = 1; i < len; i++) {
    if (path[i] != '\0') continue;
    path[i] = '\\';
    result = DirectoryExists(path) || DosMakeDirectory(path) ? 1 : 0;
  }
  // Only the last level's outcome is returned: an earlier failure shows up because the deeper
  // levels cannot be made either.
  return result;
}

int IsValidDirectory(char* text) {
  int len = (int)strlen(text);
  // The cut happens before the length test, which still uses the length before the cut: "C:\" has
  // length 3, is refused, and is left as "C:".
  if (len > 0 && text[len - 1] == '\\') text[len - 1] = '\0';
  return len >= 4 && IsLetter(text[0]) && text[1] == ':' && text[2] == '\\' &&
         !PathHasDotStep(text + 2);
}

LONG DriveFreeSpace(int drive) {
  DOSFREESPACE space;
  memset(&space, 0, sizeof space);
  // DosGetFreeSpace answers 0xFFFF for a drive that does not exist.
  if (DosGetFreeSpace(drive, &space) == 0xFFFF) return -1;
  WORD bytesPerCluster = (WORD)(space.sectorsPerCluster * space.bytesPerSector);
  return (LONG)((DWORD)bytesPerCluster * space.freeClusters);
}

int CheckDiskSpace(void) {
  // Summed wide: 73 sizes of up to 2 GB each must not wrap into a small
  // or negative total that would pass the test.
  long long sum = 0;
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++) sum += appTable[i].sizeBytes;
  LONG total = sum > 0x7FFFFFFFLL ? 0x7FFFFFFF : (LONG)sum;
  // The letter's code minus 64 gives DOS's 1 = A numbering: 'C' gives 3. A lower-case 'c' gives
  // 35, no drive, so the free space is -1 and the check fails.
  LONG free = DriveFreeSpace(dirTable[0].path[0] - 64);
  // A total exactly equal to the free space still fits.
  if (total <= free) return 1;
  char message[1024];
  wsprintf(message,
           "Setup needs %ldK of disk space to install %s.  Please free enough disk space, or "
           "choose a different drive and/or directory.",
           total / 1024, (LPCSTR)setupState.packageName);
  MessageBox(setupState.mainWindow, message, "Not Enough Disk Space", MB_ICONHAND);
  return 0;
}
