/*
 * kesdbms.h - KESDBMS, the record database library: what applications call.
 *
 * Conventions (they hold for every function below):
 *  - Usable from C and C++. Every export has C linkage.
 *  - An HDB is the 16-bit number (1..99) of the database's slot in the
 *    library's table, which every application shares. Handing any export an
 *    HDB that is 0, above 99 or names a free slot closes every open database
 *    of every application (dirty pages are written) and ends the calling
 *    application through FatalAppExit; no export returns an error for it.
 *  - A record number is a 32-bit RecordLocator: high word the page (1..63),
 *    low word the slot within the page (from 0). The first record of every
 *    non-empty database is 0x10000. 0 means "no record".
 *  - Records are recordSize bytes. The first 4 bytes belong to the library:
 *    the locator prefix, which holds the record's own record number (slot
 *    word, then page word). Whatever a caller puts there is replaced when the
 *    record is stored; a fetched record carries its record number there.
 *    The database file stores only the recordSize - 4 data bytes.
 *  - 16-bit results are uint16_t; 1 means success, 0 failure or "none".
 *  - Buffers and callbacks are the caller's; the library keeps no pointer to
 *    a buffer after the call returns. Record pointers handed to callbacks are
 *    valid only for the length of the call.
 *  - A file name buffer given to DBMSCREATEDB or DBMSHDBGIVENFILENAME must
 *    hold 128 bytes: a bare name (no backslash, no colon) is resolved against
 *    the directory of the calling window's module and the full path is
 *    written back into it. A name whose full path would not fit in 127
 *    characters is refused (result 0, nothing written).
 *  - After every change to a database the library sends WM_COMMAND with
 *    wParam DBMS_CHANGED and the HDB in lParam to the window given to
 *    DBMSCREATEDB (and to the window of every application sharing it).
 *  - Record pages are discardable memory. Every application that opens a
 *    database installs DBMSNOTIFYPROC for its task with GlobalNotify, so that
 *    changed pages are written to the file before Windows discards them.
 */
#ifndef KESDBMS_H
#define KESDBMS_H

#include <stdint.h>

#include <windows.h>

#ifdef __cplusplus
#define KESDBMS_API extern "C" __attribute__((visibility("default")))
#else
#define KESDBMS_API __attribute__((visibility("default")))
#endif

/* ---- Handles and values ------------------------------------------------ */

typedef uint16_t HDB; /* slot number of an open database, 1..99 */

/* Results of a sort function. Any other value counts as DBMS_BEFORE. */
#define DBMS_AFTER 0  /* the first record sorts after the second */
#define DBMS_BEFORE 1 /* the first record sorts before the second */
#define DBMS_EQUAL 2  /* equal in sort order; also "this record matches" */

/* wParam of the WM_COMMAND change notice; lParam holds the HDB. */
#define DBMS_CHANGED 30000

/* wParam values of the WM_COMMAND messages through which an application
   works on a database that another application holds open. The window given
   to DBMSCREATEDB passes them to DBMS_DDE_PROC and returns its result. */
#define DBMS_DDE_BEGIN 64000
#define DBMS_DDE_TRANSFER 64001
#define DBMS_DDE_END 64002

/* ---- Callbacks ---------------------------------------------------------- */

/* Sort function: compares two whole records (locator prefix first) and
   returns DBMS_AFTER, DBMS_BEFORE or DBMS_EQUAL. May be called twice with
   the same pair: it must answer the same way each time. */
typedef uint16_t (*DBMSSORTPROC)(void* first, void* second);

/* Match function: DBMS_EQUAL (2) selects the record; the two words are the
   caller's, passed through in the order given. */
typedef uint16_t (*DBMSMATCHPROC)(void* record, uint16_t word1, uint16_t word2);

/* Action function of DBMSFIND: called for each matching record. */
typedef void (*DBMSACTIONPROC)(void* record, uint16_t word);

/* Enumeration callbacks of DBMSENUMERATEALLDATA and DBMSENUMERATEALLDATAEX. */
typedef void (*DBMSENUMPROC)(void* record, uint16_t word);
typedef void (*DBMSENUMEXPROC)(void* record, uint16_t word1, uint16_t word2, uint16_t word3);

/* Data version conversion (a file written under another data version is
   converted when it is opened): */
/* fills the new record's data part from the old record */
typedef void (*DBMSRECORDCONVERTPROC)(void* oldRecord, void* newRecord, uint16_t oldVersion);
/* fills the new header block from the old one */
typedef void (*DBMSHEADERCONVERTPROC)(void* oldHeader, void* newHeader, uint16_t oldVersion);
/* the header size that files of oldVersion have */
typedef uint16_t (*DBMSOLDHEADERSIZEPROC)(uint16_t oldVersion);

/* ---- Library and handles ------------------------------------------------ */

/* Library exit: returns 1; open databases are neither saved nor freed. */
KESDBMS_API int WEP(int exitType);

/* Version of the library: 1. */
KESDBMS_API uint32_t DBMSVERSION(void);

/* The lowest HDB whose file name equals fileName (after resolution; the
   buffer receives the full path, see the conventions), 0 when none. Names are
   compared exactly, with regard to case. */
KESDBMS_API HDB DBMSHDBGIVENFILENAME(char* fileName, HWND hwnd);

/* ---- Database files ----------------------------------------------------- */

/* The data version stored in the file (its first word); 0 when the file does
   not exist. The name is used as given. */
KESDBMS_API uint16_t DBMSGETDATAVERSION(const char* fileName);

/* Creates fileName (new file: its 8-byte prefix only) or opens it (its
   records are loaded and sorted with sortFunction), and returns its HDB;
   0 on failure. A file that is there but cannot be checked or read whole
   is a failure (0), never taken for a new, empty database; an empty file
   (0 bytes) is a new one. recordSize includes the 4-byte locator prefix and must be
   above 4. hwnd receives the change notices. The last three callbacks are
   used only when the file holds another, non-zero data version. */
KESDBMS_API HDB DBMSCREATEDB(char* fileName, uint16_t recordSize, uint16_t headerSize, HWND hwnd,
                             uint16_t dataVersion, DBMSSORTPROC sortFunction,
                             DBMSRECORDCONVERTPROC recordConverter,
                             DBMSHEADERCONVERTPROC headerConverter,
                             DBMSOLDHEADERSIZEPROC oldHeaderSize);

/* Writes the changed pages: 1 when the database is empty or a page was
   written, 0 when it has records and nothing was changed, and 0 when the
   pages could not be written (they stay changed, and the next save writes
   them). A write is all or nothing: a process killed during it, or a
   failure, leaves the file as it was before (the journal beside it, NAME.~EX,
   is played back by the next open) or as it is after. */
KESDBMS_API uint16_t DBMSSAVEDB(HDB hdb);

/* Writes the changed pages, frees the database and its slot: 1. When the
   changed pages cannot be written the result is 0 and nothing is freed: the
   HDB stays open with its records, to be saved or closed again. */
KESDBMS_API uint16_t DBMSCLOSEDB(HDB hdb);

/* Discard notification for record pages: install with GlobalNotify. Writes
   a changed page and answers 1 (discard allowed); 0 for a block that is not
   a record page. */
KESDBMS_API BOOL DBMSNOTIFYPROC(HGLOBAL hglbl);

/* ---- Records ------------------------------------------------------------ */

/* Appends a record (recordSize bytes); with keepSorted and a sort function
   it is moved to its sorted place. Its record number, or 0. */
KESDBMS_API uint32_t DBMSADD(HDB hdb, void* record, uint16_t keepSorted);

/* Copies record recordNumber (recordSize bytes) into buffer: 1, or 0. On an
   HDB that works on a database another application holds open, a record
   that does not exist is 0 as well, and the buffer is left untouched (not
   filled with zero bytes). */
KESDBMS_API uint16_t DBMSFETCH(HDB hdb, void* buffer, uint32_t recordNumber);

/* Address of the stored record, for reading; its page stays locked until
   DBMSRELEASEPOINTER. 0 when the record does not exist. */
KESDBMS_API void* DBMSFETCHPOINTER(HDB hdb, uint32_t recordNumber);

/* Unlocks the page that DBMSFETCHPOINTER locked: 0. */
KESDBMS_API uint32_t DBMSRELEASEPOINTER(HDB hdb, uint32_t recordNumber);

/* Replaces a record in place (resort 0: returns recordNumber, or 0), or
   deletes it and adds the new contents with sorted insertion (resort
   non-zero: returns the new record number, or 0 with the old record still
   there). On an HDB that works on a database another application holds
   open, the result is 1 when the change was made and 0 when it was not. */
KESDBMS_API uint32_t DBMSMODIFY(HDB hdb, void* record, uint32_t recordNumber, uint16_t resort);

/* Deletes a record; later records move one place forward. Returns a
   neighbour: returnNext non-zero the record now in its place (or the first
   record when the last was deleted), returnNext 0 the record before it (or
   the new last record when the first was deleted); 0 when none is left. */
KESDBMS_API uint32_t DBMSDELETE(HDB hdb, uint32_t recordNumber, uint16_t returnNext);

/* ---- Order -------------------------------------------------------------- */

/* Sorts the whole database with sortFunction, which becomes the database's
   sort function. A database without a sort function is left alone (1).
   0 when a page could not be reloaded or locked during the sort: the
   records are then only partly sorted (none is lost). */
KESDBMS_API uint16_t DBMSSORT(HDB hdb, DBMSSORTPROC sortFunction);

/* Sets the sort function used by sorted insertion; returns the previous one.
   The records are not re-sorted. */
KESDBMS_API DBMSSORTPROC DBMSSETSORTFUNCTION(HDB hdb, DBMSSORTPROC sortFunction);
KESDBMS_API DBMSSORTPROC DBMSGETSORTFUNCTION(HDB hdb);

/* ---- Navigation and search ---------------------------------------------- */

KESDBMS_API uint32_t DBMSFINDFIRSTRECORDNUMBER(HDB hdb);
KESDBMS_API uint32_t DBMSFINDLASTRECORDNUMBER(HDB hdb);
/* The following / preceding record number; past an end: the other end with
   wrap non-zero, else 0. 0 for a record number that does not exist. */
KESDBMS_API uint32_t DBMSNEXTRECORDNUMBER(HDB hdb, uint32_t recordNumber, uint16_t wrap);
KESDBMS_API uint32_t DBMSPREVRECORDNUMBER(HDB hdb, uint32_t recordNumber, uint16_t wrap);
/* Record number of a 0-based position, not checked against the count. */
KESDBMS_API uint32_t DBMSFINDRECORDNUMBERABS(HDB hdb, uint16_t position);
/* First record for which match answers DBMS_EQUAL, or 0. */
KESDBMS_API uint32_t DBMSFINDRECORDNUMBER(HDB hdb, DBMSMATCHPROC match, uint16_t word1,
                                          uint16_t word2);
/* Calls action for each matching record, at most maxCount times (0: no
   limit); the number of records acted on. */
KESDBMS_API uint16_t DBMSFIND(HDB hdb, uint16_t maxCount, DBMSACTIONPROC action,
                              DBMSMATCHPROC match, uint16_t matchWord1, uint16_t matchWord2,
                              uint16_t actionWord);
/* Empties the database and its file (the 8-byte prefix only): 1. */
KESDBMS_API uint16_t DBMSRESET(HDB hdb);

/* ---- Header, enumeration, clone and utilities ---------------------------- */

/* Writes the header block (all or nothing, as a save): 1, or 0 when it did
   not reach the file. */
KESDBMS_API uint16_t DBMSWRITEHEADER(HDB hdb, void* header);
KESDBMS_API uint16_t DBMSREADHEADER(HDB hdb, void* buffer);
KESDBMS_API uint16_t DBMSGETHEADERONLY(const char* fileName, void* buffer, uint16_t count);
KESDBMS_API uint16_t DBMSENUMERATEALLDATA(HDB hdb, DBMSENUMPROC callback, uint16_t word);
KESDBMS_API uint16_t DBMSENUMERATEALLDATAEX(HDB hdb, DBMSENUMEXPROC callback, uint16_t word1,
                                            uint16_t word2, uint16_t word3);
/* Appends the source's records (those match selects; at most maxCount, 0:
   all) to the destination, sorts it when asked, and saves it: the number
   copied, or 0 when a page could not be read or the destination could not
   take or save the records (those copied stay in it, unsaved). */
KESDBMS_API uint16_t DBMSCLONE(HDB source, HDB destination, uint16_t maxCount,
                               DBMSMATCHPROC match, uint16_t word1, uint16_t word2,
                               uint16_t sortAfter);
/* Saves the database and names its file and a backup of it on `drive`
   (drive letter, the file's own name): 1, or 0 when the save could not
   write every change (a backup would miss them). */
KESDBMS_API uint16_t DBMSGETBACKUPFILENAME(HDB hdb, uint16_t drive, char* nameBuffer,
                                           char* backupBuffer);
KESDBMS_API uint16_t DBMSDOSCOPY(const char* source, const char* destination);
KESDBMS_API uint16_t DBMSDOSDELETE(const char* fileName);
KESDBMS_API void DBMSGETDATE(uint16_t* day, uint16_t* month, uint16_t* year);

/* ---- Sharing a database between applications ----------------------------- */

KESDBMS_API LRESULT DBMS_DDE_PROC(WPARAM wParam, LPARAM lParam);
KESDBMS_API HDB DBMSCREATEDDE_DB(HDB server, HWND hwnd);
KESDBMS_API uint16_t DBMSISDBDDE(HDB hdb);

#endif /* KESDBMS_H */
