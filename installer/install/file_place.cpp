/*
 * file_place.cpp - replace rules, the plain copy, the association values.
 */
#include "install/file_place.h"

#include <string.h>

#include "install/lzw_expand.h"
#include "script/setup_tables.h"

char copyBuffer[COPY_BUFFER_SIZE];

/* Joins up to three texts into dst (dstSize bytes). 0 when they do not fit:
   a path is never cut. */
static int JoinPath(char* dst, int dstSize, LPCSTR a, LPCSTR b, LPCSTR c) {
  int len = CopyText(dst, dstSize, a);
  if (len >= dstSize) return 0;
  len += CopyText(dst + len, dstSize - len, b);
  if (len >= dstSize) return 0;
  len += CopyText(dst + len, dstSize - len, c);
  return len < dstSize;
}

/* A plain file name: no directory part, no drive, not "." or "..". */
static int IsPlainName(LPCSTR name) {
  if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  for (LPCSTR p = name; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') return 0;
  return 1;
}

/* 1 when some component of the path (between '\', '/' or ':') is "..". */
static int HasParentStep(LPCSTR path) {
  LPCSTR start = path;
  for (LPCSTR p = path;; p++) {
    if (*p == '\\' || *p == '/' || *p == ':' || *p == '\0') {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return 1;
      if (*p == '\0') return 0;
      start = p + 1;
    }
  }
}

int FindExisting(LPCSTR dir, LPCSTR name) {
  OFSTRUCT of;
  char path[PLACE_PATH_SIZE];
  if (JoinPath(path, sizeof path, dir, "\\", name) && OpenFile(path, &of, OF_EXIST) != HFILE_ERROR)
    return 1;
  /* Setup runs from the distribution disk, so OpenFile's search looks at
     the disk first (the current directory, the program's directory). A
     copy found there is the package's own, not an older copy on the hard
     disk: it is neither deleted nor a reason to skip or ask. */
  if (OpenFile(name, &of, OF_EXIST) != HFILE_ERROR && of.fFixedDisk) return 2;
  return 0;
}

HFILE DeleteFoundFile(LPCSTR name) {
  OFSTRUCT found, gone;
  if (OpenFile(name, &found, OF_EXIST) == HFILE_ERROR) return HFILE_ERROR;
  return OpenFile(found.szPathName, &gone, OF_DELETE);
}

/* Deletes every copy FindExisting finds. 0 when one cannot be deleted
   (read-only file or drive), which would otherwise be found again forever. */
static int DeleteEveryCopy(LPCSTR destDir, LPCSTR fileName, LPCSTR destPath) {
  for (;;) {
    int where = FindExisting(destDir, fileName);
    if (where == 0) return 1;
    if (DeleteFoundFile(where == 1 ? destPath : fileName) == HFILE_ERROR) return 0;
  }
}

/* 1 for an extension DOS could give a file: one to three characters, none
   of them a blank, a control character or one DOS refuses in a name. Only
   such a text becomes a key of WIN.INI's [extensions]: an empty one would
   write a line without a key, "=C:\APP\EDIT.EXE ^.". */
int IsExtensionName(LPCSTR text) {
  int len = 0;
  for (LPCSTR p = text; *p; p++, len++) {
    unsigned char c = (unsigned char)*p;
    if (c <= ' ' || c == 0x7F || strchr(".\"/\\[]:|<>+=;,*?", c)) return 0;
  }
  return len >= 1 && len <= 3;
}

/* The value of an [extensions] key in WIN.INI: "C:\APP\EDIT.EXE ^.TXT".
   A row whose extension is no extension is left out; the file is still
   placed. */
static void WriteAssociations(LPCSTR fileName, LPCSTR destPath) {
  for (int i = 0; i < setupState.extensionCount && i < MAX_EXTENSIONS; i++) {
    ExtensionEntry* ext = &extensionTable[i];
    if (lstrcmpi(fileName, ext->programName) != 0 || !IsExtensionName(ext->extension)) continue;
    char value[PLACE_PATH_SIZE + 8];
    if (!JoinPath(value, sizeof value, destPath, " ^.", ext->extension)) continue;
    WriteProfileString("extensions", ext->extension, value);
  }
}

int PlaceFile(LPCSTR sourceDir, LPCSTR destDir, LPCSTR fileName, WORD compressed,
              char copyMode, WORD runAtEnd) {
  setupState.copyError = 0;
  char destPath[PLACE_PATH_SIZE];
  char sourcePath[PLACE_PATH_SIZE];
  int sourceLen = (int)strlen(sourceDir);
  LPCSTR sourceSep = (sourceLen == 0 || sourceDir[sourceLen - 1] == '\\') ? "" : "\\";
  if (!IsPlainName(fileName) || !JoinPath(destPath, sizeof destPath, destDir, "\\", fileName) ||
      !JoinPath(sourcePath, sizeof sourcePath, sourceDir, sourceSep, fileName) ||
      HasParentStep(destPath) || HasParentStep(sourcePath)) {
    setupState.copyError = 1;
    return 0;
  }

  if (runAtEnd) {
    CopyText(setupState.runDir, sizeof setupState.runDir, destDir);
    CopyText(setupState.runProgram, sizeof setupState.runProgram, fileName);
  }
  WriteAssociations(fileName, destPath);

  int skip = 0;
  switch (copyMode) {
    case 'W':
      if (!DeleteEveryCopy(destDir, fileName, destPath)) goto undeletable;
      break;
    case 'X':
      if (FindExisting(destDir, fileName)) {
        if (MessageBox(GetFocus(), fileName, "May setup replace the following file?", MB_YESNO) != IDYES)
          skip = 1;
        else if (!DeleteEveryCopy(destDir, fileName, destPath))
          goto undeletable;
      }
      break;
    case 'Y':
      if (FindExisting(destDir, fileName)) {
        MessageBox(GetFocus(), fileName, "File already exists.  File NOT replaced.", MB_OK);
        skip = 1;
      }
      break;
    case 'Z':
      if (!DeleteEveryCopy(destDir, fileName, destPath)) goto undeletable;
      skip = 1;
      break;
    default:  // V: overwrite
      break;
  }
  if (skip) return 1;
  if (compressed) return ExpandFile(sourcePath, destPath);
  if (copyMode == 'W' || copyMode == 'X' || copyMode == 'Y') sourcePath[strlen(sourcePath) - 1] = '$';
  return CopyPlainFile(sourcePath, destPath);

undeletable:
  setupState.copyError = 1;
  return 0;
}

int CopyPlainFile(LPCSTR sourcePath, LPCSTR destPath) {
  setupState.copyError = 0;
  OFSTRUCT sourceOf, destOf;
  HFILE source = OpenFile(sourcePath, &sourceOf, OF_READ);
  if (source == HFILE_ERROR) return 0;
  /* A file copied onto itself (a disk path that is the destination) is
     already in place: creating it would empty it before it is read. */
  if (OpenFile(destPath, &destOf, OF_PARSE) != HFILE_ERROR &&
      lstrcmpi(sourceOf.szPathName, destOf.szPathName) == 0) {
    _lclose(source);
    return 1;
  }
  HFILE dest = OpenFile(destPath, &destOf, OF_CREATE);
  if (dest == HFILE_ERROR) {
    _lclose(source);
    setupState.copyError = 1;
    return 0;
  }
  int ok = 1;
  LONG size = _llseek(source, 0, 2);
  if (size < 0 || _llseek(source, 0, 0) != 0) ok = 0;
  LONG blocks = ok ? size / COPY_BUFFER_SIZE : 0;
  UINT rest = ok ? (UINT)(size % COPY_BUFFER_SIZE) : 0;
  for (LONG i = 0; ok && i <= blocks; i++) {
    UINT count = i < blocks ? COPY_BUFFER_SIZE : rest;
    if (count == 0) break;
    int got = _lread(source, copyBuffer, count);
    if (got <= 0 || got != (int)count) {
      ok = 0;  // a read failure counts as a source failure
      break;
    }
    // A short write is a full disk.
    if (_lwrite(dest, copyBuffer, count) != (int)count) {
      setupState.copyError = 1;
      ok = 0;
    }
  }
  if (_lclose(source) == HFILE_ERROR) ok = 0;
  if (_lclose(dest) == HFILE_ERROR) ok = 0;
  return ok;
}
