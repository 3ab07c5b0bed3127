/*
 * enumerate.cpp - every record of a database, in physical order, handed to
 * an application callback.
 *
 * On a database slot the callback gets the stored record in its locked page
 * (valid for the call only; changes made through it are not marked for
 * saving). The page is locked and unlocked for every record, so that Windows
 * may discard pages between callbacks. On a DDE-client slot
 * DBMSENUMERATEALLDATA goes through the three-message exchange and the
 * callback gets a copy (sharing.cpp); DBMSENUMERATEALLDATAEX works on the
 * slot's own records only, and a client slot has none.
 */
#include "dbms_internal.h"
#include "sharing.h"

/* Calls one of the two callbacks for each record. The number of calls made,
   or 0 when a page could not be reloaded (no message) or locked (the
   no-memory box). */
static uint16_t EnumerateSlot(HDB hdb, DBMSENUMPROC callback, DBMSENUMEXPROC callbackEx,
                              uint16_t word1, uint16_t word2, uint16_t word3) {
  uint16_t calls = 0;
  for (uint16_t i = 0;; ++i) {
    /* The callback may change or close the database: the table is read
       afresh for every record. */
    DatabaseEntry* e = Entry(hdb);
    if (!e || e->ownerWindow == 0 || i >= e->recordCount) return calls;
    uint16_t page = PageOfIndex(e, i);
    if (!BringPageIn(hdb, page)) return 0;
    CheckPage(hdb, page);
    uint8_t* base = LockPage(hdb, page);
    if (!base) return 0;
    e = Entry(hdb);
    HGLOBAL handle = e->pageHandles[page];
    uint8_t* record = RecordAt(base, e, i);
    if (callback) callback(record, word1);
    else callbackEx(record, word1, word2, word3);
    e = Entry(hdb);
    if (e && e->ownerWindow != 0 && e->pageHandles[page] == handle) GlobalUnlock(handle);
    ++calls;
  }
}

KESDBMS_API uint16_t DBMSENUMERATEALLDATA(HDB hdb, DBMSENUMPROC callback, uint16_t word) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (e->isDdeClient) return DdeForwardEnumerate(hdb, callback, word);
  if (!callback) return e->recordCount;
  return EnumerateSlot(hdb, callback, NULL, word, 0, 0);
}

KESDBMS_API uint16_t DBMSENUMERATEALLDATAEX(HDB hdb, DBMSENUMEXPROC callback, uint16_t word1,
                                            uint16_t word2, uint16_t word3) {
  DatabaseEntry* e = ValidateHdb(hdb);
  if (!callback || e->isDdeClient) return e->recordCount; /* a client slot holds none: 0 */
  return EnumerateSlot(hdb, NULL, callback, word1, word2, word3);
}
