/*
 * header.cpp - the application header block of a database file.
 *
 * The block is headerSize bytes at offset 8 of the file, right behind the
 * 8-byte prefix (dataVersion, recordCount, recordSize, headerWritten; see
 * dbfile.cpp for the whole layout). Its contents belong to the application;
 * the file does not record its size, so whoever reads it must know it.
 * headerWritten (word 3) turns 1 once the block has been written.
 */
#include <string.h>

#include "dbms_internal.h"
#include "sharing.h"

static uint16_t WordAt(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

static void PutWord(uint8_t* p, uint16_t w) {
  p[0] = (uint8_t)(w & 0xFF);
  p[1] = (uint8_t)(w >> 8);
}

KESDBMS_API uint16_t DBMSWRITEHEADER(HDB hdb, void* header) {
  ValidateHdb(hdb);
  if (!DdeLinkIntact(hdb)) return 0;
  hdb = RedirectHdb(hdb);
  DatabaseEntry* e = Entry(hdb);

  OFSTRUCT of;
  int exists = OpenFile(e->fileName, &of, OF_EXIST) != HFILE_ERROR;
  HFILE file = exists ? OpenFile(e->fileName, &of, OF_READWRITE)
                      : OpenFile(e->fileName, &of, OF_CREATE);
  if (file == HFILE_ERROR) return 0;

  /* The prefix keeps the record count of the records that are in the file:
     records added since the last save reach the file with their pages, and
     a prefix that counted them before would make the bytes behind the last
     saved record pass for records should the application end unsaved. */
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  memset(prefix, 0, sizeof prefix);
  uint16_t countInFile = 0;
  if (exists && _lread(file, prefix, sizeof prefix) >= 4) countInFile = WordAt(prefix + 2);

  int ok = 1;
  UINT size = (UINT)e->headerSize;
  /* A write of 0 bytes would cut the file at the header's end: an empty
     header block writes nothing. */
  if (size != 0) {
    ok = _llseek(file, DBMS_FILE_PREFIX_SIZE, 0) == DBMS_FILE_PREFIX_SIZE &&
         _lwrite(file, header, size) == (int)size;
  }
  if (ok) {
    PutWord(prefix + 0, e->dataVersion);
    PutWord(prefix + 2, countInFile);
    PutWord(prefix + 4, e->recordSize);
    PutWord(prefix + 6, 1);
    ok = _llseek(file, 0, 0) == 0 && _lwrite(file, prefix, sizeof prefix) == (int)sizeof prefix;
  }
  if (_lclose(file) == HFILE_ERROR) ok = 0;
  /* A header that did not reach the file is not reported as written. */
  if (!ok) return 0;

  Entry(hdb)->headerWritten = 1;
  SendChangeNotice(hdb);
  return 1;
}

KESDBMS_API uint16_t DBMSREADHEADER(HDB hdb, void* buffer) {
  ValidateHdb(hdb);
  if (!DdeLinkIntact(hdb)) return 0;
  hdb = RedirectHdb(hdb);
  const DatabaseEntry* e = Entry(hdb);
  if (!e->headerWritten) return 0;

  OFSTRUCT of;
  if (OpenFile(e->fileName, &of, OF_EXIST) == HFILE_ERROR) return 0;
  HFILE file = OpenFile(e->fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  /* The prefix words are skipped, not loaded: the entry may hold records not
     saved yet, which the file's older count would drop. */
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  int ok = _lread(file, prefix, sizeof prefix) == (int)sizeof prefix;
  UINT size = (UINT)e->headerSize;
  if (ok && size != 0) ok = _lread(file, buffer, size) == (int)size;
  _lclose(file);
  return ok ? 1 : 0;
}

KESDBMS_API uint16_t DBMSGETHEADERONLY(const char* fileName, void* buffer, uint16_t count) {
  OFSTRUCT of;
  if (!fileName || OpenFile(fileName, &of, OF_EXIST) == HFILE_ERROR) return 0;
  HFILE file = OpenFile(fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  memset(prefix, 0, sizeof prefix);
  _lread(file, prefix, sizeof prefix);
  /* The buffer is filled from offset 8 as far as the file reaches, whether
     the header was ever written or not. */
  if (buffer && count != 0 && _llseek(file, DBMS_FILE_PREFIX_SIZE, 0) == DBMS_FILE_PREFIX_SIZE)
    _lread(file, buffer, count);
  _lclose(file);
  return WordAt(prefix + 6);
}
