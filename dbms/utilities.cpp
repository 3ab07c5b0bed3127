/*
 * utilities.cpp - services for applications around their database files:
 * the backup name, copying and deleting a file, and the DOS date.
 *
 * The file utilities keep no state: each opens and closes its files within
 * the call. Names are passed to OpenFile as given (no resolution against the
 * module directory).
 */
#include <string.h>

#include "dbms_internal.h"

/* DBMSDOSCOPY moves a file through one movable block in chunks of 16 KB;
   the block has one byte to spare. */
#define DBMS_COPY_CHUNK 16384
#define DBMS_COPY_BLOCK (DBMS_COPY_CHUNK + 1)

KESDBMS_API uint16_t DBMSGETBACKUPFILENAME(HDB hdb, uint16_t drive, char* nameBuffer,
                                           char* backupBuffer) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  DBMSSAVEDB(hdb); /* the file is to hold every change before it is copied */

  const DatabaseEntry* e = Entry(hdb);
  if (!e || e->ownerWindow == 0) return 0; /* closed by a window during the save */
  /* A file that could not take every change would be backed up without
     them: the caller is told (0) instead. */
  if (HasDirtyPages(hdb)) return 0;
  const char* name = e->fileName;
  size_t len = strlen(name);

  /* The last backslash, looked for from the last character down to index 1. */
  const char* base = name;
  for (size_t i = len; i-- > 1;) {
    if (name[i] == '\\') {
      base = name + i + 1;
      break;
    }
  }
  char backup[DBMS_WORK_NAME_SIZE];
  wsprintf(backup, "%c:\\", (int)(char)(drive & 0xFF));
  /* Both buffers hold 128 bytes, as every name buffer of the library does; a
     name that would not fit is refused rather than cut, since a cut path
     names another file. */
  if (len >= DBMS_WORK_NAME_SIZE || strlen(backup) + strlen(base) >= DBMS_WORK_NAME_SIZE) return 0;
  size_t used = strlen(backup);
  CopyText(backup + used, sizeof backup - used, base);
  CopyText(nameBuffer, DBMS_WORK_NAME_SIZE, name);
  CopyText(backupBuffer, DBMS_WORK_NAME_SIZE, backup);
  return 1;
}

/* Reads `want` bytes and writes them on: 1 when both moved every byte. */
static int CopyChunk(HFILE from, HFILE to, uint8_t* buffer, UINT want) {
  /* A short read is an error: the copy would otherwise carry stale buffer
     bytes into the destination and call it a copy. */
  if (_lread(from, buffer, want) != (int)want) return 0;
  return _lwrite(to, buffer, want) == (int)want;
}

KESDBMS_API uint16_t DBMSDOSCOPY(const char* source, const char* destination) {
  OFSTRUCT ofSource, ofDestination;
  if (OpenFile(source, &ofSource, OF_EXIST) == HFILE_ERROR) return 0;
  /* A database whose save was cut short is put right before it is copied,
     and one about to be copied over loses its journal to the playback, so
     that the journal is not played back over the copy later. */
  if (!RecoverFile(source) || !RecoverFile(destination)) return 0;
  /* Copying a file onto itself would truncate it before reading it. */
  if (OpenFile(destination, &ofDestination, OF_PARSE) != HFILE_ERROR &&
      lstrcmpi(ofSource.szPathName, ofDestination.szPathName) == 0)
    return 0;

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, DBMS_COPY_BLOCK);
  if (!block) return 0;
  uint8_t* buffer = (uint8_t*)GlobalLock(block);
  if (!buffer) {
    GlobalFree(block);
    return 0;
  }
  HFILE from = OpenFile(source, &ofSource, OF_READ);
  if (from == HFILE_ERROR) {
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
  }
  HFILE to = OpenFile(destination, &ofDestination, OF_CREATE);
  if (to == HFILE_ERROR) {
    _lclose(from);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
  }

  int error = 0;
  LONG size = _llseek(from, 0, 2);
  if (size == HFILE_ERROR || _llseek(from, 0, 0) == HFILE_ERROR) error = 1;
  if (!error) {
    uint32_t chunks = (uint32_t)size / DBMS_COPY_CHUNK;
    uint32_t rest = (uint32_t)size % DBMS_COPY_CHUNK;
    for (uint32_t i = 0; i < chunks && !error; ++i)
      error = !CopyChunk(from, to, buffer, DBMS_COPY_CHUNK);
    if (rest > 0 && !error) error = !CopyChunk(from, to, buffer, (UINT)rest);
  }
  if (_lclose(from) == HFILE_ERROR) error = 1;
  if (_lclose(to) == HFILE_ERROR) error = 1;
  GlobalUnlock(block);
  GlobalFree(block);
  return error ? 0 : 1;
}

KESDBMS_API uint16_t DBMSDOSDELETE(const char* fileName) {
  OFSTRUCT of;
  if (OpenFile(fileName, &of, OF_EXIST) != HFILE_ERROR) OpenFile(fileName, &of, OF_DELETE);
  return OpenFile(fileName, &of, OF_EXIST) == HFILE_ERROR ? 1 : 0;
}

KESDBMS_API void DBMSGETDATE(uint16_t* day, uint16_t* month, uint16_t* year) {
  if (day) *day = 0;
  if (month) *month = 0;
  if (year) *year = 0;
  DOSREGS regs;
  memset(&regs, 0, sizeof regs);
  regs.ax = 0x2A00; /* Get System Date: CX year, DH month, DL day */
  DOS3Call(&regs);
  if (day) *day = (uint16_t)(regs.dx & 0xFF);
  if (month) *month = (uint16_t)(regs.dx >> 8);
  if (year) *year = (uint16_t)(regs.cx % 100);
}
