/*
 * clone.cpp - DBMSCLONE: the records of one open database, or those a match
 * function selects, appended to another.
 *
 * Selected records are appended to the destination in the source's physical
 * order with DBMSADD (no sorted insertion), each sending the destination's
 * change notice; afterwards the destination is sorted when asked and saved.
 * Each source page is locked once for all its records.
 */
#include "dbms_internal.h"

KESDBMS_API uint16_t DBMSCLONE(HDB source, HDB destination, uint16_t maxCount,
                               DBMSMATCHPROC match, uint16_t word1, uint16_t word2,
                               uint16_t sortAfter) {
  ValidateHdb(source);
  ValidateHdb(destination);
  DatabaseEntry* s = Entry(source);
  if (s->isDdeClient) return 0;
  HDB target = LinkedSlot(destination);
  if (!target) return 0;
  /* Appending to the database being walked would make the walk meet its own
     copies, and records of another size would be read past their end or
     only in part: neither is a clone. */
  if (target == source) return 0;
  if (Entry(destination)->recordSize != s->recordSize) return 0;

  uint16_t copied = 0;
  int stop = 0;
  uint16_t i = 0;
  while (!stop) {
    DatabaseEntry* e = Entry(source);
    if (!e || e->ownerWindow == 0 || i >= e->recordCount) break;
    uint16_t page = PageOfIndex(e, i);
    if (!BringPageIn(source, page)) return 0;
    uint8_t* base = LockPage(source, page);
    if (!base) return 0;
    HGLOBAL handle = Entry(source)->pageHandles[page];
    int failed = 0;
    for (;;) {
      e = Entry(source);
      uint8_t* record = RecordAt(base, e, i);
      if (!match || match(record, word1, word2) == DBMS_EQUAL) {
        /* A record the destination did not take ends the clone as a failure,
           like a page that cannot be brought in. */
        if (!DBMSADD(destination, record, 0)) {
          failed = 1;
          break;
        }
        ++copied;
        if (copied == maxCount) stop = 1;
      }
      ++i;
      e = Entry(source);
      if (stop || !e || e->ownerWindow == 0 || i >= e->recordCount || SlotOfIndex(e, i) == 0)
        break;
    }
    e = Entry(source);
    if (e && e->ownerWindow != 0 && e->pageHandles[page] == handle) GlobalUnlock(handle);
    if (failed) return 0;
    if (!e || e->ownerWindow == 0) break;
  }
  /* A window may have closed the destination during the adds. */
  if (!LinkedSlot(destination)) return 0;
  if (sortAfter) DBMSSORT(destination, DBMSGETSORTFUNCTION(destination));
  /* The clone ends saved: a destination whose pages could not be written
     is a failed clone (the records copied stay in it, unsaved). */
  DBMSSAVEDB(destination);
  if (HasDirtyPages(RedirectHdb(destination))) return 0;
  return copied;
}
