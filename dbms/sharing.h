/*
 * sharing.h - the library's own view of DDE-client slots (sharing.cpp), for
 * the units that serve a client slot.
 *
 * A DDE-client slot stands for a database that another slot (its server
 * slot) holds for another application. The link is made by DBMSCREATEDDE_DB
 * and remembers which open database it was made to: the server slot's
 * window, instance, file name and record size. Once the server slot has been
 * closed, or reused for another database, the link is broken and every
 * operation through the client slot fails (0) instead of reaching whatever
 * the slot now holds.
 */
#ifndef DBMS_SHARING_H
#define DBMS_SHARING_H

#include "dbms_internal.h"

/* The record operations of a DDE-client slot, forwarded to the server's
   window (DBMSADD, DBMSFETCH, DBMSMODIFY, DBMSDELETE on a client slot):
   the server's answer, 0 for a broken link or when the application's
   window did not pass DBMS_DDE_BEGIN on. Kept out of line: folded into an
   export, their message exchange would cost every call of a database's
   own slot its registers. */
[[gnu::noinline]] uint32_t DdeForwardAdd(HDB client, void* record, uint16_t keepSorted);
[[gnu::noinline]] uint16_t DdeForwardFetch(HDB client, void* buffer, uint32_t recordNumber);
[[gnu::noinline]] uint32_t DdeForwardModify(HDB client, void* record, uint32_t recordNumber,
                                            uint16_t resort);
[[gnu::noinline]] uint32_t DdeForwardDelete(HDB client, uint32_t recordNumber,
                                            uint16_t returnNext);

/* DBMSENUMERATEALLDATA on a DDE-client slot: each record of the server's
   database is fetched through the three-message exchange and handed to the
   callback as a copy. A null callback gives the server's record count
   without any message. */
uint16_t DdeForwardEnumerate(HDB client, DBMSENUMPROC callback, uint16_t word);

#endif /* DBMS_SHARING_H */
