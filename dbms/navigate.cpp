/*
 * navigate.cpp - record numbers, the two searches through a match function,
 * and DBMSRESET.
 *
 * Record numbers are computed from recordCount and recordsPerPage alone; only
 * the searches read records. The walk order is the physical order, which is
 * the sort order while the database is kept sorted.
 */
#include <string.h>

#include "dbms_internal.h"

KESDBMS_API uint32_t DBMSFINDFIRSTRECORDNUMBER(HDB hdb) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  return Entry(hdb)->recordCount != 0 ? 0x10000 : 0;
}

static uint32_t LastRecordNumber(const DatabaseEntry* e) {
  if (e->recordCount == 0) return 0;
  return LocatorOfIndex(e, (uint16_t)(e->recordCount - 1));
}

KESDBMS_API uint32_t DBMSFINDLASTRECORDNUMBER(HDB hdb) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  return LastRecordNumber(Entry(hdb));
}

/* The record after recordNumber in the records of slot e (see
   DBMSNEXTRECORDNUMBER). A valid record number's index is below
   recordCount, so the next index is one more, without wrapping, and the
   next record number is the next slot or the first of the next page. */
static inline uint32_t NextRecordNumber(const DatabaseEntry* e, uint32_t recordNumber,
                                        uint16_t wrap) {
  uint16_t page = HIWORD(recordNumber);
  uint16_t slot = LOWORD(recordNumber);
  uint16_t perPage = e->recordsPerPage;
  if (page == 0 || slot >= perPage || page > DBMS_MAX_PAGES) return 0;
  uint16_t index = (uint16_t)((uint16_t)(page - 1) * perPage + slot);
  uint16_t count = e->recordCount;
  if (index >= count) return 0;
  if ((uint32_t)index + 1 < count)
    return slot + 1 < perPage ? recordNumber + 1 : (uint32_t)(page + 1) << 16;
  return wrap ? 0x10000 : 0;
}

/* DBMSNEXTRECORDNUMBER through a DDE-client slot's link. */
[[gnu::noinline]] static uint32_t NextThroughLink(HDB hdb, uint32_t recordNumber, uint16_t wrap) {
  hdb = LinkedSlot(hdb);
  if (!hdb) return 0;
  return NextRecordNumber(Entry(hdb), recordNumber, wrap);
}

KESDBMS_API uint32_t DBMSNEXTRECORDNUMBER(HDB hdb, uint32_t recordNumber, uint16_t wrap) {
  const DatabaseEntry* e = ValidateHdb(hdb);
  /* A database's own slot has no link to follow: nothing is called. */
  if (e->isDdeClient) return NextThroughLink(hdb, recordNumber, wrap);
  return NextRecordNumber(e, recordNumber, wrap);
}

KESDBMS_API uint32_t DBMSPREVRECORDNUMBER(HDB hdb, uint32_t recordNumber, uint16_t wrap) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  const DatabaseEntry* e = Entry(hdb);
  if (!IsValidLocator(e, recordNumber)) return 0;
  uint16_t page = HIWORD(recordNumber);
  uint16_t slot = LOWORD(recordNumber);
  if (slot > 0) {
    --slot;
  } else {
    slot = (uint16_t)(e->recordsPerPage - 1);
    --page;
  }
  if (page != 0) return ((uint32_t)page << 16) | slot;
  return wrap ? LastRecordNumber(e) : 0;
}

KESDBMS_API uint32_t DBMSFINDRECORDNUMBERABS(HDB hdb, uint16_t position) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  const DatabaseEntry* e = Entry(hdb);
  return ((uint32_t)(uint16_t)(position / e->recordsPerPage + 1) << 16) |
         (uint16_t)(position % e->recordsPerPage);
}

/* Walks the records in physical order, each page brought in and locked once
   for all its records. For every record whose match answers DBMS_EQUAL,
   `onMatch` is called; it returns 1 to stop the walk after that record.
   Result: 1 when the walk ended (stopped or at the end), 0 when a page could
   not be reloaded (no message) or locked (the no-memory box). */
typedef int (*MatchVisit)(void* record, uint16_t index, void* context);

static int WalkMatches(HDB hdb, DBMSMATCHPROC match, uint16_t w1, uint16_t w2, MatchVisit onMatch,
                       void* context) {
  for (uint16_t i = 0;; ++i) {
    DatabaseEntry* e = Entry(hdb);
    if (i >= e->recordCount) return 1;
    uint16_t page = PageOfIndex(e, i);
    if (!BringPageIn(hdb, page)) return 0;
    uint8_t* base = LockPage(hdb, page);
    if (!base) return 0;
    int stop = 0;
    for (;;) {
      e = Entry(hdb);
      uint8_t* record = RecordAt(base, e, i);
      if (match(record, w1, w2) == DBMS_EQUAL && onMatch(record, i, context)) stop = 1;
      e = Entry(hdb);
      if (stop || i + 1 >= e->recordCount || SlotOfIndex(e, (uint16_t)(i + 1)) == 0) break;
      ++i;
    }
    UnlockPage(hdb, page);
    if (stop) return 1;
  }
}

typedef struct FirstMatch {
  uint32_t recordNumber; /* 0 until a record matched */
  HDB hdb;
} FirstMatch;

static int TakeFirst(void* record, uint16_t index, void* context) {
  (void)record;
  FirstMatch* m = (FirstMatch*)context;
  m->recordNumber = LocatorOfIndex(Entry(m->hdb), index);
  return 1;
}

KESDBMS_API uint32_t DBMSFINDRECORDNUMBER(HDB hdb, DBMSMATCHPROC match, uint16_t word1,
                                          uint16_t word2) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  FirstMatch m = {0, hdb};
  if (!WalkMatches(hdb, match, word1, word2, TakeFirst, &m)) return 0;
  return m.recordNumber;
}

typedef struct ActOnMatches {
  DBMSACTIONPROC action;
  uint16_t actionWord;
  uint16_t maxCount; /* 0 = no limit */
  uint16_t found;
} ActOnMatches;

static int Act(void* record, uint16_t index, void* context) {
  (void)index;
  ActOnMatches* a = (ActOnMatches*)context;
  a->action(record, a->actionWord);
  ++a->found;
  return a->found == a->maxCount;
}

KESDBMS_API uint16_t DBMSFIND(HDB hdb, uint16_t maxCount, DBMSACTIONPROC action,
                              DBMSMATCHPROC match, uint16_t matchWord1, uint16_t matchWord2,
                              uint16_t actionWord) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return 0;
  if (e->recordCount == 0) return 0;
  ActOnMatches a = {action, actionWord, maxCount, 0};
  if (!WalkMatches(hdb, match, matchWord1, matchWord2, Act, &a)) return 0;
  return a.found;
}

KESDBMS_API uint16_t DBMSRESET(HDB hdb) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return 1;

  for (uint16_t n = 1; n <= DBMS_MAX_PAGES; ++n) {
    if (e->pageHandles[n]) GlobalFree(e->pageHandles[n]);
    e->pageHandles[n] = 0;
    e->pageDirty[n] = 0;
  }
  e->recordCount = 0;

  /* The application header block survives the reset: it is read before the
     file is re-created and written back behind the new prefix, so that
     headerWritten keeps telling the truth. When it cannot be kept, the file
     says it has no header. */
  OFSTRUCT of;
  RecoverFile(e->fileName); /* the header kept is the one last saved whole */
  e = Entry(hdb);
  HGLOBAL headerHandle = 0;
  uint8_t* header = NULL;
  if (e->headerWritten && e->headerSize != 0) {
    int kept = 0;
    HFILE old = OpenFile(e->fileName, &of, OF_READ);
    if (old != HFILE_ERROR) {
      headerHandle = GlobalAlloc(GMEM_MOVEABLE, e->headerSize);
      header = headerHandle ? (uint8_t*)GlobalLock(headerHandle) : NULL;
      e = Entry(hdb);
      if (header) {
        _llseek(old, DBMS_FILE_PREFIX_SIZE, 0);
        kept = _lread(old, header, (UINT)e->headerSize) == (int)e->headerSize;
      }
      _lclose(old);
    }
    if (!kept) e->headerWritten = 0;
  }

  /* The new prefix (and the header kept) is written all or nothing; the
     records behind it are then cut off. */
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  for (int i = 0; i < 4; ++i) {
    uint16_t w = i == 0 ? e->dataVersion : i == 1 ? 0 : i == 2 ? e->recordSize : e->headerWritten;
    prefix[2 * i] = (uint8_t)w;
    prefix[2 * i + 1] = (uint8_t)(w >> 8);
  }
  uint32_t kept = (header && e->headerWritten) ? (uint32_t)e->headerSize : 0;
  FileSpan spans[2] = {{DBMS_FILE_PREFIX_SIZE, kept, header, 0},
                       {0, DBMS_FILE_PREFIX_SIZE, prefix, 0}};
  if (WriteFileSpans(hdb, spans, 2)) {
    HFILE file = OpenFile(Entry(hdb)->fileName, &of, OF_READWRITE);
    if (file != HFILE_ERROR) {
      LONG end = (LONG)(DBMS_FILE_PREFIX_SIZE + kept);
      if (_llseek(file, end, 0) == end) _lwrite(file, "", 0);
      _lclose(file);
    }
  }
  e = Entry(hdb);
  if (headerHandle) {
    if (header) GlobalUnlock(headerHandle);
    GlobalFree(headerHandle);
  }
  SendChangeNotice(hdb);
  return 1;
}
