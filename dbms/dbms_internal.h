/*
 * dbms_internal.h - the library's own records and steps, shared by its units.
 *
 * Not for applications (they include kesdbms.h). Every unit of the library
 * builds on what is here:
 *
 *   table.cpp     the DatabaseTable, HDB validation, slots, name resolution,
 *                 the change notice and the library's message boxes
 *   dbfile.cpp    the database file, page size, create/open/save/close,
 *                 making a page present, reloading and writing pages back,
 *                 the discard notification
 *   records.cpp   add, fetch, fetch pointer, modify, delete
 *   order.cpp     the sort function, DBMSSORT and the sorted insertion
 *   navigate.cpp  record numbers, the two searches, reset
 *
 * Re-entrancy: a change notice is sent with SendMessage and the receiving
 * window may call the library (even close the last database, which frees the
 * table) before the send returns. So no unit keeps a DatabaseEntry pointer
 * across SendChangeNotice: it calls Entry(hdb) again afterwards.
 */
#ifndef DBMS_INTERNAL_H
#define DBMS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kesdbms.h"

#define DBMS_SLOTS 100          /* slots 0..99; slot 0 is never handed out */
#define DBMS_MAX_PAGES 63       /* pages 1..63 per database */
#define DBMS_MAX_RECORDS 65535  /* the width of recordCount */
#define DBMS_FILE_NAME_SIZE 256 /* DatabaseEntry.fileName */
#define DBMS_WORK_NAME_SIZE 128 /* the work buffer of name resolution */
#define DBMS_PREFIX_SIZE 4      /* locator prefix at the front of a record */
#define DBMS_FILE_PREFIX_SIZE 8 /* dataVersion, recordCount, recordSize, headerWritten */
#define DBMS_PAGE_FLAGS 0x4142  /* GMEM_MOVEABLE|GMEM_ZEROINIT|GMEM_DISCARDABLE|GMEM_NOTIFY */
#define DBMS_DISCARDED 0x4000   /* GMEM_DISCARDED as GlobalFlags reports it */

/* One open database (or a link to one held by another application). */
typedef struct DatabaseEntry {
  char fileName[DBMS_FILE_NAME_SIZE]; /* full path, NUL-terminated; "" when free or a DDE client */
  uint16_t recordSize;                /* bytes of one record in memory, locator prefix included */
  uint16_t recordCount;               /* records in the database */
  HGLOBAL pageHandles[64];            /* RecordPage n at index n (1..63); 0 = not allocated */
  uint8_t pageDirty[64];              /* 1 when page n holds changes not yet in the file */
  uint16_t recordsPerPage;            /* pageSize / recordSize */
  DBMSSORTPROC sortFunction;          /* the application's compare function; 0 = none */
  HWND ownerWindow;                   /* non-zero while the slot is in use; gets change notices */
  HINSTANCE ownerInstance;            /* instance of ownerWindow's module (database slots) */
  uint16_t isDdeClient;               /* 1: a link to a database that serverSlot holds */
  uint16_t serverSlot;                /* HDB of the holding slot (DDE-client slots) */
  uint16_t dataVersion;               /* the application's data version, word 0 of the file */
  uint32_t headerSize;                /* bytes of the application header block in the file */
  uint16_t headerWritten;             /* word 3 of the file: 1 once the header block was written */
  uint16_t pageSize;                  /* bytes per RecordPage, 4096..32768 */
} DatabaseEntry;

/* ---- Library globals (table.cpp) ---------------------------------------- */

extern DatabaseEntry* g_dbTable; /* DatabaseTable address; null while no database is open */
extern HLOCAL g_dbTableHandle;   /* local-memory handle of the table block */
extern UINT g_pageAllocFlags;    /* flags of every RecordPage (re)allocation: 0x4142 */
extern uint16_t g_ddeClientSlots; /* DDE-client slots in use; 0 spares the change notice its
                                     search for linked slots */

/* ---- Table, handles and messages (table.cpp) ----------------------------- */

/* Bounded copy into a fixed buffer of `size` bytes: cut at size - 1 and
   always NUL-terminated. Returns 1 when src fitted whole, 0 when cut. */
int CopyText(char* dst, size_t size, const char* src);

/* An invalid HDB: every open database is closed and the application ends;
   it does not return. */
[[noreturn, gnu::cold]] void InvalidHdb(HDB hdb);

/* The slot of a valid HDB. For an invalid HDB every open database is closed
   and the application ends; it does not return. Every export starts here,
   so the check is inline. */
static inline DatabaseEntry* ValidateHdb(HDB hdb) {
  if (hdb != 0 && hdb < DBMS_SLOTS && g_dbTable && g_dbTable[hdb].ownerWindow != 0)
    return &g_dbTable[hdb];
  InvalidHdb(hdb);
}

/* The slot of hdb in the current table (re-read after every send). */
static inline DatabaseEntry* Entry(HDB hdb) { return g_dbTable ? &g_dbTable[hdb] : NULL; }

/* The HDB whose records a redirected export works on: the server slot for a
   DDE-client slot, hdb itself otherwise. */
HDB RedirectHdb(HDB hdb);

/* 1 for a database slot, and for a DDE-client slot whose server slot is
   still the open database it was linked to; 0 for a broken link, and for a
   slot not in use. Defined with the links in sharing.cpp. */
int DdeLinkIntact(HDB hdb);

/* The slot whose records hdb stands for: the server slot for a DDE-client
   slot with its link intact, hdb itself for a database slot; 0 for a broken
   link and for a slot not in use. No validation, so that a caller may ask
   again after a window had the chance to close the slot. */
[[gnu::noinline]] HDB LinkedSlot(HDB hdb);

/* The entry of every export that works on the database behind hdb:
   ValidateHdb (an invalid HDB ends the application), then LinkedSlot(hdb),
   0 when the export is to fail because the DDE link is broken. The exports
   that work on a slot's own records call ValidateHdb alone and forward or
   refuse a DDE-client slot themselves. */
static inline HDB EnterDb(HDB hdb) {
  /* A database's own slot has no link to check. */
  if (!ValidateHdb(hdb)->isDdeClient) return hdb;
  return LinkedSlot(hdb);
}

/* Slots 99 down to 1: the first free one, 0 when all are in use. */
HDB TakeFreeSlot(void);

/* Resolves a bare name against the directory of hwnd's module and writes
   the full path back into name (a 128-byte buffer). 0 when the result does
   not fit the 128-byte work buffer; name is then unchanged. */
int ResolveFileName(char* name, HWND hwnd);

/* Creates the table if there is none (the "Unable to Initialize DLL" box on
   failure): 1/0. ReleaseTable frees it when no slot is in use any more. */
int CreateTable(void);
void ReleaseTable(void);

/* WM_COMMAND DBMS_CHANGED to the slot's window and to every DDE-client slot
   linked to it. */
void SendChangeNotice(HDB hdb);

/* "Operation Failed: No memory", caption "Database DLL", the focus window as
   owner and the focus given back afterwards. */
void ReportNoMemory(void);

/* ---- Records and pages (dbfile.cpp) -------------------------------------- */

/* Page size for a record size: floor((r + 16) / 32) * 4096, at least 4096,
   at most 32768 in protected mode and 4096 in real mode. */
uint16_t PageSizeFor(uint16_t recordSize);

/* Record numbers: page i / recordsPerPage + 1, slot i mod recordsPerPage.
   Called for every record touched, so they are inline. */
static inline uint16_t PageOfIndex(const DatabaseEntry* e, uint16_t index) {
  return (uint16_t)(index / e->recordsPerPage + 1);
}
static inline uint16_t SlotOfIndex(const DatabaseEntry* e, uint16_t index) {
  return (uint16_t)(index % e->recordsPerPage);
}
static inline uint32_t LocatorOfIndex(const DatabaseEntry* e, uint16_t index) {
  return ((uint32_t)PageOfIndex(e, index) << 16) | SlotOfIndex(e, index);
}
/* Address of the record at index in its page, whose locked base is base. */
static inline uint8_t* RecordAt(uint8_t* base, const DatabaseEntry* e, uint16_t index) {
  return base + (uint32_t)SlotOfIndex(e, index) * e->recordSize;
}
/* Index of a record number, in unsigned 16-bit arithmetic. */
static inline uint16_t IndexOfLocator(const DatabaseEntry* e, uint32_t recordNumber) {
  return (uint16_t)((uint16_t)((recordNumber >> 16) - 1) * e->recordsPerPage +
                    (uint16_t)(recordNumber & 0xFFFF));
}
/* 1 when recordNumber names one of the database's records (16-bit checks).
   Pages beyond 63 never exist; the 16-bit index alone could wrap back into
   range for them. */
static inline int IsValidLocator(const DatabaseEntry* e, uint32_t recordNumber) {
  uint16_t page = (uint16_t)(recordNumber >> 16);
  uint16_t slot = (uint16_t)(recordNumber & 0xFFFF);
  if (page == 0 || slot >= e->recordsPerPage || page > DBMS_MAX_PAGES) return 0;
  return IndexOfLocator(e, recordNumber) < e->recordCount;
}
/* Writes the locator prefix (slot word, page word, little-endian). */
static inline void SetLocatorPrefix(uint8_t* record, uint32_t recordNumber) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(record, &recordNumber, 4);
#else
  record[0] = (uint8_t)(recordNumber & 0xFF);
  record[1] = (uint8_t)((recordNumber >> 8) & 0xFF);
  record[2] = (uint8_t)((recordNumber >> 16) & 0xFF);
  record[3] = (uint8_t)((recordNumber >> 24) & 0xFF);
#endif
}
/* The first and the last `piece` bytes of a record of `piece` to
   2 x `piece` bytes: two moves that overlap in the middle. */
static inline void CopyEnds(uint8_t* dst, const uint8_t* src, uint16_t size, size_t piece) {
  memcpy(dst, src, piece);
  memcpy(dst + size - piece, src + size - piece, piece);
}

/* Copies one record (or any short run of bytes that do not overlap) in a
   few fixed-size moves: records are short, and a call to the C library for
   each would cost more than the copy. A size that is not a multiple of the
   move copies its last piece once more, overlapping the one before. */
static inline void CopyRecord(uint8_t* dst, const uint8_t* src, uint16_t size) {
  if (size > 64) {
    size_t i = 0;
    for (; i + 32 <= size; i += 32) memcpy(dst + i, src + i, 32);
    if (i < size) memcpy(dst + size - 32, src + size - 32, 32);
    return;
  }
  if (size >= 32) return CopyEnds(dst, src, size, 32);
  if (size >= 16) return CopyEnds(dst, src, size, 16);
  if (size >= 8) return CopyEnds(dst, src, size, 8);
  if (size >= 4) return CopyEnds(dst, src, size, 4);
  for (size_t i = 0; i < size; ++i) dst[i] = src[i];
}

/* Byte offset of page n in the database file. */
int32_t PageFileOffset(const DatabaseEntry* e, uint16_t page);

/* 1 when page n has a handle and is not discarded. */
int IsPagePresent(const DatabaseEntry* e, uint16_t page);

/* Makes page n present: reloads it when its handle is 0 or it was discarded.
   1/0. */
int BringPageIn(HDB hdb, uint16_t page);

/* The "Code 2" (handle still 0) and "Code 3" (still discarded) checks that
   follow BringPageIn in the operations that read records; they report and
   let the operation go on. */
void CheckPage(HDB hdb, uint16_t page);

/* GlobalLock of page n; on failure reports "Operation Failed: No memory"
   and returns null. Every successful lock is paired with UnlockPage. */
uint8_t* LockPage(HDB hdb, uint16_t page);
static inline void UnlockPage(HDB hdb, uint16_t page) {
  HGLOBAL h = Entry(hdb)->pageHandles[page];
  if (h) GlobalUnlock(h);
}

/* AccessPage for a page that has no handle, or whose handle h (0 for none)
   could not be locked. */
uint8_t* AccessPageMiss(HDB hdb, uint16_t page, HGLOBAL h);

/* The whole page-access step: BringPageIn, CheckPage, LockPage. Null when the
   page cannot be reloaded (no message) or locked (the no-memory box). A
   page with a handle is locked straight away: GlobalLock of a discarded
   block fails and changes nothing, and the miss then tells a discarded page
   (reload it) from a lock that failed. Every record access starts here, so
   the common case, a present page, is inline. */
static inline uint8_t* AccessPage(HDB hdb, uint16_t page) {
  HGLOBAL h = Entry(hdb)->pageHandles[page];
  if (h) {
    uint8_t* base = (uint8_t*)GlobalLock(h);
    if (base) return base;
  }
  return AccessPageMiss(hdb, page, h);
}

/* Reloads page n from the file (allocating or re-allocating its block): 1/0. */
int ReloadPage(HDB hdb, uint16_t page);

/* Writes page n (and the file prefix) to the file and clears its dirty
   mark: 1, or 0 with the page still dirty and the file as it was. */
int WritePageBack(HDB hdb, uint16_t page);

/* Writes the dirty pages of a database slot and frees its pages and the
   slot (DBMSCLOSEDB without validation; also used when an invalid HDB
   closes everything). When the pages cannot be written and `keepOnFailure`
   is set, the slot stays open with them and the result is 0; otherwise 1. */
int CloseSlot(HDB hdb, int keepOnFailure);

/* 1 when a page of the database slot holds changes not yet in its file. */
int HasDirtyPages(HDB hdb);

/* Frees a database slot and its pages without writing anything. */
void DropSlot(HDB hdb);

/* ---- Writing a database file all or nothing (dbfile.cpp, journal.cpp) ---- */

/* Bytes to write at one place of a database file. */
typedef struct FileSpan {
  int32_t offset;      /* where the bytes go */
  uint32_t length;     /* how many */
  const uint8_t* data; /* the bytes; null: the data parts of `page`'s records */
  uint16_t page;       /* page whose records are written when data is null */
} FileSpan;

/* Writes the spans into the database file of slot hdb, in the order given,
   all or nothing: the old bytes go to the file's journal first (unless a
   conversion holds it), and any failure puts them back. 1, or 0 with the
   file as it was. */
int WriteFileSpans(HDB hdb, const FileSpan* spans, int count);

/* 1 when the file exists, 0 when DOS says there is no such file or path,
   -1 when the check itself failed (the file may well be there). */
int FileExists(const char* fileName);

/* Plays back a journal left beside fileName by a write that was cut short,
   and deletes it. 1 when the file can be read as it is (there was no
   journal, it was played back, or it is not this file's), 0 when a journal
   that must be played back could not be (the file must not be used). */
int RecoverFile(const char* fileName);

/* Copies the bytes of the spans that lie inside the old file (oldSize
   bytes; `whole`: all of it, spans ignored) from the open database file
   into a new journal beside it and commits the journal. 1/0; on failure no
   journal is left. */
int JournalWrite(const char* fileName, HFILE db, int32_t oldSize, const FileSpan* spans,
                 int count, int whole);
/* Deletes the journal of a write that is complete. 1/0. */
int JournalDelete(const char* fileName);
/* A conversion: journals the whole old file and holds the journal, so that
   every write to the file until JournalRelease is covered by it. Release
   with keep 0 deletes the journal (the new file is complete and
   committed); keep 1 leaves it for RecoverFile. */
int JournalHold(const char* fileName, HFILE db, int32_t oldSize);
int JournalRelease(const char* fileName, int keep);
/* 1 when a conversion holds the journal of the file (full DOS path). */
int JournalHeld(const char* dbName);
/* 1 when journaling is switched off (KESDBMS_JOURNAL=off, for measuring
   what it costs). */
int JournalingOff(void);

/* Writes the 8-byte file prefix from the entry at the file's current start. */
void WriteFilePrefix(HFILE file, const DatabaseEntry* e);

/* ---- Order (order.cpp) ---------------------------------------------------- */

/* Moves the record just appended at index recordCount - 1 back to its sorted
   place, sends the change notice and returns its final record number; 0 on
   failure (the database is then as it was before the add). */
uint32_t SortedInsertion(HDB hdb);

/* Compares two whole records with a sort function: DBMS_AFTER, DBMS_BEFORE
   or DBMS_EQUAL (any other answer counts as DBMS_BEFORE). */
uint16_t CallSort(DBMSSORTPROC f, void* first, void* second);

/* ---- Version conversion (convert.cpp) ------------------------------------ */

/* Converts fileName (stored version oldVersion) to the version asked for
   and returns the HDB of the converted, open database, 0 on failure.
   *held (1 when the caller holds the file) is let go, and set to 0, when
   the old file is deleted: the converted database holds its new file. */
HDB ConvertDatabase(char* fileName, uint16_t recordSize, uint16_t headerSize, HWND hwnd,
                    uint16_t dataVersion, DBMSSORTPROC sortFunction,
                    DBMSRECORDCONVERTPROC recordConverter, DBMSHEADERCONVERTPROC headerConverter,
                    DBMSOLDHEADERSIZEPROC oldHeaderSize, uint16_t oldVersion, int* held);

#endif /* DBMS_INTERNAL_H */
