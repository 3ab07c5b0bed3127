/*
 * journal.cpp - the rollback journal that makes every write of a database
 * file all or nothing.
 *
 * Before the library overwrites any byte of a database file, it copies the
 * bytes about to be replaced into the file's journal, commits the journal
 * to the disk (DOS function 68h) and closes it. Then it writes the
 * database, commits it, and deletes the journal. A journal found beside a
 * database ("hot") means a write was cut short: the next open (and every
 * other call that reads the file by name) first copies the old bytes back,
 * cuts the file to its old size, and deletes the journal. The database is
 * therefore always as it was before a save or as it is after it, never a
 * mixture. The database file format does not change: older builds ignore
 * the journal, and files written by them have none.
 *
 * Name: beside the database, the same base name, the extension '~'
 * followed by the first two characters of the database's extension, so a
 * DOS name stays a DOS name: C:\DATA\ADDR.DB has C:\DATA\ADDR.~DB,
 * C:\DATA\ADDR has C:\DATA\ADDR.~. A journal names its database inside, so
 * two databases that share a journal name (ADDR.DAT and ADDR.DAX) never
 * play back each other's; while a journal of the other one is there, a
 * save waits for it (fails) rather than overwrite it. A file at the
 * journal's name that is not a journal is never touched.
 *
 * Journal file, all integers little-endian:
 *
 *   offset  width  field
 *   0       8      magic "KESDBJNL"
 *   8       2      format version, 1
 *   10      2      flags: 1 = the spans cover the whole old file, so a
 *                  database that is missing is rebuilt from them
 *   12      4      old size of the database file in bytes (0..16 MB)
 *   16      2      number of spans that follow (0..4096)
 *   18      2      0
 *   20      128    the database's full DOS path as OpenFile gives it, upper
 *                  case, NUL-padded
 *   148     4      checksum of bytes 0..147
 *   152     ...    spans, each:
 *                    4       offset in the database file
 *                    4       length, 1..32768
 *                    length  the old bytes at that offset
 *                    4       checksum of the offset, length and bytes,
 *                            begun from the header's checksum
 *
 * The checksum is FNV-1a (32 bits). A journal is played back only when all
 * of it checks: magic, version, its database's name, every checksum, every
 * span inside the old size, and nothing behind the last span. A journal
 * that does not check was cut short while it was being written, before the
 * database was touched, and is deleted; one that is not a journal of this
 * database is left alone. Nothing is written to the database until the
 * whole journal has been checked, and nothing outside the old size.
 */
#include <stdlib.h>
#include <string.h>

#include "dbms_internal.h"

#define JNL_HEADER_SIZE 152
#define JNL_NAME_OFFSET 20
#define JNL_NAME_SIZE OFS_MAXPATHNAME /* 128 */
#define JNL_SPAN_MAX 32768
#define JNL_MAX_SPANS 4096
#define JNL_MAX_OLD_SIZE (16L * 1024 * 1024)
#define JNL_FLAG_WHOLE 1
#define JNL_CHUNK 4096
#define JNL_FNV_OFFSET 2166136261u
#define JNL_FNV_PRIME 16777619u

static const char kMagic[8] = {'K', 'E', 'S', 'D', 'B', 'J', 'N', 'L'};

/* The database whose journal a conversion holds open for its whole length
   (full DOS path, upper case); "" when none. */
static char g_heldName[JNL_NAME_SIZE];

/* -1 until looked at; then 1 when journaling is switched off for a
   measurement (KESDBMS_JOURNAL=off in the environment). */
static int g_journalOff = -1;

static uint32_t Fnv(uint32_t sum, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sum ^= p[i];
    sum *= JNL_FNV_PRIME;
  }
  return sum;
}

static void Put16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
static uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

int JournalingOff(void) {
  if (g_journalOff < 0) {
    const char* v = getenv("KESDBMS_JOURNAL");
    g_journalOff = (v && lstrcmpi(v, "off") == 0) ? 1 : 0;
  }
  return g_journalOff;
}

int FileExists(const char* fileName) {
  OFSTRUCT of;
  if (OpenFile(fileName, &of, OF_EXIST) != HFILE_ERROR) return 1;
  if (of.nErrCode == DOSERR_FILE_NOT_FOUND || of.nErrCode == DOSERR_PATH_NOT_FOUND) return 0;
  return -1;
}

/* The database's full name and its journal's. 0 when the name cannot be
   parsed or the journal's name would be the database's own. */
static int JournalNames(const char* fileName, char* dbName, char* journalName) {
  OFSTRUCT of;
  if (!fileName || OpenFile(fileName, &of, OF_PARSE) == HFILE_ERROR) return 0;
  CopyText(dbName, JNL_NAME_SIZE, of.szPathName);
  const char* slash = strrchr(dbName, '\\');
  const char* base = slash ? slash + 1 : dbName;
  const char* dot = strrchr(base, '.');
  size_t stem = dot ? (size_t)(dot - dbName) : strlen(dbName);
  if (stem + 4 >= JNL_NAME_SIZE) return 0;
  memcpy(journalName, dbName, stem);
  size_t n = stem;
  journalName[n++] = '.';
  journalName[n++] = '~';
  if (dot) {
    for (int i = 1; i <= 2 && dot[i]; ++i) journalName[n++] = dot[i];
  }
  journalName[n] = '\0';
  return lstrcmpi(journalName, dbName) != 0;
}

static int HeldName(const char* dbName) {
  return g_heldName[0] != '\0' && lstrcmpi(g_heldName, dbName) == 0;
}

int JournalHeld(const char* fileName) {
  char dbName[JNL_NAME_SIZE], journalName[JNL_NAME_SIZE];
  if (!g_heldName[0] || !JournalNames(fileName, dbName, journalName)) return 0;
  return HeldName(dbName);
}

/* ---- Checking a journal ----------------------------------------------------- */

/* What a journal found beside a database is. */
enum JournalKind {
  JNL_NONE = 0,    /* no file at the journal's name */
  JNL_FOREIGN,     /* a file that is not a journal of this database */
  JNL_TORN,        /* this database's journal, cut short while written */
  JNL_HOT,         /* this database's journal, whole: play it back */
  JNL_UNREADABLE   /* could not be looked at */
};

typedef struct JournalHeader {
  uint16_t flags;
  int32_t oldSize;
  uint16_t spans;
  uint32_t sum;
} JournalHeader;

/* Reads and checks the header. */
static enum JournalKind ReadHeader(HFILE j, const char* dbName, JournalHeader* h) {
  uint8_t b[JNL_HEADER_SIZE];
  int got = _lread(j, b, sizeof b);
  if (got == HFILE_ERROR) return JNL_UNREADABLE;
  if (got < (int)sizeof kMagic || memcmp(b, kMagic, sizeof kMagic) != 0) {
    /* An empty file, or the start of the magic only, is a journal whose
       first write was cut short. */
    if (got < (int)sizeof kMagic && memcmp(b, kMagic, (size_t)got) == 0) return JNL_TORN;
    return JNL_FOREIGN;
  }
  if (got < (int)sizeof b) return JNL_TORN;
  char name[JNL_NAME_SIZE + 1];
  memcpy(name, b + JNL_NAME_OFFSET, JNL_NAME_SIZE);
  name[JNL_NAME_SIZE] = '\0';
  if (Fnv(JNL_FNV_OFFSET, b, JNL_HEADER_SIZE - 4) != Get32(b + JNL_HEADER_SIZE - 4))
    return lstrcmpi(name, dbName) == 0 ? JNL_TORN : JNL_FOREIGN;
  if (lstrcmpi(name, dbName) != 0) return JNL_FOREIGN;
  h->flags = Get16(b + 10);
  h->oldSize = (int32_t)Get32(b + 12);
  h->spans = Get16(b + 16);
  h->sum = Get32(b + JNL_HEADER_SIZE - 4);
  /* A checked header with impossible values did not come from us. */
  if (Get16(b + 8) != 1 || (h->flags & ~JNL_FLAG_WHOLE) != 0 || h->oldSize < 0 ||
      h->oldSize > JNL_MAX_OLD_SIZE || h->spans > JNL_MAX_SPANS)
    return JNL_FOREIGN;
  return JNL_HOT;
}

/* Reads one span's offset and length and checks them against the header. */
static int ReadSpanHead(HFILE j, const JournalHeader* h, int32_t* offset, uint32_t* length,
                        uint32_t* sum) {
  uint8_t b[8];
  if (_lread(j, b, sizeof b) != (int)sizeof b) return 0;
  *offset = (int32_t)Get32(b);
  *length = Get32(b + 4);
  if (*offset < 0 || *length == 0 || *length > JNL_SPAN_MAX ||
      (int64_t)*offset + (int64_t)*length > (int64_t)h->oldSize)
    return 0;
  *sum = Fnv(h->sum, b, sizeof b);
  return 1;
}

/* Reads the checksum behind a span's bytes: 1 when it matches. */
static int SpanSumMatches(HFILE j, uint32_t sum) {
  uint8_t b[4];
  return _lread(j, b, sizeof b) == (int)sizeof b && Get32(b) == sum;
}

/* First pass: every span checks and nothing follows the last one. The
   file is positioned behind the header. */
static enum JournalKind CheckSpans(HFILE j, const JournalHeader* h) {
  uint8_t chunk[JNL_CHUNK];
  int64_t next = 0; /* where the next span of a whole-file journal starts */
  for (uint16_t s = 0; s < h->spans; ++s) {
    int32_t offset;
    uint32_t length, sum;
    if (!ReadSpanHead(j, h, &offset, &length, &sum)) return JNL_TORN;
    if ((h->flags & JNL_FLAG_WHOLE) && offset != next) return JNL_TORN;
    next = (int64_t)offset + length;
    for (uint32_t done = 0; done < length;) {
      UINT n = (UINT)(length - done < sizeof chunk ? length - done : sizeof chunk);
      int got = _lread(j, chunk, n);
      if (got == HFILE_ERROR) return JNL_UNREADABLE;
      if (got != (int)n) return JNL_TORN;
      sum = Fnv(sum, chunk, n);
      done += n;
    }
    if (!SpanSumMatches(j, sum)) return JNL_TORN;
  }
  if ((h->flags & JNL_FLAG_WHOLE) && next != h->oldSize) return JNL_TORN;
  uint8_t extra;
  int got = _lread(j, &extra, 1);
  if (got == HFILE_ERROR) return JNL_UNREADABLE;
  return got == 0 ? JNL_HOT : JNL_TORN;
}

/* Second pass: copies the spans into the database. The journal was
   checked; a span that no longer checks (the journal changed meanwhile)
   stops the playback with 0. */
static int CopySpans(HFILE j, HFILE db, const JournalHeader* h) {
  uint8_t chunk[JNL_CHUNK];
  if (_llseek(j, JNL_HEADER_SIZE, 0) != JNL_HEADER_SIZE) return 0;
  for (uint16_t s = 0; s < h->spans; ++s) {
    int32_t offset;
    uint32_t length, sum;
    if (!ReadSpanHead(j, h, &offset, &length, &sum)) return 0;
    if (_llseek(db, offset, 0) != offset) return 0;
    for (uint32_t done = 0; done < length;) {
      UINT n = (UINT)(length - done < sizeof chunk ? length - done : sizeof chunk);
      if (_lread(j, chunk, n) != (int)n) return 0;
      sum = Fnv(sum, chunk, n);
      if (_lwrite(db, chunk, n) != (int)n) return 0;
      done += n;
    }
    if (!SpanSumMatches(j, sum)) return 0;
  }
  return 1;
}

/* Plays a hot journal back into the database and deletes it. */
static int PlayBack(HFILE j, const char* dbName, const char* journalName, const JournalHeader* h) {
  int exists = FileExists(dbName);
  if (exists < 0) return 0;
  OFSTRUCT of;
  if (!exists && !(h->flags & JNL_FLAG_WHOLE)) {
    /* The database was deleted since: the journal has nothing to repair. */
    _lclose(j);
    return OpenFile(journalName, &of, OF_DELETE) != HFILE_ERROR;
  }
  HFILE db = OpenFile(dbName, &of, exists ? OF_READWRITE : OF_CREATE);
  if (db == HFILE_ERROR) {
    _lclose(j);
    return 0;
  }
  /* Writes only make a file longer, so the database is at least as long as
     the old size its journal gives, unless the journal holds the whole old
     file. A journal that says otherwise is not this file's: it writes
     nothing, and goes. */
  LONG now = _llseek(db, 0, 2);
  if (now == HFILE_ERROR) {
    _lclose(db);
    _lclose(j);
    return 0;
  }
  if (now < h->oldSize && !(h->flags & JNL_FLAG_WHOLE)) {
    _lclose(db);
    _lclose(j);
    return OpenFile(journalName, &of, OF_DELETE) != HFILE_ERROR;
  }
  int ok = CopySpans(j, db, h);
  _lclose(j);
  if (ok) {
    /* Writes only ever make the file longer: it goes back to its old size. */
    LONG size = _llseek(db, 0, 2);
    if (size == HFILE_ERROR) ok = 0;
    else if (size > h->oldSize)
      ok = _llseek(db, h->oldSize, 0) == h->oldSize && _lwrite(db, "", 0) == 0;
  }
  if (ok) ok = DosCommitFile(db);
  if (_lclose(db) == HFILE_ERROR) ok = 0;
  if (!ok) return 0;
  return OpenFile(journalName, &of, OF_DELETE) != HFILE_ERROR;
}

int RecoverFile(const char* fileName) {
  char dbName[JNL_NAME_SIZE], journalName[JNL_NAME_SIZE];
  if (!JournalNames(fileName, dbName, journalName)) return 1; /* no journal can exist */
  if (HeldName(dbName)) return 1; /* a conversion in progress: its journal stays */
  int exists = FileExists(journalName);
  if (exists == 0) return 1;
  if (exists < 0) return 0;
  OFSTRUCT of;
  HFILE j = OpenFile(journalName, &of, OF_READ);
  if (j == HFILE_ERROR) return 0;
  JournalHeader h;
  memset(&h, 0, sizeof h);
  enum JournalKind kind = ReadHeader(j, dbName, &h);
  if (kind == JNL_HOT) kind = CheckSpans(j, &h);
  switch (kind) {
    case JNL_HOT:
      return PlayBack(j, dbName, journalName, &h);
    case JNL_TORN:
      /* Cut short before the database was touched: it is of no use. */
      _lclose(j);
      return OpenFile(journalName, &of, OF_DELETE) != HFILE_ERROR;
    case JNL_FOREIGN:
      _lclose(j);
      return 1;
    default:
      _lclose(j);
      return 0;
  }
}

/* ---- Writing a journal ------------------------------------------------------ */

/* Copies the old bytes of [offset, offset + length) of the database into
   the journal as spans of at most 32 KB. *spans counts them. */
static int JournalRange(HFILE j, HFILE db, int32_t offset, uint32_t length, uint32_t headerSum,
                        uint16_t* spans) {
  uint8_t chunk[JNL_CHUNK];
  while (length > 0) {
    uint32_t span = length < JNL_SPAN_MAX ? length : JNL_SPAN_MAX;
    uint8_t b[8];
    Put32(b, (uint32_t)offset);
    Put32(b + 4, span);
    uint32_t sum = Fnv(headerSum, b, sizeof b);
    if (_lwrite(j, b, sizeof b) != (int)sizeof b) return 0;
    if (_llseek(db, offset, 0) != offset) return 0;
    for (uint32_t done = 0; done < span;) {
      UINT n = (UINT)(span - done < sizeof chunk ? span - done : sizeof chunk);
      if (_lread(db, chunk, n) != (int)n) return 0;
      sum = Fnv(sum, chunk, n);
      if (_lwrite(j, chunk, n) != (int)n) return 0;
      done += n;
    }
    Put32(b, sum);
    if (_lwrite(j, b, 4) != 4) return 0;
    offset += (int32_t)span;
    length -= span;
    ++*spans;
  }
  return 1;
}

/* Spans of at most 32 KB that a range of `length` bytes needs. */
static uint32_t SpansFor(uint32_t length) { return (length + JNL_SPAN_MAX - 1) / JNL_SPAN_MAX; }

int JournalWrite(const char* fileName, HFILE db, int32_t oldSize, const FileSpan* spans,
                 int count, int whole) {
  char dbName[JNL_NAME_SIZE], journalName[JNL_NAME_SIZE];
  if (!JournalNames(fileName, dbName, journalName)) return 0;
  if (oldSize < 0 || oldSize > JNL_MAX_OLD_SIZE) return 0;

  /* What the journal holds: the old bytes of every span, as far as the old
     file reaches. */
  uint32_t total = 0;
  if (whole) {
    total = SpansFor((uint32_t)oldSize);
  } else {
    for (int i = 0; i < count; ++i) {
      if (spans[i].offset >= oldSize) continue;
      int64_t end = (int64_t)spans[i].offset + spans[i].length;
      if (end > oldSize) end = oldSize;
      total += SpansFor((uint32_t)(end - spans[i].offset));
    }
  }
  if (total > JNL_MAX_SPANS) return 0;

  /* The caller played back any journal of this database first: a file
     still at the journal's name is another's, and is not overwritten. */
  if (FileExists(journalName) != 0) return 0;

  uint8_t h[JNL_HEADER_SIZE];
  memset(h, 0, sizeof h);
  memcpy(h, kMagic, sizeof kMagic);
  Put16(h + 8, 1);
  Put16(h + 10, whole ? JNL_FLAG_WHOLE : 0);
  Put32(h + 12, (uint32_t)oldSize);
  Put16(h + 16, (uint16_t)total);
  memcpy(h + JNL_NAME_OFFSET, dbName, strlen(dbName));
  uint32_t headerSum = Fnv(JNL_FNV_OFFSET, h, JNL_HEADER_SIZE - 4);
  Put32(h + JNL_HEADER_SIZE - 4, headerSum);

  OFSTRUCT of;
  HFILE j = OpenFile(journalName, &of, OF_CREATE);
  if (j == HFILE_ERROR) return 0;
  int ok = _lwrite(j, h, sizeof h) == (int)sizeof h;
  uint16_t written = 0;
  if (whole) {
    if (ok) ok = JournalRange(j, db, 0, (uint32_t)oldSize, headerSum, &written);
  } else {
    for (int i = 0; ok && i < count; ++i) {
      if (spans[i].offset >= oldSize) continue;
      int64_t end = (int64_t)spans[i].offset + spans[i].length;
      if (end > oldSize) end = oldSize;
      ok = JournalRange(j, db, spans[i].offset, (uint32_t)(end - spans[i].offset), headerSum,
                        &written);
    }
  }
  /* The journal is on the disk before the first byte of the database is
     replaced. */
  if (ok) ok = written == total && DosCommitFile(j);
  if (_lclose(j) == HFILE_ERROR) ok = 0;
  if (!ok) OpenFile(journalName, &of, OF_DELETE);
  return ok;
}

int JournalDelete(const char* fileName) {
  char dbName[JNL_NAME_SIZE], journalName[JNL_NAME_SIZE];
  if (!JournalNames(fileName, dbName, journalName)) return 0;
  OFSTRUCT of;
  return OpenFile(journalName, &of, OF_DELETE) != HFILE_ERROR;
}

int JournalHold(const char* fileName, HFILE db, int32_t oldSize) {
  char dbName[JNL_NAME_SIZE], journalName[JNL_NAME_SIZE];
  if (g_heldName[0] || !JournalNames(fileName, dbName, journalName)) return 0;
  if (!JournalWrite(fileName, db, oldSize, NULL, 0, 1)) return 0;
  CopyText(g_heldName, sizeof g_heldName, dbName);
  return 1;
}

int JournalRelease(const char* fileName, int keep) {
  g_heldName[0] = '\0';
  if (keep) return 1;
  return JournalDelete(fileName);
}
