/*
 * convert.cpp - opening a file written under another data version.
 *
 * DBMSCREATEDB hands a file over to ConvertDatabase when the file's stored
 * data version is not 0 and differs from the one the application asks for.
 * The conversion is built from the library's own exports:
 *
 *   1  the old header size: the application's oldHeaderSize function, or
 *      (without one) the header size it opens with, when the file is long
 *      enough to hold that header and all its records; else no conversion
 *   2  work blocks for the new record and the new header
 *   3  the file is copied to a temporary file (GetTempFileName, "TM"), its
 *      whole contents go to its journal, which the conversion holds until
 *      the end, and it is deleted               - failure: file untouched
 *   4  the copy is opened as the old database (its stored record size)
 *   5  work blocks for the old record and the old header
 *   6  the new database is created under the file's own name
 *   7  the four work blocks are locked
 *   8  the header block is carried across (through headerConverter)
 *   9  every record is carried across in physical order (through
 *      recordConverter), appended without sorted insertion
 *  10  the old database is closed, the new one saved, the saved file read
 *      back and checked against what was carried across, the copy deleted
 *
 * Any failure from step 4 on plays the journal back, which restores the
 * file byte for byte, and deletes the copy: afterwards either the file is
 * as it was, or the conversion is complete. A process killed on the way
 * leaves the journal, and the next open plays it back the same way (the
 * temporary copy is then left in the temporary directory). The journal is
 * deleted only once the new file is saved, checked and on the disk. A
 * header or record that cannot be moved is a failure like any other:
 * nothing is dropped on the way.
 *
 * Old records and headers larger than the new ones are cut to the new size
 * (when no converter is given); smaller ones leave the rest of the new block
 * as it was. The new-record block is zeroed once, when it is allocated, so
 * bytes that a converter leaves alone keep the previous record's values.
 */
#include <string.h>

#include <win16/filehold.h>

#include "dbms_internal.h"

#define DBMS_WORK_FLAGS (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE) /* 0x2042 */
#define DBMS_TEMP_NAME_SIZE 144 /* GetTempFileName's buffer */
#define DBMS_VERIFY_CHUNK 4096

/* One work block: its handle and, while locked, its address. */
typedef struct WorkBlock {
  HGLOBAL handle; /* 0 until allocated */
  uint8_t* data;  /* null while not locked */
} WorkBlock;

/* The state of one conversion. */
typedef struct Conversion {
  char* fileName;                       /* the database file (the caller's buffer) */
  char tempName[DBMS_TEMP_NAME_SIZE];   /* the temporary copy; "" until made */
  WorkBlock newRecord;                  /* recordSize + 1 bytes */
  WorkBlock newHeader;                  /* headerSize + 1 bytes */
  WorkBlock oldRecord;                  /* old recordSize + 1 bytes */
  WorkBlock oldHeader;                  /* old header size + 1 bytes */
  HDB oldDb;                            /* the temporary copy, open; 0 when not */
  HDB newDb;                            /* the new database, open; 0 when not */
  uint16_t oldHeaderSize;               /* header size of files of the old version */
  uint16_t oldRecordSize;               /* record size of the old database */
  uint16_t recordSize;                  /* of the new database */
  uint16_t headerSize;                  /* of the new database */
  uint16_t recordsCarried;              /* records added to the new database */
  uint16_t headerCarried;               /* 1 when the header block was written */
  uint64_t headerSum;                   /* FNV-1a of the header block written */
  uint64_t recordSum;                   /* FNV-1a of the data parts added, in order */
} Conversion;

#define FNV_OFFSET 1469598103934665603ULL
#define FNV_PRIME 1099511628211ULL

static uint64_t Fnv(uint64_t sum, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sum ^= p[i];
    sum *= FNV_PRIME;
  }
  return sum;
}

static uint16_t WordAt(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

static int AllocBlock(WorkBlock* b, uint32_t bytes) {
  b->handle = GlobalAlloc(DBMS_WORK_FLAGS, bytes);
  b->data = NULL;
  return b->handle != 0;
}

static int LockBlock(WorkBlock* b) {
  if (b->handle && !b->data) b->data = (uint8_t*)GlobalLock(b->handle);
  return b->data != NULL;
}

static void FreeBlock(WorkBlock* b) {
  if (b->data) GlobalUnlock(b->handle);
  if (b->handle) GlobalFree(b->handle);
  b->handle = 0;
  b->data = NULL;
}

static void FreeBlocks(Conversion* c) {
  FreeBlock(&c->newRecord);
  FreeBlock(&c->newHeader);
  FreeBlock(&c->oldRecord);
  FreeBlock(&c->oldHeader);
}

/* 1 when a slot in use holds the file. */
static int IsOpenAnywhere(const char* fileName) {
  for (HDB i = 1; i < DBMS_SLOTS && g_dbTable; ++i) {
    const DatabaseEntry* e = Entry(i);
    if (e->ownerWindow != 0 && lstrcmp(e->fileName, fileName) == 0) return 1;
  }
  return 0;
}

/* Step 1 without an oldHeaderSize function: the header size the
   application opens with, provided the file can hold that header and all
   the records its prefix counts. 1 with *size set, 0 when the file does not
   fit that size (it is then not converted). */
static int GuessOldHeaderSize(const char* fileName, uint16_t headerSize, uint16_t* size) {
  OFSTRUCT of;
  HFILE file = OpenFile(fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  int got = _lread(file, prefix, sizeof prefix);
  LONG length = _llseek(file, 0, 2);
  _lclose(file);
  if (got != (int)sizeof prefix || length == HFILE_ERROR) return 0;
  uint16_t count = WordAt(prefix + 2);
  uint16_t recordSize = WordAt(prefix + 4);
  uint32_t data = recordSize > DBMS_PREFIX_SIZE ? (uint32_t)(recordSize - 4) : 0;
  uint64_t needed = DBMS_FILE_PREFIX_SIZE + (uint64_t)headerSize + (uint64_t)count * data;
  if (needed > (uint64_t)length) return 0;
  *size = headerSize;
  return 1;
}

/* Deletes the temporary copy; a delete that fails is tried once more, so
   that no copy is left behind by a passing failure. */
static void DeleteTemp(const Conversion* c) {
  if (!DBMSDOSDELETE(c->tempName)) DBMSDOSDELETE(c->tempName);
}

/* Puts the file back from its journal and deletes the temporary copy. The
   databases opened so far are dropped first, unwritten. Should the journal
   not play back (twice), it stays for the next open and the temporary copy
   is kept as well. */
static HDB Restore(Conversion* c) {
  FreeBlocks(c);
  if (c->newDb) DropSlot(c->newDb);
  c->newDb = 0;
  if (c->oldDb) DropSlot(c->oldDb);
  c->oldDb = 0;
  JournalRelease(c->fileName, 1);
  if (RecoverFile(c->fileName) || RecoverFile(c->fileName)) DeleteTemp(c);
  return 0;
}

/* The new file goes to the disk before the journal goes (a save commits
   only what it wrote, and pages written before under memory pressure were
   written with the journal held). */
static int CommitNew(const char* fileName) {
  OFSTRUCT of;
  HFILE file = OpenFile(fileName, &of, OF_READWRITE);
  if (file == HFILE_ERROR) return 0;
  int ok = DosCommitFile(file);
  if (_lclose(file) == HFILE_ERROR) ok = 0;
  return ok;
}

/* Step 3 between the copy and the delete: the whole file into its journal,
   held until the conversion ends. */
static int HoldJournal(const char* fileName) {
  OFSTRUCT of;
  HFILE file = OpenFile(fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  LONG size = _llseek(file, 0, 2);
  int ok = size != HFILE_ERROR && JournalHold(fileName, file, size);
  _lclose(file);
  return ok;
}

/* Step 8. 0 when a header that the old file holds could not be carried. */
static int CarryHeader(Conversion* c, DBMSHEADERCONVERTPROC headerConverter,
                       uint16_t oldVersion) {
  int hasHeader = Entry(c->oldDb)->headerWritten != 0;
  if (!DBMSREADHEADER(c->oldDb, c->oldHeader.data)) return !hasHeader;
  if (headerConverter) {
    headerConverter(c->oldHeader.data, c->newHeader.data, oldVersion);
  } else {
    uint16_t n = c->oldHeaderSize < c->headerSize ? c->oldHeaderSize : c->headerSize;
    memcpy(c->newHeader.data, c->oldHeader.data, n);
  }
  if (!DBMSWRITEHEADER(c->newDb, c->newHeader.data)) return 0;
  c->headerCarried = 1;
  c->headerSum = Fnv(FNV_OFFSET, c->newHeader.data, c->headerSize);
  return 1;
}

/* Step 9. 0 when a record could not be fetched or added. */
static int CarryRecords(Conversion* c, DBMSRECORDCONVERTPROC recordConverter,
                        uint16_t oldVersion) {
  uint16_t keep = c->oldRecordSize < c->recordSize ? c->oldRecordSize : c->recordSize;
  c->recordSum = FNV_OFFSET;
  for (uint32_t r = DBMSFINDFIRSTRECORDNUMBER(c->oldDb); r;
       r = DBMSNEXTRECORDNUMBER(c->oldDb, r, 0)) {
    if (!DBMSFETCH(c->oldDb, c->oldRecord.data, r)) return 0;
    if (recordConverter) recordConverter(c->oldRecord.data, c->newRecord.data, oldVersion);
    else memcpy(c->newRecord.data, c->oldRecord.data, keep);
    c->recordSum = Fnv(c->recordSum, c->newRecord.data + DBMS_PREFIX_SIZE,
                       (size_t)(c->recordSize - DBMS_PREFIX_SIZE));
    if (!DBMSADD(c->newDb, c->newRecord.data, 0)) return 0;
    ++c->recordsCarried;
  }
  return 1;
}

/* Hashes `bytes` bytes from the file's position. 1 when all could be read. */
static int SumFromFile(HFILE file, uint32_t bytes, uint64_t* sum) {
  uint8_t chunk[DBMS_VERIFY_CHUNK];
  while (bytes > 0) {
    UINT n = (UINT)(bytes < sizeof chunk ? bytes : sizeof chunk);
    if (_lread(file, chunk, n) != (int)n) return 0;
    *sum = Fnv(*sum, chunk, n);
    bytes -= n;
  }
  return 1;
}

/* Step 10: the saved file holds the new prefix, the header written and the
   records added, byte for byte. */
static int VerifySaved(const Conversion* c, uint16_t dataVersion) {
  OFSTRUCT of;
  HFILE file = OpenFile(c->fileName, &of, OF_READ);
  if (file == HFILE_ERROR) return 0;
  uint8_t prefix[DBMS_FILE_PREFIX_SIZE];
  int ok = _lread(file, prefix, sizeof prefix) == (int)sizeof prefix &&
           WordAt(prefix + 0) == dataVersion && WordAt(prefix + 2) == c->recordsCarried &&
           WordAt(prefix + 4) == c->recordSize && WordAt(prefix + 6) == c->headerCarried;
  if (ok && c->headerCarried) {
    uint64_t sum = FNV_OFFSET;
    ok = SumFromFile(file, c->headerSize, &sum) && sum == c->headerSum;
  }
  if (ok) {
    uint64_t sum = FNV_OFFSET;
    ok = _llseek(file, DBMS_FILE_PREFIX_SIZE + (LONG)c->headerSize, 0) ==
             DBMS_FILE_PREFIX_SIZE + (LONG)c->headerSize &&
         SumFromFile(file, (uint32_t)c->recordsCarried * (uint32_t)(c->recordSize - 4), &sum) &&
         sum == c->recordSum;
  }
  _lclose(file);
  return ok;
}

HDB ConvertDatabase(char* fileName, uint16_t recordSize, uint16_t headerSize, HWND hwnd,
                    uint16_t dataVersion, DBMSSORTPROC sortFunction,
                    DBMSRECORDCONVERTPROC recordConverter, DBMSHEADERCONVERTPROC headerConverter,
                    DBMSOLDHEADERSIZEPROC oldHeaderSize, uint16_t oldVersion, int* held) {
  /* A file that a slot holds open is not replaced under it: the other
     application would go on writing the old layout into the new file. */
  if (IsOpenAnywhere(fileName)) return 0;
  if (recordSize <= DBMS_PREFIX_SIZE) return 0; /* the new database needs a record size */

  Conversion conv;
  Conversion* c = &conv;
  memset(c, 0, sizeof *c);
  c->fileName = fileName;
  c->recordSize = recordSize;
  c->headerSize = headerSize;

  /* 1 */
  if (oldHeaderSize) c->oldHeaderSize = oldHeaderSize(oldVersion);
  else if (!GuessOldHeaderSize(fileName, headerSize, &c->oldHeaderSize)) return 0;

  /* 2 */
  if (!AllocBlock(&c->newRecord, (uint32_t)recordSize + 1) ||
      !AllocBlock(&c->newHeader, (uint32_t)headerSize + 1)) {
    FreeBlocks(c);
    return 0;
  }

  /* 3 */
  if (GetTempFileName(0, "TM", 0, c->tempName) == 0) {
    FreeBlocks(c);
    return 0;
  }
  if (!DBMSDOSCOPY(fileName, c->tempName) || !HoldJournal(fileName)) {
    DeleteTemp(c);
    FreeBlocks(c);
    return 0;
  }
  /* Holds go by name: one kept over the delete would stay on the deleted
     file, and the new file in its place would go unheld. The new database
     takes its own hold when it creates the file. */
  if (*held) FileRelease(fileName);
  *held = 0;
  if (!DBMSDOSDELETE(fileName)) {
    JournalRelease(fileName, 0);
    DeleteTemp(c);
    FreeBlocks(c);
    return 0;
  }

  /* 4: the versions agree, so opening the copy converts nothing again; with
     no sort function it is not sorted. */
  c->oldDb = DBMSCREATEDB(c->tempName, 0, c->oldHeaderSize, hwnd, oldVersion, NULL, NULL, NULL,
                          NULL);
  if (!c->oldDb) return Restore(c);
  c->oldRecordSize = Entry(c->oldDb)->recordSize;

  /* 5 */
  if (!AllocBlock(&c->oldRecord, (uint32_t)c->oldRecordSize + 1) ||
      !AllocBlock(&c->oldHeader, (uint32_t)c->oldHeaderSize + 1))
    return Restore(c);

  /* 6: the file is gone, so this creates it afresh (its prefix only). */
  c->newDb = DBMSCREATEDB(fileName, recordSize, headerSize, hwnd, dataVersion, sortFunction, NULL,
                          NULL, NULL);
  if (!c->newDb) return Restore(c);

  /* 7 */
  if (!LockBlock(&c->newRecord) || !LockBlock(&c->newHeader) || !LockBlock(&c->oldRecord) ||
      !LockBlock(&c->oldHeader))
    return Restore(c);

  /* 8, 9 */
  if (!CarryHeader(c, headerConverter, oldVersion)) return Restore(c);
  if (!CarryRecords(c, recordConverter, oldVersion)) return Restore(c);

  /* 10: the save commits the new file to the disk; only then does the
     journal go. */
  FreeBlocks(c);
  DropSlot(c->oldDb); /* read only: nothing to write */
  c->oldDb = 0;
  DBMSSAVEDB(c->newDb); /* 0 also when the pages went to the file before */
  if (HasDirtyPages(c->newDb) || !CommitNew(c->fileName)) return Restore(c);
  if (!VerifySaved(c, dataVersion)) return Restore(c);
  if (!JournalRelease(fileName, 0)) return Restore(c);
  DeleteTemp(c);
  return c->newDb;
}
