/*
 * dbfile.cpp - the database file: create, open, save, close, and the pages
 * that hold its records in memory.
 *
 * Database file, all integers little-endian:
 *
 *   offset            width                        field
 *   0                 2                            dataVersion (the application's)
 *   2                 2                            recordCount
 *   4                 2                            recordSize, locator prefix included
 *   6                 2                            headerWritten: 1 once the header block was written
 *   8                 headerSize                   application header block; its size is not stored,
 *                                                  the application passes it on every open
 *   8 + headerSize    recordCount * (recordSize-4) records in physical order, data part only
 *
 * Record i starts at 8 + headerSize + i * (recordSize - 4); page n begins at
 * 8 + headerSize + (n - 1) * recordsPerPage * (recordSize - 4), whatever the
 * page size. A new file is the 8-byte prefix alone. Bytes behind the last
 * record are left from earlier contents and ignored.
 *
 * In memory the records live in RecordPages: discardable global blocks of
 * pageSize bytes, recordsPerPage records back to back, each with its 4-byte
 * locator prefix. Windows may discard an unlocked page; it first calls the
 * task's notify procedure (DBMSNOTIFYPROC), which writes the page when it is
 * dirty. A discarded page is reloaded from the file when next needed.
 * No file stays open between calls.
 *
 * Every write of the file (a save, a close, the discard notification, the
 * header) goes through WriteFileSpans: all or nothing, through the journal
 * of journal.cpp. A page stays dirty until the write that carries it is
 * complete, so a save that fails answers 0 and can be made again. A file
 * that cannot be read whole is not opened, and a page that cannot be read
 * whole is not loaded: nothing reads as zero bytes that the file does not
 * hold as zero bytes. An empty file (0 bytes) is a database not yet
 * written, as a create cut short leaves it, and is opened as a new one.
 */
#include <string.h>

#include <win16/filehold.h>

#include "dbms_internal.h"

/* Records are written to the file through this many bytes of stack, so
   that a page is written in a few calls rather than one per record. */
#define DBMS_IO_CHUNK 4096

/* ---- Record numbers -------------------------------------------------------- */

uint16_t PageSizeFor(uint16_t recordSize) {
  uint32_t size = ((uint32_t)recordSize + 16) * 128 / 4096 * 4096;
  if (size < 4096) size = 4096;
  uint32_t cap = (GetWinFlags() & WF_PMODE) ? 32768 : 4096;
  if (size > cap) size = cap;
  return (uint16_t)size;
}

int32_t PageFileOffset(const DatabaseEntry* e, uint16_t page) {
  return (int32_t)(DBMS_FILE_PREFIX_SIZE + e->headerSize +
                   (uint32_t)(page - 1) * e->recordsPerPage * (uint32_t)(e->recordSize - 4));
}

/* Records that page n holds in the file: the partly filled last page holds
   recordCount mod recordsPerPage, every other page a full page. */
static uint16_t RecordsOnPage(const DatabaseEntry* e, uint16_t page) {
  if (page == e->recordCount / e->recordsPerPage + 1)
    return (uint16_t)(e->recordCount % e->recordsPerPage);
  return e->recordsPerPage;
}

/* ---- Moving records between file and page --------------------------------- */

static void PutWord(uint8_t* p, uint16_t w) {
  p[0] = (uint8_t)(w & 0xFF);
  p[1] = (uint8_t)(w >> 8);
}

static uint16_t GetWord(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

void WriteFilePrefix(HFILE file, const DatabaseEntry* e) {
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  PutWord(prefix + 0, e->dataVersion);
  PutWord(prefix + 2, e->recordCount);
  PutWord(prefix + 4, e->recordSize);
  PutWord(prefix + 6, e->headerWritten);
  _llseek(file, 0, 0);
  _lwrite(file, prefix, DBMS_FILE_PREFIX_SIZE);
}

/* Reads `count` records from the file's current position into a locked
   page of pageSize bytes, writing each record's locator prefix: 1, or 0
   when the file did not give every byte (the page then holds nothing
   usable). The page is read in one call: the packed data lands at the end
   of the page's used part and each record is then moved forward to its
   slot, in slot order, which never overwrites data not yet moved (record
   i's place ends where record i + 1's data at the earliest starts). Pages
   are taken without clearing their memory first, since the file fills
   them: what lies behind the last record is cleared here, so that no byte
   of earlier memory is left in the page. */
static int ReadRecords(HFILE file, uint8_t* base, uint16_t recordSize, uint16_t page,
                       uint16_t count, uint16_t pageSize) {
  uint32_t used = (uint32_t)count * recordSize;
  if (count != 0) {
    uint16_t data = (uint16_t)(recordSize - 4);
    uint32_t want = (uint32_t)count * data;
    uint8_t* packed = base + (uint32_t)count * DBMS_PREFIX_SIZE;
    int got = _lread(file, packed, (UINT)want);
    if (got == HFILE_ERROR || (uint32_t)got != want) return 0;
    for (uint16_t slot = 0; slot < count; ++slot) {
      uint8_t* rec = base + (uint32_t)slot * recordSize;
      memmove(rec + 4, packed + (uint32_t)slot * data, data);
      SetLocatorPrefix(rec, ((uint32_t)page << 16) | slot);
    }
  }
  if (used < pageSize) memset(base + used, 0, pageSize - used);
  return 1;
}

/* Fills a locked page of pageSize bytes with `count` records whose data
   parts lie packed at `packed` (outside the page), writing each record's
   locator prefix, and clears the bytes behind the last record. */
static void FillPage(uint8_t* base, const uint8_t* packed, uint16_t recordSize, uint16_t page,
                     uint16_t count, uint16_t pageSize) {
  uint16_t data = (uint16_t)(recordSize - 4);
  uint8_t* rec = base;
  for (uint16_t slot = 0; slot < count; ++slot, rec += recordSize, packed += data) {
    CopyRecord(rec + 4, packed, data);
    SetLocatorPrefix(rec, ((uint32_t)page << 16) | slot);
  }
  uint32_t used = (uint32_t)count * recordSize;
  if (used < pageSize) memset(base + used, 0, pageSize - used);
}

/* Bytes of the run of pages an open reads at a time, on the stack: at most
   65535, the most one _lread moves (its count is a 16-bit UINT); two full
   pages' records (each less than a 32 KB page) always fit. (A buffer in
   the library's data made the sorted insertion, which never touches it,
   15 % slower on this machine.) */
#define DBMS_OPEN_RUN 0xFFFF

/* Writes the data parts of `count` records of a locked page at the file's
   current position: 1 when every byte was written. */
static int WriteRecords(HFILE file, const uint8_t* base, uint16_t recordSize, uint16_t count) {
  uint16_t data = (uint16_t)(recordSize - 4);
  uint8_t chunk[DBMS_IO_CHUNK];
  uint16_t perChunk = (uint16_t)(data <= sizeof(chunk) ? sizeof(chunk) / data : 0);
  uint16_t slot = 0;
  while (slot < count) {
    if (perChunk == 0) {
      if (_lwrite(file, base + (uint32_t)slot * recordSize + 4, data) != (int)data) return 0;
      ++slot;
      continue;
    }
    uint16_t n = (uint16_t)(count - slot < perChunk ? count - slot : perChunk);
    for (uint16_t i = 0; i < n; ++i)
      memcpy(chunk + (uint32_t)i * data, base + (uint32_t)(slot + i) * recordSize + 4, data);
    UINT bytes = (UINT)(n * data);
    if (_lwrite(file, chunk, bytes) != (int)bytes) return 0;
    slot = (uint16_t)(slot + n);
  }
  return 1;
}

/* ---- Pages ------------------------------------------------------------------ */

/* The flags of a page that is filled from the file: those of every page,
   less zero-initialisation, which ReadRecords does for the bytes the file
   does not fill. A page that cannot be read whole is given up. */
static UINT PageReadFlags(void) { return g_pageAllocFlags & ~(UINT)GMEM_ZEROINIT; }

int IsPagePresent(const DatabaseEntry* e, uint16_t page) {
  HGLOBAL h = e->pageHandles[page];
  return h != 0 && !(GlobalFlags(h) & DBMS_DISCARDED);
}

int ReloadPage(HDB hdb, uint16_t page) {
  DatabaseEntry* e = Entry(hdb);
  OFSTRUCT of;
  /* The file is opened before memory is taken, so that a missing file
     leaves no empty page behind that would pass for a loaded one. */
  HFILE file = OpenFile(e->fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;

  HGLOBAL h = e->pageHandles[page];
  int fresh = 0;     /* the block was allocated here */
  int broughtBack = 0; /* the block was discarded and got memory again here */
  if (h == 0) {
    h = GlobalAlloc(PageReadFlags(), e->pageSize);
    fresh = 1;
  } else if (GlobalFlags(h) & DBMS_DISCARDED) {
    h = GlobalReAlloc(h, e->pageSize, PageReadFlags());
    broughtBack = 1;
  }
  /* Allocating may have made Windows discard other pages, and the notify
     procedure write them: the table is read afresh. */
  e = Entry(hdb);
  if (h == 0) {
    _lclose(file);
    return 0;
  }
  e->pageHandles[page] = h;

  uint16_t count = RecordsOnPage(e, page);
  int32_t where = PageFileOffset(e, page);
  uint8_t* base = (uint8_t*)GlobalLock(h);
  int loaded = 0;
  if (base) {
    loaded = _llseek(file, where, 0) == where &&
             ReadRecords(file, base, e->recordSize, page, count, e->pageSize);
  } else {
    for (uint16_t i = 0; i < count; ++i) MessageBeep(0);
  }
  _lclose(file);
  if (base) GlobalUnlock(h);
  if (!loaded) {
    /* Memory that never received the page's records must not pass for a
       loaded page: it goes, and the next access tries the reload again. */
    if (fresh) {
      GlobalFree(h);
      e->pageHandles[page] = 0;
    } else if (broughtBack) {
      GlobalDiscard(h);
    }
    return 0;
  }
  e->pageDirty[page] = 0;
  return 1;
}

/* Writes the spans at their offsets in the order given: 1 when every byte
   was written. */
static int WriteSpans(HDB hdb, HFILE file, const FileSpan* spans, int count) {
  DatabaseEntry* e = Entry(hdb);
  for (int i = 0; i < count; ++i) {
    const FileSpan* s = &spans[i];
    if (s->length == 0) continue;
    if (_llseek(file, s->offset, 0) != s->offset) return 0;
    if (s->data) {
      if (_lwrite(file, s->data, (UINT)s->length) != (int)s->length) return 0;
      continue;
    }
    HGLOBAL h = e->pageHandles[s->page];
    uint8_t* base = h ? (uint8_t*)GlobalLock(h) : NULL;
    int ok = base != NULL && WriteRecords(file, base, e->recordSize, RecordsOnPage(e, s->page));
    if (base) GlobalUnlock(h);
    if (!ok) return 0;
  }
  return 1;
}

/* 1 when a write replaces no byte of the old file but the prefix: every
   span but the last lies behind the old end, and the last is the prefix.
   Such a write is a first save of a new database, or records added behind
   a full last page. */
static int AppendsBehindEnd(const FileSpan* spans, int count, int32_t oldSize) {
  if (count < 2) return 0;
  for (int i = 0; i < count - 1; ++i)
    if (spans[i].length != 0 && spans[i].offset < oldSize) return 0;
  const FileSpan* last = &spans[count - 1];
  return last->offset == 0 && last->length == DBMS_FILE_PREFIX_SIZE && last->data != NULL;
}

/* A write that only adds bytes behind the end needs no journal: the new
   bytes go behind the old end and are committed to the disk, and only then
   does the prefix, in one write of 8 bytes within the file's first sector,
   count them. Until it does, the file reads as before (bytes behind the
   last record are ignored). A failure puts the old prefix back and cuts
   the file to its old size. */
static int AppendThenPrefix(HDB hdb, HFILE file, const FileSpan* spans, int count,
                            int32_t oldSize) {
  uint8_t oldPrefix[DBMS_FILE_PREFIX_SIZE];
  if (_llseek(file, 0, 0) != 0 ||
      _lread(file, oldPrefix, sizeof oldPrefix) != (int)sizeof oldPrefix)
    return 0;
  int ok = WriteSpans(hdb, file, spans, count - 1) && DosCommitFile(file);
  int prefixTried = 0;
  if (ok) {
    prefixTried = 1;
    ok = WriteSpans(hdb, file, &spans[count - 1], 1) && DosCommitFile(file);
  }
  if (!ok) {
    if (prefixTried && _llseek(file, 0, 0) == 0)
      _lwrite(file, oldPrefix, sizeof oldPrefix);
    if (_llseek(file, oldSize, 0) == oldSize) _lwrite(file, "", 0);
    DosCommitFile(file);
  }
  return ok;
}

int WriteFileSpans(HDB hdb, const FileSpan* spans, int count) {
  char name[DBMS_FILE_NAME_SIZE];
  CopyText(name, sizeof name, Entry(hdb)->fileName);
  if (!RecoverFile(name)) return 0;
  int exists = FileExists(name);
  if (exists < 0) return 0; /* a file that may be there is never created afresh */
  OFSTRUCT of;
  HFILE file = OpenFile(name, &of, exists ? OF_READWRITE : OF_CREATE);
  if (file == HFILE_ERROR) return 0;
  LONG oldSize = _llseek(file, 0, 2);
  if (oldSize == HFILE_ERROR) {
    _lclose(file);
    return 0;
  }
  int held = JournalHeld(name);
  if (oldSize >= DBMS_FILE_PREFIX_SIZE && !held && AppendsBehindEnd(spans, count, oldSize)) {
    int ok = AppendThenPrefix(hdb, file, spans, count, oldSize);
    if (_lclose(file) == HFILE_ERROR) ok = 0;
    return ok;
  }
  int journaled = 0;
  if (oldSize > 0 && !held && !JournalingOff()) {
    if (!JournalWrite(name, file, oldSize, spans, count, 0)) {
      _lclose(file);
      return 0;
    }
    journaled = 1;
  }

  int ok = WriteSpans(hdb, file, spans, count);
  /* The file is on the disk before its journal goes, and before the save
     answers. */
  if (ok) ok = DosCommitFile(file);
  if (!ok && oldSize == 0) {
    /* Nothing was journaled because the file was empty: it is made empty
       again. */
    _llseek(file, 0, 0);
    _lwrite(file, "", 0);
  }
  if (_lclose(file) == HFILE_ERROR) ok = 0;
  if (ok && journaled && !JournalDelete(name)) ok = 0;
  if (!ok && journaled) RecoverFile(name); /* the old bytes go back */
  return ok;
}

/* The span of the file prefix, taken from the entry into `prefix`. */
static FileSpan PrefixSpan(const DatabaseEntry* e, uint8_t* prefix) {
  PutWord(prefix + 0, e->dataVersion);
  PutWord(prefix + 2, e->recordCount);
  PutWord(prefix + 4, e->recordSize);
  PutWord(prefix + 6, e->headerWritten);
  FileSpan s = {0, DBMS_FILE_PREFIX_SIZE, prefix, 0};
  return s;
}

/* The span of page n's records. */
static FileSpan PageSpan(const DatabaseEntry* e, uint16_t page) {
  FileSpan s = {PageFileOffset(e, page),
                (uint32_t)RecordsOnPage(e, page) * (uint32_t)(e->recordSize - 4), NULL, page};
  return s;
}

int WritePageBack(HDB hdb, uint16_t page) {
  DatabaseEntry* e = Entry(hdb);
  if (e->pageHandles[page] == 0) return 1;
  /* The prefix goes last: until it is written the file counts the records
     it had. */
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  FileSpan spans[2] = {PageSpan(e, page), PrefixSpan(e, prefix)};
  if (!WriteFileSpans(hdb, spans, 2)) return 0;
  Entry(hdb)->pageDirty[page] = 0;
  return 1;
}

/* Writes every dirty page of a database slot, and the prefix, in one write
   of the file. *dirty receives the number of dirty pages found. 1 when they
   were written (or there were none), 0 when they stay dirty. */
static int WriteDirtyPages(HDB hdb, int* dirty) {
  DatabaseEntry* e = Entry(hdb);
  FileSpan spans[DBMS_MAX_PAGES + 1];
  int count = 0;
  for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n)
    if (e->pageHandles[n] && e->pageDirty[n]) spans[count++] = PageSpan(e, n);
  *dirty = count;
  if (count == 0) return 1;
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  spans[count] = PrefixSpan(e, prefix);
  if (!WriteFileSpans(hdb, spans, count + 1)) return 0;
  e = Entry(hdb);
  for (int i = 0; i < count; ++i) e->pageDirty[spans[i].page] = 0;
  return 1;
}

int BringPageIn(HDB hdb, uint16_t page) {
  if (IsPagePresent(Entry(hdb), page)) return 1;
  return ReloadPage(hdb, page);
}

void CheckPage(HDB hdb, uint16_t page) {
  DatabaseEntry* e = Entry(hdb);
  HGLOBAL h = e->pageHandles[page];
  if (h == 0) {
    MessageBox(GetFocus(), "Code 2", "Database DLL", MB_SYSTEMMODAL | MB_ICONHAND);
  } else if (GlobalFlags(h) & DBMS_DISCARDED) {
    MessageBox(GetFocus(), "Code 3", "Database DLL", MB_SYSTEMMODAL | MB_ICONHAND);
  }
}

uint8_t* LockPage(HDB hdb, uint16_t page) {
  HGLOBAL h = Entry(hdb)->pageHandles[page];
  uint8_t* base = h ? (uint8_t*)GlobalLock(h) : NULL;
  if (!base) ReportNoMemory();
  return base;
}

uint8_t* AccessPageMiss(HDB hdb, uint16_t page, HGLOBAL h) {
  /* A page found present needs no "Code" checks: they follow a reload. */
  if (h && !(GlobalFlags(h) & DBMS_DISCARDED)) {
    ReportNoMemory();
    return NULL;
  }
  if (!ReloadPage(hdb, page)) return NULL;
  CheckPage(hdb, page);
  return LockPage(hdb, page);
}

/* ---- Exports ------------------------------------------------------------------ */

/* The stored data version: 1 with *version set (0 for a missing or empty
   file), 0 when the file is there but could not be read. */
static int ReadDataVersion(const char* fileName, uint16_t* version) {
  *version = 0;
  if (!RecoverFile(fileName)) return 0; /* its prefix may be half written */
  int exists = FileExists(fileName);
  if (exists <= 0) return exists == 0;
  OFSTRUCT of;
  HFILE file = OpenFile(fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  uint8_t word[2] = {0, 0};
  int got = _lread(file, word, 2);
  _lclose(file);
  if (got == HFILE_ERROR || got == 1) return 0;
  if (got == 2) *version = GetWord(word);
  return 1;
}

/* What an open finds at the name, in one open of the file (its journal
   already played back): *exists 1 when it is there, 0 when DOS says there
   is no such file or path, and for a file that is there its size and stored
   data version (0 for an empty file). 0 when the file may be there but
   could not be read. A file with records of version `keepFor` or 0 stays
   open in *kept for the open to read (HFILE_ERROR otherwise). */
static int ProbeFile(const char* fileName, uint16_t keepFor, int* exists, LONG* size,
                     uint16_t* version, HFILE* kept) {
  *kept = HFILE_ERROR;
  *size = 0;
  *version = 0;
  *exists = 0;
  OFSTRUCT of;
  HFILE file = OpenFile(fileName, &of, OF_READ);
  if (file == HFILE_ERROR)
    return of.nErrCode == DOSERR_FILE_NOT_FOUND || of.nErrCode == DOSERR_PATH_NOT_FOUND;
  *exists = 1;
  *size = _llseek(file, 0, 2);
  uint8_t word[2] = {0, 0};
  int got = *size == HFILE_ERROR || _llseek(file, 0, 0) != 0 ? HFILE_ERROR : _lread(file, word, 2);
  if (got == 2) *version = GetWord(word);
  if (got == 2 && (*version == 0 || *version == keepFor)) {
    *kept = file;
    return 1;
  }
  _lclose(file);
  return got != HFILE_ERROR && got != 1;
}

KESDBMS_API uint16_t DBMSGETDATAVERSION(const char* fileName) {
  uint16_t version;
  return ReadDataVersion(fileName, &version) ? version : 0;
}

/* Reads an existing file into slot `slot` (steps after the slot was filled
   with its name and kind), from `file`, open for reading, which it closes;
   fileSize is its size as the probe found it through the same handle (the
   file is held, so it is still the size). 1 when the slot holds the
   database, 0 when the file was refused; the slot is then still free. */
static int OpenExisting(HDB slot, uint16_t recordSizeArg, HFILE file, int32_t fileSize) {
  DatabaseEntry* e = Entry(slot);
  if (file == HFILE_ERROR) return 0;

  /* A prefix that cannot be read whole is a failed open, never an empty
     database that the next save would write over the file. The file is not
     sought to its end again: that would drop what the probe's read brought
     in, and the whole first stretch of the file would be read twice. */
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  if (fileSize == HFILE_ERROR || _llseek(file, 0, 0) != 0 ||
      _lread(file, prefix, sizeof prefix) != (int)sizeof prefix) {
    _lclose(file);
    return 0;
  }
  e->dataVersion = GetWord(prefix + 0);
  e->recordCount = GetWord(prefix + 2);
  e->recordSize = GetWord(prefix + 4);
  e->headerWritten = GetWord(prefix + 6);
  if (e->recordSize == 0) e->recordSize = recordSizeArg;

  /* Impossible layouts are refused rather than opened: a record must hold
     more than its locator prefix and fit a page. */
  if (e->recordSize <= DBMS_PREFIX_SIZE || e->recordSize > e->pageSize) {
    _lclose(file);
    return 0;
  }
  e->recordsPerPage = (uint16_t)(e->pageSize / e->recordSize);

  /* A save cut short leaves fewer records than the prefix counts: open what
     is really there. */
  int32_t records = fileSize - DBMS_FILE_PREFIX_SIZE - (int32_t)e->headerSize;
  records = records > 0 ? records / (e->recordSize - 4) : 0;
  if (records < e->recordCount) e->recordCount = (uint16_t)records;

  /* More records than 63 pages hold (a file written with larger pages) would
     be lost on the next save: such a file is not opened. */
  if ((uint32_t)e->recordCount > (uint32_t)DBMS_MAX_PAGES * e->recordsPerPage) {
    _lclose(file);
    return 0;
  }

  memset(e->pageHandles, 0, sizeof e->pageHandles);
  memset(e->pageDirty, 0, sizeof e->pageDirty);
  uint16_t pages = 0;
  if (e->recordCount != 0) {
    pages = (uint16_t)(e->recordCount / e->recordsPerPage + 1);
    if (pages > DBMS_MAX_PAGES) pages = DBMS_MAX_PAGES;
  }
  int any = 0;
  for (uint16_t n = 1; n <= pages; ++n) {
    HGLOBAL h = GlobalAlloc(PageReadFlags(), e->pageSize);
    e = Entry(slot);
    e->pageHandles[n] = h;
    if (h) any = 1;
  }
  if (e->recordCount != 0 && !any) {
    _lclose(file);
    return 0;
  }

  /* Pages that got no memory are skipped and loaded when first needed. A
     page that cannot be read fails the open. The pages lie back to back in
     the file: they are read a run of pages at a time into `run`, in
     reads large enough for the disk cache to hand them straight from the
     file, and each record is copied from there into its slot. */
  int ok = 1;
  uint16_t data = (uint16_t)(e->recordSize - 4);
  uint32_t pageData = (uint32_t)e->recordsPerPage * data;
  uint8_t run[DBMS_OPEN_RUN];
  uint16_t perRun = (uint16_t)(sizeof run / pageData);
  /* Where the file stands: behind the prefix just read. A run that starts
     there (the first one without a header, and each one after a run read
     whole) is read without a seek. */
  int32_t at = DBMS_FILE_PREFIX_SIZE;
  for (uint16_t first = 1; ok && first <= pages; first = (uint16_t)(first + perRun)) {
    e = Entry(slot);
    uint16_t last = (uint16_t)(first + perRun - 1 < pages ? first + perRun - 1 : pages);
    uint32_t bytes = 0;
    for (uint16_t n = first; n <= last; ++n) bytes += (uint32_t)RecordsOnPage(e, n) * data;
    int32_t where = PageFileOffset(e, first);
    if (bytes != 0) {
      int got = where == at || _llseek(file, where, 0) == where ? _lread(file, run, (UINT)bytes)
                                                                 : HFILE_ERROR;
      ok = got != HFILE_ERROR && (uint32_t)got == bytes;
      if (!ok) break;
      at = (int32_t)(where + bytes);
    }
    const uint8_t* from = run;
    for (uint16_t n = first; n <= last; ++n) {
      e = Entry(slot);
      uint16_t count = RecordsOnPage(e, n);
      HGLOBAL h = e->pageHandles[n];
      uint8_t* base = h ? (uint8_t*)GlobalLock(h) : NULL;
      if (base) {
        FillPage(base, from, e->recordSize, n, count, e->pageSize);
        GlobalUnlock(h);
      } else {
        /* A page that could not be filled must not pass for a loaded one of
           zero bytes: it goes, and is loaded when first needed. */
        if (h) GlobalFree(h);
        Entry(slot)->pageHandles[n] = 0;
      }
      from += (uint32_t)count * data;
    }
  }
  _lclose(file);
  return ok;
}

static HDB OpenHeldFile(char* fileName, uint16_t recordSize, uint16_t headerSize, HWND hwnd,
                        HINSTANCE instance, uint16_t dataVersion, DBMSSORTPROC sortFunction,
                        DBMSRECORDCONVERTPROC recordConverter,
                        DBMSHEADERCONVERTPROC headerConverter, DBMSOLDHEADERSIZEPROC oldHeaderSize,
                        int* held);

KESDBMS_API HDB DBMSCREATEDB(char* fileName, uint16_t recordSize, uint16_t headerSize, HWND hwnd,
                             uint16_t dataVersion, DBMSSORTPROC sortFunction,
                             DBMSRECORDCONVERTPROC recordConverter,
                             DBMSHEADERCONVERTPROC headerConverter,
                             DBMSOLDHEADERSIZEPROC oldHeaderSize) {
  if (!CreateTable()) return 0;

  /* A record must hold more than its 4-byte locator prefix. 0 is accepted for
     an existing file: its stored record size is then used. */
  if (recordSize != 0 && recordSize <= DBMS_PREFIX_SIZE) {
    ReleaseTable();
    return 0;
  }
  if (!ResolveFileName(fileName, hwnd) || strlen(fileName) >= DBMS_FILE_NAME_SIZE) {
    ReleaseTable();
    return 0;
  }
  HINSTANCE instance = (HINSTANCE)GetWindowWord(hwnd, GWW_HINSTANCE);

  /* The file is this process's from here on: another process that holds
     it is using it (its journal may be live), so it is not opened. */
  int held = FileHold(fileName);
  if (!held && FileExists(fileName) != 0) {
    ReleaseTable();
    return 0;
  }
  HDB slot = OpenHeldFile(fileName, recordSize, headerSize, hwnd, instance, dataVersion,
                          sortFunction, recordConverter, headerConverter, oldHeaderSize, &held);
  /* Only a slot of its own keeps the hold; a DDE-client slot rides on its
     server slot's. */
  if (held && (!slot || Entry(slot)->isDdeClient)) FileRelease(fileName);
  return slot;
}

/* DBMSCREATEDB once the file is held (*held: 1 when this call holds it). */
static HDB OpenHeldFile(char* fileName, uint16_t recordSize, uint16_t headerSize, HWND hwnd,
                        HINSTANCE instance, uint16_t dataVersion, DBMSSORTPROC sortFunction,
                        DBMSRECORDCONVERTPROC recordConverter,
                        DBMSHEADERCONVERTPROC headerConverter, DBMSOLDHEADERSIZEPROC oldHeaderSize,
                        int* held) {
  /* A save cut short is finished first (its old bytes put back); a file
     whose unfinished save cannot be put right is not opened. */
  if (!RecoverFile(fileName)) {
    ReleaseTable();
    return 0;
  }
  /* A version that cannot be read is a failed open: taking it for 0 would
     open a file of another version without converting it. */
  uint16_t stored = 0;
  int exists = 0;
  LONG size = 0;
  HFILE file = HFILE_ERROR; /* the probed file, kept open for OpenExisting */
  if (!ProbeFile(fileName, dataVersion, &exists, &size, &stored, &file)) {
    ReleaseTable();
    return 0;
  }
  if (stored != 0 && stored != dataVersion) {
    HDB converted = ConvertDatabase(fileName, recordSize, headerSize, hwnd, dataVersion,
                                    sortFunction, recordConverter, headerConverter,
                                    oldHeaderSize, stored, held);
    if (!converted) {
      ReleaseTable();
      return 0;
    }
    /* The converted file took the old one's place; its slot holds it. */
    return converted;
  }

  for (HDB i = 0; i < DBMS_SLOTS; ++i) {
    DatabaseEntry* o = Entry(i);
    if (o->ownerWindow != 0 && lstrcmp(o->fileName, fileName) == 0) {
      if (file != HFILE_ERROR) _lclose(file);
      if (o->ownerInstance == instance) return 0;
      return DBMSCREATEDDE_DB(i, hwnd);
    }
  }

  HDB slot = TakeFreeSlot();
  if (!slot) {
    if (file != HFILE_ERROR) _lclose(file);
    return 0;
  }
  uint16_t pageSize = PageSizeFor(recordSize);
  OFSTRUCT of;
  /* Only "no such file" makes a new database (a file whose check failed for
     another reason may hold records, and creating it would truncate them;
     the probe above refused it). An empty file is a create that was cut
     short: a new database. */
  if (exists && size == 0) exists = 0;

  DatabaseEntry* e = Entry(slot);
  CopyText(e->fileName, sizeof e->fileName, fileName);
  e->ownerInstance = instance;
  e->isDdeClient = 0;
  e->serverSlot = 0;
  e->sortFunction = sortFunction;
  e->headerSize = headerSize;
  e->pageSize = pageSize;

  if (!exists) {
    if (recordSize == 0 || recordSize > pageSize) {
      e->fileName[0] = '\0';
      ReleaseTable();
      return 0;
    }
    e->dataVersion = dataVersion;
    e->recordSize = recordSize;
    e->recordCount = 0;
    memset(e->pageHandles, 0, sizeof e->pageHandles);
    memset(e->pageDirty, 0, sizeof e->pageDirty);
    e->recordsPerPage = (uint16_t)(pageSize / recordSize);
    e->ownerWindow = hwnd;
    e->headerWritten = 0;
    /* A file that cannot be created is not reported: the database works in
       memory and later page writes try to create it again. */
    file = OpenFile(fileName, &of, OF_CREATE);
    if (file != HFILE_ERROR) {
      WriteFilePrefix(file, e);
      _lclose(file);
      if (!*held) *held = FileHold(fileName);
    }
    return slot;
  }

  if (!OpenExisting(slot, recordSize, file, size)) {
    e = Entry(slot);
    for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n) {
      if (e->pageHandles[n]) GlobalFree(e->pageHandles[n]);
      e->pageHandles[n] = 0;
    }
    e->fileName[0] = '\0';
    ReleaseTable();
    return 0;
  }
  e = Entry(slot);
  e->ownerWindow = hwnd;
  DBMSSORT(slot, sortFunction);
  return slot;
}

KESDBMS_API uint16_t DBMSSAVEDB(HDB hdb) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  int dirty = 0;
  /* A save that could not write its pages answers 0 and keeps them dirty,
     so that the next save writes them. */
  if (!WriteDirtyPages(hdb, &dirty)) return 0;
  return (Entry(hdb)->recordCount == 0 || dirty) ? 1 : 0;
}

int HasDirtyPages(HDB hdb) {
  const DatabaseEntry* e = Entry(hdb);
  for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n)
    if (e->pageHandles[n] && e->pageDirty[n]) return 1;
  return 0;
}

void DropSlot(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  if (!e->isDdeClient) {
    for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n) {
      if (e->pageHandles[n]) GlobalFree(e->pageHandles[n]);
      e = Entry(hdb);
      e->pageHandles[n] = 0;
      e->pageDirty[n] = 0;
    }
  }
  if (e->isDdeClient && e->ownerWindow != 0 && g_ddeClientSlots > 0) --g_ddeClientSlots;
  if (!e->isDdeClient) FileRelease(e->fileName);
  e->ownerWindow = 0;
  e->fileName[0] = '\0';
  ReleaseTable();
}

int CloseSlot(HDB hdb, int keepOnFailure) {
  DatabaseEntry* e = Entry(hdb);
  if (!e->isDdeClient) {
    int dirty = 0;
    /* Pages that could not be written stay with the open slot: the
       application still reaches them and may save or close again. */
    if (!WriteDirtyPages(hdb, &dirty) && keepOnFailure) return 0;
    e = Entry(hdb);
    for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n) {
      e = Entry(hdb);
      if (!e->pageHandles[n]) continue;
      GlobalFree(e->pageHandles[n]);
      e->pageHandles[n] = 0;
      e->pageDirty[n] = 0;
    }
  }
  e = Entry(hdb);
  if (e->isDdeClient && e->ownerWindow != 0 && g_ddeClientSlots > 0) --g_ddeClientSlots;
  if (!e->isDdeClient) FileRelease(e->fileName);
  e->ownerWindow = 0;
  e->fileName[0] = '\0';
  ReleaseTable();
  return 1;
}

KESDBMS_API uint16_t DBMSCLOSEDB(HDB hdb) {
  ValidateHdb(hdb);
  return (uint16_t)CloseSlot(hdb, 1);
}

KESDBMS_API BOOL DBMSNOTIFYPROC(HGLOBAL hglbl) {
  if (!g_dbTable) return 1;
  /* Windows calls this while it makes room, in the middle of another call:
     the data segment stays locked while the page is written. */
  LockSegment((UINT)-1);
  BOOL result = 0;
  int found = 0;
  for (HDB i = DBMS_SLOTS - 1; i >= 1 && !found; --i) {
    DatabaseEntry* e = Entry(i);
    if (e->ownerWindow == 0 || e->isDdeClient) continue;
    for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n) {
      if (e->pageHandles[n] != hglbl) continue;
      found = 1;
      if (e->pageDirty[n]) WritePageBack(i, n);
      /* A page whose file could not be opened is still dirty: it is kept,
         since discarding it would lose its records. */
      result = Entry(i)->pageDirty[n] ? 0 : 1;
      break;
    }
  }
  UnlockSegment((UINT)-1);
  return result;
}
