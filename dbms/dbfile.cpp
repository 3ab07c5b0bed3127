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
 */
#include <string.h>

#include "dbms_internal.h"
#include "sharing.h"

/* Records are written to the file through this many bytes of stack, so
   that a page is written in a few calls rather than one per record. */
#define DBMS_IO_CHUNK 4096

#pragma weak DBMSCREATEDDE_DB

/* ---- Record numbers -------------------------------------------------------- */

uint16_t PageSizeFor(uint16_t recordSize) {
  uint32_t size = ((uint32_t)recordSize + 16) * 128 / 4096 * 4096;
  if (size < 4096) size = 4096;
  uint32_t cap = (GetWinFlags() & WF_PMODE) ? 32768 : 4096;
  if (size > cap) size = cap;
  return (uint16_t)size;
}

void SetLocatorPrefix(uint8_t* record, uint32_t recordNumber) {
  record[0] = (uint8_t)(recordNumber & 0xFF);
  record[1] = (uint8_t)((recordNumber >> 8) & 0xFF);
  record[2] = (uint8_t)((recordNumber >> 16) & 0xFF);
  record[3] = (uint8_t)((recordNumber >> 24) & 0xFF);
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
   page, writing each record's locator prefix. Data the file does not hold
   reads as zero bytes. The page is read in one call: the packed data lands
   at the end of the page's used part and each record is then moved forward
   to its slot, in slot order, which never overwrites data not yet moved
   (record i's place ends where record i + 1's data at the earliest starts). */
static void ReadRecords(HFILE file, uint8_t* base, uint16_t recordSize, uint16_t page,
                        uint16_t count) {
  if (count == 0) return;
  uint16_t data = (uint16_t)(recordSize - 4);
  uint32_t want = (uint32_t)count * data;
  uint8_t* packed = base + (uint32_t)count * DBMS_PREFIX_SIZE;
  int got = _lread(file, packed, (UINT)want);
  if (got < 0) got = 0;
  if ((uint32_t)got < want) memset(packed + got, 0, want - (uint32_t)got);
  for (uint16_t slot = 0; slot < count; ++slot) {
    uint8_t* rec = base + (uint32_t)slot * recordSize;
    memmove(rec + 4, packed + (uint32_t)slot * data, data);
    SetLocatorPrefix(rec, ((uint32_t)page << 16) | slot);
  }
}

/* Writes the data parts of `count` records of a locked page at the file's
   current position. */
static void WriteRecords(HFILE file, const uint8_t* base, uint16_t recordSize, uint16_t count) {
  uint16_t data = (uint16_t)(recordSize - 4);
  uint8_t chunk[DBMS_IO_CHUNK];
  uint16_t perChunk = (uint16_t)(data <= sizeof(chunk) ? sizeof(chunk) / data : 0);
  uint16_t slot = 0;
  while (slot < count) {
    if (perChunk == 0) {
      _lwrite(file, base + (uint32_t)slot * recordSize + 4, data);
      ++slot;
      continue;
    }
    uint16_t n = (uint16_t)(count - slot < perChunk ? count - slot : perChunk);
    for (uint16_t i = 0; i < n; ++i)
      memcpy(chunk + (uint32_t)i * data, base + (uint32_t)(slot + i) * recordSize + 4, data);
    _lwrite(file, chunk, (UINT)(n * data));
    slot = (uint16_t)(slot + n);
  }
}

/* ---- Pages ------------------------------------------------------------------ */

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
    h = GlobalAlloc(g_pageAllocFlags, e->pageSize);
    fresh = 1;
  } else if (GlobalFlags(h) & DBMS_DISCARDED) {
    h = GlobalReAlloc(h, e->pageSize, g_pageAllocFlags);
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

  _llseek(file, PageFileOffset(e, page), 0);
  uint16_t count = RecordsOnPage(e, page);
  uint8_t* base = (uint8_t*)GlobalLock(h);
  if (base) {
    ReadRecords(file, base, e->recordSize, page, count);
  } else {
    for (uint16_t i = 0; i < count; ++i) MessageBeep(0);
  }
  _lclose(file);
  if (base) {
    GlobalUnlock(h);
  } else if (fresh) {
    /* Memory that never received the page's records must not pass for a
       loaded page: it goes, and the next access tries the reload again. */
    GlobalFree(h);
    e->pageHandles[page] = 0;
  } else if (broughtBack) {
    GlobalDiscard(h);
  }
  e->pageDirty[page] = 0;
  return base != NULL;
}

/* Opens the database file for writing, creating it when it does not exist. */
static HFILE OpenForWriting(const DatabaseEntry* e) {
  OFSTRUCT of;
  return OpenFile(e->fileName, &of, OF_EXIST) != HFILE_ERROR
             ? OpenFile(e->fileName, &of, OF_READWRITE)
             : OpenFile(e->fileName, &of, OF_CREATE);
}

/* Writes page n's records at its place in an open file and clears its dirty
   mark. If the lock fails nothing is written. */
static void WritePageTo(HFILE file, DatabaseEntry* e, uint16_t page) {
  HGLOBAL h = e->pageHandles[page];
  _llseek(file, PageFileOffset(e, page), 0);
  uint8_t* base = (uint8_t*)GlobalLock(h);
  if (base) {
    WriteRecords(file, base, e->recordSize, RecordsOnPage(e, page));
    GlobalUnlock(h);
  }
  e->pageDirty[page] = 0;
}

void WritePageBack(HDB hdb, uint16_t page) {
  DatabaseEntry* e = Entry(hdb);
  if (e->pageHandles[page] == 0) return;
  HFILE file = OpenForWriting(e);
  if (file == HFILE_ERROR) return; /* write errors are not reported; the page stays dirty */
  WriteFilePrefix(file, e);
  WritePageTo(file, e, page);
  _llseek(file, 0, 2);
  _lclose(file);
}

/* Writes every dirty page of a database slot as WritePageBack would, page
   by page, through one opening of the file (the prefix is the same for
   each). Returns the number of dirty pages found. */
static int WriteDirtyPages(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  int dirty = 0;
  for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n)
    if (e->pageHandles[n] && e->pageDirty[n]) ++dirty;
  if (dirty == 0) return 0;
  HFILE file = OpenForWriting(e);
  if (file == HFILE_ERROR) return dirty; /* not reported; the pages stay dirty */
  WriteFilePrefix(file, e);
  for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n)
    if (e->pageHandles[n] && e->pageDirty[n]) WritePageTo(file, e, n);
  _llseek(file, 0, 2);
  _lclose(file);
  return dirty;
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

void UnlockPage(HDB hdb, uint16_t page) {
  HGLOBAL h = Entry(hdb)->pageHandles[page];
  if (h) GlobalUnlock(h);
}

uint8_t* AccessPage(HDB hdb, uint16_t page) {
  /* A page with a handle is locked straight away: GlobalLock of a discarded
     block fails and changes nothing, and GlobalFlags then tells a discarded
     page (reload it) from a lock that failed (the no-memory box). A page
     found present needs no "Code" checks: they follow a reload. */
  HGLOBAL h = Entry(hdb)->pageHandles[page];
  if (h) {
    uint8_t* base = (uint8_t*)GlobalLock(h);
    if (base) return base;
    if (!(GlobalFlags(h) & DBMS_DISCARDED)) {
      ReportNoMemory();
      return NULL;
    }
  }
  if (!ReloadPage(hdb, page)) return NULL;
  CheckPage(hdb, page);
  return LockPage(hdb, page);
}

/* ---- Exports ------------------------------------------------------------------ */

KESDBMS_API uint16_t DBMSGETDATAVERSION(const char* fileName) {
  OFSTRUCT of;
  if (OpenFile(fileName, &of, OF_EXIST) == HFILE_ERROR) return 0;
  HFILE file = OpenFile(fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  uint8_t word[2] = {0, 0};
  int got = _lread(file, word, 2);
  _lclose(file);
  if (got != 2) return 0;
  return GetWord(word);
}

/* Reads an existing file into slot `slot` (steps after the slot was filled
   with its name and kind). 1 when the slot holds the database, 0 when the
   file was refused; the slot is then still free. */
static int OpenExisting(HDB slot, uint16_t recordSizeArg) {
  DatabaseEntry* e = Entry(slot);
  OFSTRUCT of;
  HFILE file = OpenFile(e->fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;

  int32_t fileSize = _llseek(file, 0, 2);
  _llseek(file, 0, 0);
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  memset(prefix, 0, sizeof prefix);
  _lread(file, prefix, sizeof prefix); /* a short file reads as zero words */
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
    HGLOBAL h = GlobalAlloc(g_pageAllocFlags, e->pageSize);
    e = Entry(slot);
    e->pageHandles[n] = h;
    if (h) any = 1;
  }
  if (e->recordCount != 0 && !any) {
    _lclose(file);
    return 0;
  }

  /* Pages that got no memory are skipped and loaded when first needed. */
  for (uint16_t n = 1; n <= pages; ++n) {
    e = Entry(slot);
    uint16_t count = RecordsOnPage(e, n);
    _llseek(file, PageFileOffset(e, n), 0);
    HGLOBAL h = e->pageHandles[n];
    uint8_t* base = h ? (uint8_t*)GlobalLock(h) : NULL;
    if (!base) continue;
    ReadRecords(file, base, e->recordSize, n, count);
    GlobalUnlock(h);
  }
  _lclose(file);
  return 1;
}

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

  uint16_t stored = DBMSGETDATAVERSION(fileName);
  if (stored != 0 && stored != dataVersion) {
    HDB converted = ConvertDatabase ? ConvertDatabase(fileName, recordSize, headerSize, hwnd,
                                                      dataVersion, sortFunction, recordConverter,
                                                      headerConverter, oldHeaderSize, stored)
                                    : 0;
    if (!converted) ReleaseTable();
    return converted;
  }

  for (HDB i = 0; i < DBMS_SLOTS; ++i) {
    DatabaseEntry* o = Entry(i);
    if (o->ownerWindow != 0 && lstrcmp(o->fileName, fileName) == 0) {
      if (o->ownerInstance == instance) return 0;
      return DBMSCREATEDDE_DB ? DBMSCREATEDDE_DB(i, hwnd) : 0;
    }
  }

  HDB slot = TakeFreeSlot();
  if (!slot) return 0;
  uint16_t pageSize = PageSizeFor(recordSize);
  OFSTRUCT of;
  int exists = OpenFile(fileName, &of, OF_EXIST) != HFILE_ERROR;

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
    HFILE file = OpenFile(fileName, &of, OF_CREATE);
    if (file != HFILE_ERROR) {
      WriteFilePrefix(file, e);
      _lclose(file);
    }
    return slot;
  }

  if (!OpenExisting(slot, recordSize)) {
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
  ValidateHdb(hdb);
  if (!DdeLinkIntact(hdb)) return 0; /* a client slot whose server slot is gone */
  hdb = RedirectHdb(hdb);
  int written = WriteDirtyPages(hdb);
  return (Entry(hdb)->recordCount == 0 || written) ? 1 : 0;
}

void CloseSlot(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  if (!e->isDdeClient) {
    WriteDirtyPages(hdb);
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
  e->ownerWindow = 0;
  e->fileName[0] = '\0';
  ReleaseTable();
}

KESDBMS_API uint16_t DBMSCLOSEDB(HDB hdb) {
  ValidateHdb(hdb);
  CloseSlot(hdb);
  return 1;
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
