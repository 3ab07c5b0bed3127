/*
 * records.cpp - add, fetch, fetch pointer, modify and delete.
 *
 * Records lie in physical order in their pages: adding appends at the end,
 * deleting closes the gap by moving every later record one place forward.
 * Every stored record carries its own record number in its locator prefix.
 */
#include <string.h>

#include "dbms_internal.h"
#include "sharing.h"

/* Copies the record at index `from` over the one at index `to`, rewriting
   the moved record's locator prefix and marking the target page dirty.
   Both pages are made present and locked for this one move (the page
   checks and the no-memory box as for every record access). 1/0. */
static int MoveRecord(HDB hdb, uint16_t from, uint16_t to) {
  DatabaseEntry* e = Entry(hdb);
  uint16_t fromPage = PageOfIndex(e, from), toPage = PageOfIndex(e, to);
  uint8_t* src = AccessPage(hdb, fromPage);
  if (!src) return 0;
  /* The source page is locked, so bringing the target page in cannot
     discard it. */
  uint8_t* dst = AccessPage(hdb, toPage);
  if (!dst) {
    UnlockPage(hdb, fromPage);
    return 0;
  }
  e = Entry(hdb);
  uint8_t* target = RecordAt(dst, e, to);
  memmove(target, RecordAt(src, e, from), e->recordSize);
  SetLocatorPrefix(target, LocatorOfIndex(e, to));
  e->pageDirty[fromPage] = 1;
  e->pageDirty[toPage] = 1;
  UnlockPage(hdb, toPage);
  UnlockPage(hdb, fromPage);
  return 1;
}

/* Copies `size` bytes of a record between a page and a caller's buffer. */
static int CopyRecordOut(HDB hdb, uint16_t index, void* buffer) {
  DatabaseEntry* e = Entry(hdb);
  uint16_t page = PageOfIndex(e, index);
  uint8_t* base = AccessPage(hdb, page);
  if (!base) return 0;
  e = Entry(hdb);
  CopyRecord((uint8_t*)buffer, RecordAt(base, e, index), e->recordSize);
  UnlockPage(hdb, page);
  return 1;
}

static int CopyRecordIn(HDB hdb, uint16_t index, const void* record) {
  DatabaseEntry* e = Entry(hdb);
  uint16_t page = PageOfIndex(e, index);
  uint8_t* base = AccessPage(hdb, page);
  if (!base) return 0;
  e = Entry(hdb);
  uint8_t* target = RecordAt(base, e, index);
  memmove(target, record, e->recordSize);
  SetLocatorPrefix(target, LocatorOfIndex(e, index));
  e->pageDirty[page] = 1;
  UnlockPage(hdb, page);
  return 1;
}

KESDBMS_API uint32_t DBMSADD(HDB hdb, void* record, uint16_t keepSorted) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return DdeForwardAdd(hdb, record, keepSorted);

  /* A full database (63 pages, or as many records as the count can hold)
     takes no more records. */
  if (e->recordCount >= DBMS_MAX_RECORDS ||
      (uint32_t)e->recordCount >= (uint32_t)DBMS_MAX_PAGES * e->recordsPerPage)
    return 0;

  uint16_t index = e->recordCount;
  uint16_t page = PageOfIndex(e, index);
  /* A page with a handle is locked straight away: the lock of a discarded
     page fails and changes nothing, and its flags then tell a discarded
     page from a lock that failed (the no-memory box). */
  HGLOBAL held = e->pageHandles[page];
  uint8_t* base = held ? (uint8_t*)GlobalLock(held) : NULL;
  if (!base) {
    if (held && !(GlobalFlags(held) & DBMS_DISCARDED)) {
      ReportNoMemory();
      return 0;
    }
    /* A page that the new record starts, and that has no block yet, would
       be reloaded with no records: it starts empty without the file being
       opened for nothing. */
    int fresh = SlotOfIndex(e, index) == 0 && held == 0;
    if (fresh || !ReloadPage(hdb, page)) {
      /* No file to load from (not created yet): start an empty page. A page
         that already holds records is not replaced by an empty one, which
         would lose them when it is written: the add fails instead. */
      e = Entry(hdb);
      if (SlotOfIndex(e, index) != 0) return 0;
      if (e->pageHandles[page]) GlobalFree(e->pageHandles[page]);
      e->pageHandles[page] = 0;
      HGLOBAL h = GlobalAlloc(g_pageAllocFlags, e->pageSize);
      e = Entry(hdb);
      if (!h) return 0;
      e->pageHandles[page] = h;
    }
    base = LockPage(hdb, page);
    if (!base) return 0;
  }
  e = Entry(hdb);
  e->recordCount = (uint16_t)(index + 1);
  uint32_t locator = LocatorOfIndex(e, index);
  uint8_t* target = RecordAt(base, e, index);
  memmove(target, record, e->recordSize);
  SetLocatorPrefix(target, locator);
  UnlockPage(hdb, page);
  GlobalLRUNewest(e->pageHandles[page]);
  e->pageDirty[page] = 1;

  if (keepSorted && e->recordCount >= 2 && e->sortFunction) return SortedInsertion(hdb);
  SendChangeNotice(hdb);
  return locator;
}

/* DBMSFETCH of a page that must be reloaded first, or whose lock failed
   (which changed nothing: the page's handle is still in the entry). */
[[gnu::noinline]] static uint16_t FetchMiss(HDB hdb, void* buffer, uint32_t recordNumber) {
  uint16_t page = HIWORD(recordNumber);
  uint8_t* base = AccessPageMiss(hdb, page, Entry(hdb)->pageHandles[page]);
  if (!base) return 0;
  DatabaseEntry* e = Entry(hdb);
  CopyRecord((uint8_t*)buffer, base + (uint32_t)LOWORD(recordNumber) * e->recordSize,
             e->recordSize);
  GlobalUnlock(e->pageHandles[page]);
  return 1;
}

KESDBMS_API uint16_t DBMSFETCH(HDB hdb, void* buffer, uint32_t recordNumber) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return DdeForwardFetch(hdb, buffer, recordNumber);
  if (!IsValidLocator(e, recordNumber)) return 0;
  /* A valid record number is the record's page and slot: its place needs
     no index worked out and back. A present page is locked straight away
     (see AccessPage); anything else is the miss. */
  HGLOBAL h = e->pageHandles[HIWORD(recordNumber)];
  uint8_t* base = h ? (uint8_t*)GlobalLock(h) : NULL;
  if (!base) [[unlikely]]
    return FetchMiss(hdb, buffer, recordNumber);
  /* A lock calls nothing back into the library: the entry and the page's
     handle are those the lock used. They are read again rather than kept
     across the call, which keeps the common path short. */
  e = &g_dbTable[hdb];
  uint16_t size = e->recordSize;
  CopyRecord((uint8_t*)buffer, base + (uint32_t)LOWORD(recordNumber) * size, size);
  GlobalUnlock(e->pageHandles[HIWORD(recordNumber)]);
  return 1;
}

KESDBMS_API void* DBMSFETCHPOINTER(HDB hdb, uint32_t recordNumber) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return NULL;
  if (!IsValidLocator(e, recordNumber)) return NULL;
  uint16_t page = HIWORD(recordNumber);
  uint8_t* base = AccessPage(hdb, page);
  if (!base) return NULL;
  /* The page stays locked until DBMSRELEASEPOINTER. */
  return base + (uint32_t)LOWORD(recordNumber) * Entry(hdb)->recordSize;
}

KESDBMS_API uint32_t DBMSRELEASEPOINTER(HDB hdb, uint32_t recordNumber) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return 0;
  uint16_t page = HIWORD(recordNumber);
  if (page >= 1 && page <= DBMS_MAX_PAGES && e->pageHandles[page])
    GlobalUnlock(e->pageHandles[page]);
  return 0;
}

KESDBMS_API uint32_t DBMSMODIFY(HDB hdb, void* record, uint32_t recordNumber, uint16_t resort) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return DdeForwardModify(hdb, record, recordNumber, resort);
  if (resort) {
    /* A record number that names no record: the new contents are added
       all the same. */
    if (!IsValidLocator(e, recordNumber)) return DBMSADD(hdb, record, 1);
    /* The old record is kept aside: a delete that fails changes nothing,
       and an add that fails puts the old record back, so that a modify
       answering 0 has neither doubled nor lost a record. */
    HGLOBAL keep = GlobalAlloc(GMEM_MOVEABLE, e->recordSize);
    void* kept = keep ? GlobalLock(keep) : NULL;
    uint32_t result = 0;
    uint16_t count = Entry(hdb)->recordCount;
    if (kept && CopyRecordOut(hdb, IndexOfLocator(Entry(hdb), recordNumber), kept)) {
      DBMSDELETE(hdb, recordNumber, 1); /* 0 also when the last record went */
      const DatabaseEntry* now = Entry(hdb);
      if (now && now->ownerWindow != 0 && now->recordCount == count - 1) {
        result = DBMSADD(hdb, record, 1);
        if (!result) DBMSADD(hdb, kept, 1);
      }
    }
    if (kept) GlobalUnlock(keep);
    if (keep) GlobalFree(keep);
    return result;
  }
  if (!IsValidLocator(e, recordNumber)) return 0;
  if (!CopyRecordIn(hdb, IndexOfLocator(e, recordNumber), record)) return 0;
  SendChangeNotice(hdb);
  return recordNumber;
}

KESDBMS_API uint32_t DBMSDELETE(HDB hdb, uint32_t recordNumber, uint16_t returnNext) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return DdeForwardDelete(hdb, recordNumber, returnNext);
  uint32_t before = DBMSPREVRECORDNUMBER(hdb, recordNumber, 1);
  e = Entry(hdb);
  if (!IsValidLocator(e, recordNumber)) return 0;

  uint16_t n = e->recordCount;
  uint16_t i = IndexOfLocator(e, recordNumber);

  /* The deleted record is kept aside so that a delete that fails part-way
     can be undone: no record is then held twice or lost. */
  HGLOBAL keep = 0;
  void* kept = NULL;
  if (i < n - 1) {
    keep = GlobalAlloc(GMEM_MOVEABLE, e->recordSize);
    kept = keep ? GlobalLock(keep) : NULL;
    if (!kept || !CopyRecordOut(hdb, i, kept)) {
      if (kept) GlobalUnlock(keep);
      if (keep) GlobalFree(keep);
      if (!kept) ReportNoMemory();
      return 0;
    }
  }
  for (uint16_t p = i; p + 1 < n; ++p) {
    if (MoveRecord(hdb, (uint16_t)(p + 1), p)) continue;
    /* Undo: move the records back and put the deleted one in its place. */
    for (uint16_t q = p; q > i; --q) MoveRecord(hdb, (uint16_t)(q - 1), q);
    CopyRecordIn(hdb, i, kept);
    GlobalUnlock(keep);
    GlobalFree(keep);
    return 0;
  }
  if (keep) {
    GlobalUnlock(keep);
    GlobalFree(keep);
  }

  e = Entry(hdb);
  e->pageDirty[PageOfIndex(e, (uint16_t)(n - 1))] = 1;
  e->recordCount = (uint16_t)(n - 1);
  SendChangeNotice(hdb);

  e = Entry(hdb);
  if (returnNext) {
    if (i < n - 1) return LocatorOfIndex(e, i);
    return n - 1 > 0 ? 0x10000 : 0;
  }
  if (i > 0) return before;
  return DBMSFINDLASTRECORDNUMBER(hdb);
}
