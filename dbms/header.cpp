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

static uint16_t WordAt(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

static void PutWord(uint8_t* p, uint16_t w) {
  p[0] = (uint8_t)(w & 0xFF);
  p[1] = (uint8_t)(w >> 8);
}

KESDBMS_API uint16_t DBMSWRITEHEADER(HDB hdb, void* header) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  DatabaseEntry* e = Entry(hdb);

  /* The prefix keeps the record count of the records that are in the file:
     records added since the last save reach the file with their pages, and
     a prefix that counted them before would make the bytes behind the last
     saved record pass for records should the application end unsaved. */
  if (!RecoverFile(e->fileName)) return 0;
  uint16_t countInFile = 0;
  int exists = FileExists(e->fileName);
  if (exists < 0) return 0;
  if (exists) {
    OFSTRUCT of;
    HFILE file = OpenFile(e->fileName, &of, OF_READ);
    if (file == HFILE_ERROR) return 0;
    uint8_t old[DBMS_FILE_PREFIX_SIZE];
    int got = _lread(file, old, sizeof old);
    _lclose(file);
    if (got == HFILE_ERROR || (got != 0 && got != (int)sizeof old)) return 0;
    if (got == (int)sizeof old) countInFile = WordAt(old + 2);
  }

  /* Header and prefix are written together, all or nothing; the prefix
     last. */
  e = Entry(hdb);
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  PutWord(prefix + 0, e->dataVersion);
  PutWord(prefix + 2, countInFile);
  PutWord(prefix + 4, e->recordSize);
  PutWord(prefix + 6, 1);
  FileSpan spans[2] = {{DBMS_FILE_PREFIX_SIZE, (uint32_t)e->headerSize, (const uint8_t*)header, 0},
                       {0, DBMS_FILE_PREFIX_SIZE, prefix, 0}};
  /* A header that did not reach the file is not reported as written. */
  if (!WriteFileSpans(hdb, spans, 2)) return 0;

  Entry(hdb)->headerWritten = 1;
  SendChangeNotice(hdb);
  return 1;
}

KESDBMS_API uint16_t DBMSREADHEADER(HDB hdb, void* buffer) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  const DatabaseEntry* e = Entry(hdb);
  if (!e->headerWritten) return 0;

  OFSTRUCT of;
  if (!RecoverFile(e->fileName)) return 0; /* a header write cut short */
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
  if (!fileName || !RecoverFile(fileName)) return 0; /* a save cut short */
  if (OpenFile(fileName, &of, OF_EXIST) == HFILE_ERROR) return 0;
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
