/*
 * order.cpp - the sort function, DBMSSORT and the sorted insertion.
 *
 * A database has no index: its order is the physical order of its records,
 * so keeping it sorted means moving records. DBMSSORT sorts in place with a
 * Shell sort whose passes repeat until nothing moves; the sorted insertion
 * moves a record just appended backwards to its place. Every compare and
 * every move brings its pages in and locks them for that one step only, so
 * that Windows may discard pages between steps.
 */
#include <string.h>

#include "dbms_internal.h"

uint16_t CallSort(DBMSSORTPROC f, void* first, void* second) {
  uint16_t r = f(first, second);
  return (r == DBMS_AFTER || r == DBMS_EQUAL) ? r : (uint16_t)DBMS_BEFORE;
}

KESDBMS_API DBMSSORTPROC DBMSSETSORTFUNCTION(HDB hdb, DBMSSORTPROC sortFunction) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  DatabaseEntry* e = Entry(hdb);
  DBMSSORTPROC previous = e->sortFunction;
  e->sortFunction = sortFunction;
  SendChangeNotice(hdb);
  return previous;
}

KESDBMS_API DBMSSORTPROC DBMSGETSORTFUNCTION(HDB hdb) {
  hdb = EnterDb(hdb);
  if (!hdb) return 0;
  return Entry(hdb)->sortFunction;
}

/* ---- DBMSSORT ---------------------------------------------------------------- */

/* State of the sort in progress (one at a time, library-wide). */
static HDB s_sortHdb;             /* database being sorted */
static DBMSSORTPROC s_sortFunction; /* function in use */
static int s_sortFailed;          /* a page could not be brought back during the sort */
static uint8_t* s_sortScratch;    /* one record, from the local heap */

/* Brings the pages of records a and b in and locks them, a first: while a
   is locked, bringing b in cannot discard it. Returns 1 with both locked;
   0 with nothing locked, *reload set when a page could not be reloaded (else
   a lock failed and was reported). */
static int LockPair(uint16_t a, uint16_t b, uint8_t** pa, uint8_t** pb, int* reload) {
  DatabaseEntry* e = Entry(s_sortHdb);
  uint16_t pageA = PageOfIndex(e, a), pageB = PageOfIndex(e, b);
  *reload = 0;
  if (!BringPageIn(s_sortHdb, pageA)) {
    *reload = 1;
    return 0;
  }
  uint8_t* baseA = LockPage(s_sortHdb, pageA);
  if (!baseA) return 0;
  if (!BringPageIn(s_sortHdb, pageB)) {
    UnlockPage(s_sortHdb, pageA);
    *reload = 1;
    return 0;
  }
  uint8_t* baseB = LockPage(s_sortHdb, pageB);
  if (!baseB) {
    UnlockPage(s_sortHdb, pageA);
    return 0;
  }
  e = Entry(s_sortHdb);
  *pa = RecordAt(baseA, e, a);
  *pb = RecordAt(baseB, e, b);
  return 1;
}

static void UnlockPair(uint16_t a, uint16_t b) {
  DatabaseEntry* e = Entry(s_sortHdb);
  UnlockPage(s_sortHdb, PageOfIndex(e, b));
  UnlockPage(s_sortHdb, PageOfIndex(e, a));
}

static uint16_t CompareStep(uint16_t a, uint16_t b) {
  uint8_t *ra, *rb;
  int reload;
  if (!LockPair(a, b, &ra, &rb, &reload)) {
    if (reload) {
      s_sortFailed = 1;
      return DBMS_EQUAL;
    }
    return DBMS_AFTER; /* a failed lock counts as "after"; its swap then fails too */
  }
  uint16_t r = CallSort(s_sortFunction, ra, rb);
  UnlockPair(a, b);
  return r;
}

static void SwapStep(uint16_t a, uint16_t b) {
  uint8_t *ra, *rb;
  int reload;
  if (!LockPair(a, b, &ra, &rb, &reload)) {
    if (reload) s_sortFailed = 1;
    return;
  }
  DatabaseEntry* e = Entry(s_sortHdb);
  memcpy(s_sortScratch, ra, e->recordSize);
  memcpy(ra, rb, e->recordSize);
  memcpy(rb, s_sortScratch, e->recordSize);
  SetLocatorPrefix(ra, LocatorOfIndex(e, a));
  SetLocatorPrefix(rb, LocatorOfIndex(e, b));
  e->pageDirty[PageOfIndex(e, a)] = 1;
  e->pageDirty[PageOfIndex(e, b)] = 1;
  UnlockPair(a, b);
}

KESDBMS_API uint16_t DBMSSORT(HDB hdb, DBMSSORTPROC sortFunction) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return 0;
  if (e->sortFunction == NULL) return 1;
  if (sortFunction == NULL) return 0; /* nothing to compare with: refused, nothing changes */
  if (e->recordCount == 0) return 1;

  HLOCAL scratch = LocalAlloc(LMEM_MOVEABLE, e->recordSize);
  void* scratchAddr = scratch ? LocalLock(scratch) : NULL;
  if (!scratchAddr) {
    if (scratch) LocalFree(scratch);
    return 0;
  }
  e = Entry(hdb);
  s_sortHdb = hdb;
  s_sortFunction = sortFunction;
  s_sortScratch = (uint8_t*)scratchAddr;
  s_sortFailed = 0;
  e->sortFunction = sortFunction;

  /* Limits and positions are kept in 32 bits, so databases of more than
     32768 records are sorted completely. */
  int32_t n = e->recordCount;
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    int32_t limit = n - gap;
    int32_t last;
    do {
      last = 0;
      for (int32_t i = 1; i <= limit; ++i) {
        uint16_t a = (uint16_t)(i - 1), b = (uint16_t)(i - 1 + gap);
        if (CompareStep(a, b) == DBMS_AFTER) {
          SwapStep(a, b);
          last = i;
        }
      }
      limit = last - gap;
    } while (last != 0);
  }

  s_sortScratch = NULL;
  LocalUnlock(scratch);
  LocalFree(scratch);
  int failed = s_sortFailed;
  SendChangeNotice(hdb);
  return failed ? 0 : 1;
}

/* ---- Sorted insertion --------------------------------------------------------- */

/* Undoes a sorted insertion that failed after moving records k+1..n-2 one
   place up: moves them back and drops the appended record. */
static void UndoInsertion(HDB hdb, uint16_t firstMoved, uint16_t n) {
  for (uint16_t j = firstMoved; j + 1 < n; ++j) {
    DatabaseEntry* e = Entry(hdb);
    uint16_t fromPage = PageOfIndex(e, (uint16_t)(j + 1)), toPage = PageOfIndex(e, j);
    uint8_t* src = AccessPage(hdb, fromPage);
    if (!src) continue;
    uint8_t* dst = AccessPage(hdb, toPage);
    if (dst) {
      e = Entry(hdb);
      uint8_t* target = RecordAt(dst, e, j);
      memmove(target, RecordAt(src, e, (uint16_t)(j + 1)), e->recordSize);
      SetLocatorPrefix(target, LocatorOfIndex(e, j));
      e->pageDirty[toPage] = 1;
      UnlockPage(hdb, toPage);
    }
    UnlockPage(hdb, fromPage);
  }
  DatabaseEntry* e = Entry(hdb);
  e->pageDirty[PageOfIndex(e, (uint16_t)(n - 1))] = 1;
  e->recordCount = (uint16_t)(n - 1);
}

uint32_t SortedInsertion(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  uint16_t n = e->recordCount;
  uint16_t size = e->recordSize;

  HGLOBAL copyHandle = GlobalAlloc(GMEM_MOVEABLE, size);
  uint8_t* copy = copyHandle ? (uint8_t*)GlobalLock(copyHandle) : NULL;
  if (!copy) {
    if (copyHandle) GlobalFree(copyHandle);
    ReportNoMemory();
    UndoInsertion(hdb, (uint16_t)(n - 1), n);
    return 0;
  }

  uint16_t newPage = PageOfIndex(e, (uint16_t)(n - 1));
  uint8_t* base = AccessPage(hdb, newPage);
  if (!base) {
    GlobalUnlock(copyHandle);
    GlobalFree(copyHandle);
    UndoInsertion(hdb, (uint16_t)(n - 1), n);
    return 0;
  }
  e = Entry(hdb);
  memcpy(copy, base + (uint32_t)SlotOfIndex(e, (uint16_t)(n - 1)) * size, size);
  UnlockPage(hdb, newPage);

  /* place: where the new record comes to rest. Records place..n-2 have been
     moved one up once the loop passes them. */
  int32_t place = 0;
  int failed = 0;
  for (int32_t k = n - 2; k >= 0; --k) {
    e = Entry(hdb);
    uint16_t pageK = PageOfIndex(e, (uint16_t)k);
    uint8_t* baseK = AccessPage(hdb, pageK);
    if (!baseK) {
      failed = 1;
      place = k + 1;
      break;
    }
    e = Entry(hdb);
    uint8_t* recK = baseK + (uint32_t)SlotOfIndex(e, (uint16_t)k) * size;
    uint16_t r = CallSort(e->sortFunction, copy, recK);
    if (r == DBMS_AFTER || r == DBMS_EQUAL) {
      UnlockPage(hdb, pageK);
      place = k + 1;
      break;
    }
    uint16_t pageUp = PageOfIndex(e, (uint16_t)(k + 1));
    uint8_t* baseUp = AccessPage(hdb, pageUp);
    if (!baseUp) {
      UnlockPage(hdb, pageK);
      failed = 1;
      place = k + 1;
      break;
    }
    e = Entry(hdb);
    uint8_t* target = baseUp + (uint32_t)SlotOfIndex(e, (uint16_t)(k + 1)) * size;
    memcpy(target, recK, size);
    SetLocatorPrefix(target, LocatorOfIndex(e, (uint16_t)(k + 1)));
    e->pageDirty[pageUp] = 1;
    UnlockPage(hdb, pageUp);
    UnlockPage(hdb, pageK);
  }

  uint32_t locator = 0;
  if (!failed) {
    e = Entry(hdb);
    uint16_t pagePlace = PageOfIndex(e, (uint16_t)place);
    uint8_t* basePlace = AccessPage(hdb, pagePlace);
    if (basePlace) {
      e = Entry(hdb);
      locator = LocatorOfIndex(e, (uint16_t)place);
      uint8_t* target = basePlace + (uint32_t)SlotOfIndex(e, (uint16_t)place) * size;
      memcpy(target, copy, size);
      SetLocatorPrefix(target, locator);
      e->pageDirty[pagePlace] = 1;
      UnlockPage(hdb, pagePlace);
    } else {
      failed = 1;
    }
  }
  GlobalUnlock(copyHandle);
  GlobalFree(copyHandle);

  if (failed) {
    /* Leave the database as it was before the add. */
    UndoInsertion(hdb, (uint16_t)place, n);
    return 0;
  }
  SendChangeNotice(hdb);
  return locator;
}
