/*
 * order.cpp - the sort function, DBMSSORT and the sorted insertion.
 *
 * A database has no index: its order is the physical order of its records,
 * so keeping it sorted means moving records. DBMSSORT sorts in place with a
 * Shell sort whose passes repeat until nothing moves; the sorted insertion
 * moves a record just appended backwards to its place. Every compare and
 * every move brings in the pages of its records and has them locked while
 * it works on them. A step that touches the same pages as the step before
 * finds them still locked (a page window): the steps of a sort walk the
 * records in order, so most of them need no call to Windows at all. A step
 * lets go of every page it does not touch before it brings one in, so no
 * more pages are locked while Windows makes room than the step's own.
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

/* ---- The page window ------------------------------------------------------- */

/* The pages a sort or a sorted insertion holds locked between its steps: at
   most two, those of the last step's records. */
typedef struct PageWindow {
  HDB hdb;
  uint16_t page[2]; /* 0 = none */
  uint8_t* base[2]; /* locked address of page[i] */
} PageWindow;

static void WindowOpen(PageWindow* w, HDB hdb) {
  w->hdb = hdb;
  w->page[0] = w->page[1] = 0;
  w->base[0] = w->base[1] = NULL;
}

/* Unlocks every held page but `keepA` and `keepB`. */
static inline void WindowKeepOnly(PageWindow* w, uint16_t keepA, uint16_t keepB) {
  for (int i = 0; i < 2; ++i) {
    uint16_t p = w->page[i];
    if (p && p != keepA && p != keepB) {
      UnlockPage(w->hdb, p);
      w->page[i] = 0;
    }
  }
}

static void WindowClose(PageWindow* w) { WindowKeepOnly(w, 0, 0); }

/* The locked base of page `page`, from the window or brought in and locked
   now (through the sort's steps, or with `checks` through the whole
   page-access step with its "Code" checks). Null when it cannot be had:
   *reload is set when the page could not be reloaded, else a lock failed
   and was reported. The window must have room (WindowKeepOnly first). */
static inline uint8_t* WindowPage(PageWindow* w, uint16_t page, int checks, int* reload) {
  if (w->page[0] == page) return w->base[0];
  if (w->page[1] == page) return w->base[1];
  uint8_t* base;
  if (checks) {
    base = AccessPage(w->hdb, page);
    if (!base && !IsPagePresent(Entry(w->hdb), page)) *reload = 1;
  } else if (!BringPageIn(w->hdb, page)) {
    *reload = 1;
    base = NULL;
  } else {
    base = LockPage(w->hdb, page);
  }
  if (!base) return NULL;
  int i = w->page[0] == 0 ? 0 : 1;
  w->page[i] = page;
  w->base[i] = base;
  return base;
}

/* ---- DBMSSORT ---------------------------------------------------------------- */

/* State of the sort in progress (one at a time, library-wide). */
static HDB s_sortHdb;             /* database being sorted */
static int s_sortFailed;          /* a page could not be brought back or locked during the sort */
static PageWindow s_sortWindow;   /* pages held locked between steps */

/* The addresses of the records at indexes a and b, their pages brought in
   and locked, a's page first: while it is locked, bringing b's in cannot
   discard it. Returns 1; or 0 with nothing held, *reload set when a page
   could not be reloaded (else a lock failed and was reported). */
static int LockPair(uint16_t a, uint16_t b, uint8_t** ra, uint8_t** rb, int* reload) {
  PageWindow* w = &s_sortWindow;
  DatabaseEntry* e = Entry(s_sortHdb);
  uint16_t pageA = PageOfIndex(e, a), pageB = PageOfIndex(e, b);
  *reload = 0;
  WindowKeepOnly(w, pageA, pageB);
  uint8_t* baseA = WindowPage(w, pageA, 0, reload);
  uint8_t* baseB = baseA ? WindowPage(w, pageB, 0, reload) : NULL;
  if (!baseB) {
    WindowClose(w);
    return 0;
  }
  e = Entry(s_sortHdb);
  *ra = RecordAt(baseA, e, a);
  *rb = RecordAt(baseB, e, b);
  return 1;
}

/* Where a run of the sort stands in the two pages it holds: each page's
   number and the index of its slot 0, so that a record's locator needs no
   division. */
typedef struct SortRun {
  uint16_t pageA, pageB;
  uint16_t firstA, firstB;
} SortRun;

static inline SortRun RunOf(const DatabaseEntry* e, uint16_t a, uint16_t b) {
  SortRun r;
  r.pageA = PageOfIndex(e, a);
  r.pageB = PageOfIndex(e, b);
  r.firstA = (uint16_t)(a - SlotOfIndex(e, a));
  r.firstB = (uint16_t)(b - SlotOfIndex(e, b));
  return r;
}

/* Swaps the records at indexes a and b (addresses ra, rb) through the
   scratch record, a piece at a time (records are short: a call to the C
   library per copy would cost more than the copy), and gives each place
   its own locator prefix. */
static inline void SwapRecords(const SortRun* run, uint16_t a, uint8_t* ra, uint16_t b,
                               uint8_t* rb, uint8_t* scratch, uint16_t size) {
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    memcpy(scratch + i, ra + i, 16);
    memcpy(ra + i, rb + i, 16);
    memcpy(rb + i, scratch + i, 16);
  }
  for (; i + 4 <= size; i += 4) {
    memcpy(scratch + i, ra + i, 4);
    memcpy(ra + i, rb + i, 4);
    memcpy(rb + i, scratch + i, 4);
  }
  for (; i < size; ++i) {
    scratch[i] = ra[i];
    ra[i] = rb[i];
    rb[i] = scratch[i];
  }
  SetLocatorPrefix(ra, ((uint32_t)run->pageA << 16) | (uint16_t)(a - run->firstA));
  SetLocatorPrefix(rb, ((uint32_t)run->pageB << 16) | (uint16_t)(b - run->firstB));
  DatabaseEntry* e = Entry(s_sortHdb);
  e->pageDirty[run->pageA] = 1;
  e->pageDirty[run->pageB] = 1;
}

KESDBMS_API uint16_t DBMSSORT(HDB hdb, DBMSSORTPROC sortFunction) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return 0;
  if (e->sortFunction == NULL) return 1;
  if (sortFunction == NULL) return 0; /* nothing to compare with: refused, nothing changes */
  if (e->recordCount == 0) return 1;

  HLOCAL scratchHandle = LocalAlloc(LMEM_MOVEABLE, e->recordSize);
  uint8_t* scratch = scratchHandle ? (uint8_t*)LocalLock(scratchHandle) : NULL;
  if (!scratch) {
    if (scratchHandle) LocalFree(scratchHandle);
    return 0;
  }
  e = Entry(hdb);
  s_sortHdb = hdb;
  s_sortFailed = 0;
  e->sortFunction = sortFunction;
  WindowOpen(&s_sortWindow, hdb);

  /* Limits and positions are kept in 32 bits, so databases of more than
     32768 records are sorted completely. */
  int32_t n = e->recordCount;
  uint16_t perPage = e->recordsPerPage;
  uint16_t size = e->recordSize;
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    int32_t limit = n - gap;
    int32_t last;
    do {
      last = 0;
      /* Compare the records at i - 1 and i - 1 + gap, and swap them when
         the first sorts after the second. While ra is set, ra and rb are
         their addresses, and `left` more pairs lie in the same two pages. */
      uint8_t *ra = NULL, *rb = NULL;
      uint16_t left = 0;
      SortRun run;
      for (int32_t i = 1; i <= limit; ++i) {
        uint16_t a = (uint16_t)(i - 1), b = (uint16_t)(i - 1 + gap);
        if (!ra) {
          int reload;
          uint8_t *pa, *pb;
          if (!LockPair(a, b, &pa, &pb, &reload)) {
            if (reload) {
              s_sortFailed = 1; /* the pair counts as equal: no swap */
              continue;
            }
            /* A failed lock counts as "after": the swap is tried, with
               locks of its own. The pair may now be out of order, so the
               sort answers that it could not sort the records. */
            s_sortFailed = 1;
            last = i;
            if (!LockPair(a, b, &pa, &pb, &reload)) {
              if (reload) s_sortFailed = 1;
              continue;
            }
            run = RunOf(Entry(hdb), a, b);
            SwapRecords(&run, a, pa, b, pb, scratch, size);
            continue;
          }
          ra = pa;
          rb = pb;
          run = RunOf(Entry(hdb), a, b);
          uint16_t leftA = (uint16_t)(perPage - (a - run.firstA));
          uint16_t leftB = (uint16_t)(perPage - (b - run.firstB));
          left = leftA < leftB ? leftA : leftB;
        }
        if (CallSort(sortFunction, ra, rb) == DBMS_AFTER) {
          SwapRecords(&run, a, ra, b, rb, scratch, size);
          last = i;
        }
        if (--left == 0) {
          ra = NULL; /* one of the two steps into its next page */
        } else {
          ra += size;
          rb += size;
        }
      }
      limit = last - gap;
    } while (last != 0);
  }

  WindowClose(&s_sortWindow);
  LocalUnlock(scratchHandle);
  LocalFree(scratchHandle);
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

/* Moves the records in slots low..high of page `page` (locked at base) one
   slot up, rewrites their locator prefixes and marks the page dirty;
   nothing when high < low. */
static void MoveUpInPage(HDB hdb, uint16_t page, uint8_t* base, int32_t low, int32_t high) {
  if (high < low) return;
  DatabaseEntry* e = Entry(hdb);
  uint16_t size = e->recordSize;
  uint8_t* from = base + (uint32_t)low * size;
  memmove(from + size, from, (size_t)(high - low + 1) * size);
  /* Each moved record's number is its new slot: one more than the last. */
  uint8_t* record = from + size;
  uint32_t locator = ((uint32_t)page << 16) | (uint16_t)(low + 1);
  for (int32_t s = low + 1; s <= high + 1; ++s, record += size, ++locator)
    SetLocatorPrefix(record, locator);
  e->pageDirty[page] = 1;
}

/* Compares the new record (`copy`) with the records of one page from slot
   `slot` down, and returns the slot of the first one it sorts after or
   equal to, or -1 when it sorts before them all. A step of its own, so
   that the loop keeps its few values in registers across the calls to the
   application's sort function. */
static __attribute__((noinline)) int32_t PassedInPage(DBMSSORTPROC sortFunction, void* copy, uint8_t* base,
                                                      int32_t slot, uint16_t size) {
  uint8_t* record = base + (uint32_t)slot * size;
  for (; slot >= 0; --slot, record -= size) {
    uint16_t r = CallSort(sortFunction, copy, record);
    if (r == DBMS_AFTER || r == DBMS_EQUAL) break;
  }
  return slot;
}

uint32_t SortedInsertion(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  uint16_t n = e->recordCount;
  uint16_t size = e->recordSize;
  uint16_t perPage = e->recordsPerPage;

  HGLOBAL copyHandle = GlobalAlloc(GMEM_MOVEABLE, size);
  uint8_t* copy = copyHandle ? (uint8_t*)GlobalLock(copyHandle) : NULL;
  if (!copy) {
    if (copyHandle) GlobalFree(copyHandle);
    ReportNoMemory();
    UndoInsertion(hdb, (uint16_t)(n - 1), n);
    return 0;
  }

  /* The pages of records k and k + 1 stay locked from one step to the
     next; every page is brought in with the whole page-access step. */
  PageWindow w;
  WindowOpen(&w, hdb);
  int reload = 0;
  uint16_t newPage = PageOfIndex(e, (uint16_t)(n - 1));
  uint8_t* base = WindowPage(&w, newPage, 1, &reload);
  if (!base) {
    GlobalUnlock(copyHandle);
    GlobalFree(copyHandle);
    UndoInsertion(hdb, (uint16_t)(n - 1), n);
    return 0;
  }
  e = Entry(hdb);
  CopyRecord(copy, RecordAt(base, e, (uint16_t)(n - 1)), size);

  /* place: where the new record comes to rest. Records place..n-2 have been
     moved one up once the loop passes them. The loop takes a page at a
     time: it compares the new record with the page's records from record
     k down, then moves the records that passed one place up: the one in
     the page's top slot into slot 0 of the next page, the others within
     the page. That is the same as moving each as it passes, since the
     compares only read the records below the ones that passed. */
  int32_t place = 0;
  int failed = 0;
  DBMSSORTPROC sortFunction = Entry(hdb)->sortFunction;
  int32_t k = n - 2;
  while (k >= 0) {
    e = Entry(hdb);
    uint16_t pageK = PageOfIndex(e, (uint16_t)k);
    int32_t slotK = SlotOfIndex(e, (uint16_t)k);
    int top = slotK + 1 == perPage; /* record k passes into the next page */
    WindowKeepOnly(&w, pageK, top ? (uint16_t)(pageK + 1) : pageK);
    uint8_t* baseK = WindowPage(&w, pageK, 1, &reload);
    if (!baseK) {
      failed = 1;
      place = k + 1;
      break;
    }
    int32_t s = PassedInPage(sortFunction, copy, baseK, slotK, size); /* slot of the record compared */
    /* Slots s + 1 .. slotK passed. */
    int32_t low = s + 1, high = slotK;
    if (top && low <= high) {
      uint8_t* baseUp = WindowPage(&w, (uint16_t)(pageK + 1), 1, &reload);
      if (!baseUp) {
        failed = 1;
        place = k + 1;
        break;
      }
      CopyRecord(baseUp, baseK + (uint32_t)high * size, size);
      SetLocatorPrefix(baseUp, (uint32_t)(pageK + 1) << 16);
      Entry(hdb)->pageDirty[pageK + 1] = 1;
      --high;
    }
    MoveUpInPage(hdb, pageK, baseK, low, high);
    k -= slotK - s; /* the index of the record at slot s */
    if (s >= 0) {
      place = k + 1;
      break;
    }
  }

  uint32_t locator = 0;
  if (!failed) {
    e = Entry(hdb);
    uint16_t pagePlace = PageOfIndex(e, (uint16_t)place);
    WindowKeepOnly(&w, pagePlace, pagePlace);
    uint8_t* basePlace = WindowPage(&w, pagePlace, 1, &reload);
    if (basePlace) {
      e = Entry(hdb);
      locator = LocatorOfIndex(e, (uint16_t)place);
      uint8_t* target = RecordAt(basePlace, e, (uint16_t)place);
      CopyRecord(target, copy, size);
      SetLocatorPrefix(target, locator);
      e->pageDirty[pagePlace] = 1;
    } else {
      failed = 1;
    }
  }
  WindowClose(&w);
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
