// The database file: its layout, page sizes, opening, saving and closing,
// the discard notification, and records surviving memory pressure.
#include "dbms_testenv.h"

namespace dbmstest {
namespace {

using FileTest = DbmsTest;

TEST_F(FileTest, NewFileIsExactlyItsPrefix) {
  HDB h = Open("NEW.DB", 100, 16, nullptr, 7);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ReadHostFile(Host("NEW.DB")), (std::vector<uint8_t>{7, 0, 0, 0, 100, 0, 0, 0}));
}

// recordsPerPage = pageSize / recordSize, with the page size
// floor((r + 16) / 32) * 4096, at least 4096, capped by the mode.
TEST_F(FileTest, RecordsPerPageFollowTheModeAndRecordSize) {
  struct Case {
    uint16_t recordSize;
    bool realMode;
    uint16_t perPage;
  } cases[] = {
      {5, false, 819},    {47, false, 87},   {48, false, 170},  {79, false, 103},
      {80, false, 153},   {100, false, 122}, {239, false, 119}, {240, false, 136},
      {4000, false, 8},   {100, true, 40},   {400, true, 10},   {4096, true, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    MachineSetRealMode(c.realMode);
    char name[16];
    snprintf(name, sizeof name, "P%d.DB", n++);
    HDB h = Open(name, c.recordSize);
    ASSERT_NE(h, 0) << c.recordSize;
    EXPECT_EQ(DBMSFINDRECORDNUMBERABS(h, (uint16_t)(c.perPage - 1)), (uint32_t)(0x10000 | (c.perPage - 1)))
        << "recordSize " << c.recordSize << (c.realMode ? " real" : " protected");
    EXPECT_EQ(DBMSFINDRECORDNUMBERABS(h, c.perPage), 0x20000u)
        << "recordSize " << c.recordSize << (c.realMode ? " real" : " protected");
    Close(h);
  }
  MachineSetRealMode(FALSE);
}

TEST_F(FileTest, ReopenedFileHoldsItsRecordsInTheirPages) {
  HDB h = Open("R300.DB", 100);
  AddKeys(h, 100, 1000, 300);
  Close(h);

  std::vector<uint8_t> file = ReadHostFile(Host("R300.DB"));
  ASSERT_EQ(file.size(), 8u + 300 * 96);
  EXPECT_EQ(WordAt(file, 2), 300);
  EXPECT_EQ(WordAt(file, 4), 100);

  int blocks = TestLiveGlobalBlocks(app_.task);
  h = Open("R300.DB", 100);
  EXPECT_EQ(TestLiveGlobalBlocks(app_.task) - blocks, 3) << "pages 1 to 3";
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0x30037u) << "page 3 holds 56 records";
  std::vector<uint8_t> r(100);
  ASSERT_EQ(DBMSFETCH(h, r.data(), 0x20000), 1);
  EXPECT_EQ(KeyOf(r.data()), 1122u);
  EXPECT_EQ(PrefixOf(r.data()), 0x20000u);
  EXPECT_EQ(Keys(h, 100).size(), 300u);
}

TEST_F(FileTest, ExactMultipleOfAPageGetsOneEmptyPageMore) {
  HDB h = Open("FULL.DB", 100);
  AddKeys(h, 100, 0, 122);
  Close(h);
  int blocks = TestLiveGlobalBlocks(app_.task);
  h = Open("FULL.DB", 100);
  EXPECT_EQ(TestLiveGlobalBlocks(app_.task) - blocks, 2);
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0x10079u);
}

TEST_F(FileTest, StoredRecordSizeZeroTakesTheArgument) {
  std::vector<std::vector<uint8_t>> recs = {MakeRecord(24, 5), MakeRecord(24, 6)};
  WriteHostFile(Host("Z0.DB"), MakeFile(1, 2, 0, 0, {}, recs));
  HDB h = Open("Z0.DB", 24);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Keys(h, 24), (std::vector<uint32_t>{5, 6}));
}

// Files no page layout can hold are refused: 0, the slot stays free and
// the file is not touched.
TEST_F(FileTest, ImpossibleFilesAreRefused) {
  struct Case {
    const char* why;
    uint16_t storedSize;
    uint16_t argument;
  } cases[] = {
      {"stored record no larger than its prefix", 4, 20},
      {"stored record larger than the page", 5000, 20},
      {"argument no larger than the prefix", 20, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = MakeFile(1, 1, c.storedSize, 0, {}, {});
    file.resize(file.size() + 64, 0x33);
    WriteHostFile(Host("BAD.DB"), file);
    EXPECT_EQ(Open("BAD.DB", c.argument), 0) << c.why;
    EXPECT_EQ(ReadHostFile(Host("BAD.DB")), file) << c.why;
  }
  EXPECT_EQ(Open("NEW4.DB", 4), 0) << "a new file with 4-byte records";
  EXPECT_FALSE(std::filesystem::exists(Host("NEW4.DB")));
  EXPECT_EQ(Open("GOOD.DB", 20), 99);
}

TEST_F(FileTest, FileCutShortOpensWithTheRecordsItHolds) {
  std::vector<std::vector<uint8_t>> recs;
  for (uint32_t k = 0; k < 7; ++k) recs.push_back(MakeRecord(20, k));
  std::vector<uint8_t> file = MakeFile(1, 10, 20, 0, {}, recs);
  file.resize(file.size() + 9, 0x77);  // part of an eighth record
  WriteHostFile(Host("CUT.DB"), file);
  HDB h = Open("CUT.DB", 20);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Keys(h, 20), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

// Pages are filled from the file without being cleared first (the test
// build gives such memory a pattern): every byte of a page that the file
// does not fill, behind the last record and behind the last whole record of
// a full page, is zero, whether the page was read at the open or brought
// back after a discard.
TEST_F(FileTest, BytesOfAPageTheFileDoesNotFillAreZero) {
  const uint16_t size = 20; /* 4096-byte pages of 204 records, 16 bytes spare */
  const uint16_t perPage = 204;
  // Checks page `page` of h: `count` records, zero behind them.
  auto check = [&](HDB h, uint16_t page, uint16_t count, const char* what) {
    uint32_t last = ((uint32_t)page << 16) | (uint16_t)(count - 1);
    uint8_t* record = (uint8_t*)DBMSFETCHPOINTER(h, last);
    ASSERT_NE(record, nullptr) << what;
    HGLOBAL block = GlobalPtrHandle(record);
    ASSERT_EQ(GlobalSize(block), 4096u) << what;
    uint8_t* base = record - (uint32_t)(count - 1) * size;
    EXPECT_EQ(PrefixOf(base), (uint32_t)page << 16) << what;
    size_t nonzero = 0;
    for (uint32_t i = (uint32_t)count * size; i < 4096; ++i) nonzero += base[i] != 0;
    EXPECT_EQ(nonzero, 0u) << what << ", page " << page;
    DBMSRELEASEPOINTER(h, last);
  };
  struct Case {
    const char* what;
    uint16_t stored;  /* records the prefix counts */
    uint16_t present; /* records the file holds */
    int cut;          /* bytes of one more record behind them */
  } cases[] = {
      {"a partly filled page", 7, 7, 0},
      {"a full page and a second one", perPage + 5, perPage + 5, 0},
      {"a file cut short inside a record", 10, 7, 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> recs;
    for (uint32_t k = 0; k < c.present; ++k) recs.push_back(MakeRecord(size, k));
    std::vector<uint8_t> file = MakeFile(1, c.stored, size, 0, {}, recs);
    file.resize(file.size() + (size_t)c.cut, 0x77);
    std::string name = "TAIL" + std::to_string(n++) + ".DB";
    WriteHostFile(Host(name.c_str()), file);
    HDB h = Open(name.c_str(), size);
    ASSERT_NE(h, 0) << c.what;
    for (int round = 0; round < 2; ++round) {
      std::string what = std::string(c.what) + (round ? ", brought back" : ", at the open");
      if (c.present > perPage) check(h, 1, perPage, what.c_str());
      check(h, (uint16_t)(c.present / perPage + 1), (uint16_t)(c.present % perPage), what.c_str());
      GlobalCompact((DWORD)-1); /* discards the clean pages */
    }
    EXPECT_EQ(Keys(h, size).size(), c.present) << c.what;
    Close(h);
  }
}

// 8-byte records make 4096-byte pages whose records take 2048 bytes of the
// file: 32 of them would be 64 KB, one byte more than one read can ask for.
// A file of 33 such pages opens whole.
TEST_F(FileTest, SmallRecordsInManyPagesOpenWhole) {
  const int count = 33 * 512;
  std::vector<std::vector<uint8_t>> recs;
  recs.reserve(count);
  for (int k = 0; k < count; ++k) recs.push_back(MakeRecord(8, (uint32_t)k * 7));
  WriteHostFile(Host("SMALL.DB"), MakeFile(1, (uint16_t)count, 8, 0, {}, recs));
  HDB h = Open("SMALL.DB", 8);
  ASSERT_NE(h, 0);
  std::vector<uint32_t> keys = Keys(h, 8);
  ASSERT_EQ(keys.size(), (size_t)count);
  for (int k = 0; k < count; ++k) ASSERT_EQ(keys[(size_t)k], (uint32_t)k * 7) << "record " << k;
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), (33u << 16) | 511u);
}

// An open reads the pages in runs, behind a header of any size: every
// record comes back in its place, and the header as it was written.
TEST_F(FileTest, PagesBehindAHeaderOpenWholeInRuns) {
  struct Case {
    uint16_t recordSize;
    uint16_t count;
    uint16_t headerSize;
  } cases[] = {
      {64, 2000, 0},  {64, 2000, 1},   {64, 2000, 8},   {64, 2000, 5000},
      {3000, 200, 0}, {3000, 200, 13}, {3000, 200, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.recordSize << "-byte records, header " << c.headerSize);
    std::vector<uint8_t> header(c.headerSize);
    for (size_t i = 0; i < header.size(); ++i) header[i] = (uint8_t)(i * 13 + 5);
    std::vector<std::vector<uint8_t>> recs;
    for (uint32_t k = 0; k < c.count; ++k) recs.push_back(MakeRecord(c.recordSize, k * 3 + 1));
    WriteHostFile(Host("RUNS.DB"), MakeFile(1, c.count, c.recordSize, 1, header, recs));
    HDB h = Open("RUNS.DB", c.recordSize, c.headerSize);
    ASSERT_NE(h, 0);
    std::vector<uint32_t> keys = Keys(h, c.recordSize);
    ASSERT_EQ(keys.size(), (size_t)c.count);
    for (uint32_t k = 0; k < c.count; ++k) ASSERT_EQ(keys[k], k * 3 + 1) << "record " << k;
    std::vector<uint8_t> back(c.headerSize + 1u, 0x5C);
    if (c.headerSize != 0) {
      ASSERT_EQ(DBMSREADHEADER(h, back.data()), 1);
      EXPECT_TRUE(std::equal(header.begin(), header.end(), back.begin()));
    }
    Close(h);
  }
}

// A read that fails during the open (its version, its prefix, or a run of
// its pages) fails the open: a page never passes for one of zero bytes, and
// the file stays as it was.
TEST_F(FileTest, ReadThatFailsFailsTheOpen) {
  const uint16_t size = 20;
  HDB h = Open("READ.DB", size);
  AddKeys(h, size, 1, 300); /* two pages */
  Close(h);
  std::vector<uint8_t> file = ReadHostFile(Host("READ.DB"));
  TestFaultArm(TEST_FAULT_READ, 1 << 30, FALSE); /* counts, never fails */
  h = Open("READ.DB", size);
  ASSERT_NE(h, 0);
  int reads = TestFaultOperations(TEST_FAULT_READ);
  TestFaultDisarmAll();
  Close(h);
  ASSERT_GE(reads, 3);
  for (int nth = 1; nth <= reads; ++nth) {
    TestFaultArm(TEST_FAULT_READ, nth, FALSE);
    EXPECT_EQ(Open("READ.DB", size), 0) << "read " << nth;
    EXPECT_EQ(TestFaultHits(TEST_FAULT_READ), 1) << "read " << nth;
    TestFaultDisarmAll();
    EXPECT_EQ(ReadHostFile(Host("READ.DB")), file) << "read " << nth;
  }
  h = Open("READ.DB", size);
  ASSERT_NE(h, 0);
  std::vector<uint32_t> keys = Keys(h, size);
  ASSERT_EQ(keys.size(), 300u);
  for (uint32_t i = 0; i < 300; ++i) EXPECT_EQ(keys[i], i + 1);
}

TEST_F(FileTest, DataVersionOfAFile) {
  WriteHostFile(Host("EMPTY.DB"), {});
  WriteHostFile(Host("V7.DB"), MakeFile(7, 0, 20, 0, {}, {}));
  WriteHostFile(Host("ONE.DB"), {9});
  struct Case {
    const char* name;
    uint16_t version;
  } cases[] = {{"C:\\MISSING.DB", 0}, {"C:\\EMPTY.DB", 0}, {"C:\\V7.DB", 7}, {"C:\\ONE.DB", 0}};
  for (const Case& c : cases) EXPECT_EQ(DBMSGETDATAVERSION(c.name), c.version) << c.name;
}

// What an open makes of the file at the name: no file and an empty one are
// a new database (the next save writes the prefix), a file of one byte has
// no readable version and is refused and left alone, and a file of the
// version asked opens with its records.
TEST_F(FileTest, OpenTakesTheFileForWhatItIs) {
  WriteHostFile(Host("EMPTY.DB"), {});
  WriteHostFile(Host("ONE.DB"), {9});
  WriteHostFile(Host("V7.DB"), MakeFile(7, 1, 20, 0, {}, {MakeRecord(20, 42)}));
  struct Case {
    const char* name;
    bool opens;
    std::vector<uint32_t> keys;
  } cases[] = {{"MISSING.DB", true, {}},
               {"EMPTY.DB", true, {}},
               {"ONE.DB", false, {}},
               {"V7.DB", true, {42}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDB h = Open(c.name, 20, 0, nullptr, 7);
    ASSERT_EQ(h != 0, c.opens);
    if (!h) {
      EXPECT_EQ(ReadHostFile(Host(c.name)), std::vector<uint8_t>{9});
      continue;
    }
    EXPECT_EQ(Keys(h, 20), c.keys);
    AddKeys(h, 20, 7000, 1);
    Close(h);
    std::vector<uint8_t> f = ReadHostFile(Host(c.name));
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(WordAt(f, 0), 7);
    std::vector<uint32_t> want = c.keys;
    want.push_back(7000);
    h = Open(c.name, 20, 0, nullptr, 7);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Keys(h, 20), want);
    Close(h);
  }
}

TEST_F(FileTest, VersionZeroFileOpensWhateverVersionIsAsked) {
  WriteHostFile(Host("V0.DB"), MakeFile(0, 1, 20, 0, {}, {MakeRecord(20, 42)}));
  HDB h = Open("V0.DB", 20, 0, nullptr, 5);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Keys(h, 20), (std::vector<uint32_t>{42}));
}

TEST_F(FileTest, SameApplicationCannotOpenAFileTwice) {
  ASSERT_NE(Open("TWICE.DB", 20), 0);
  EXPECT_EQ(Open("TWICE.DB", 20), 0);
}

TEST_F(FileTest, SaveReportsWhetherThereWasAnythingToWrite) {
  HDB h = Open("S.DB", 20);
  EXPECT_EQ(DBMSSAVEDB(h), 1) << "an empty database";
  AddKeys(h, 20, 1, 3);
  EXPECT_EQ(DBMSSAVEDB(h), 1);
  EXPECT_EQ(DBMSSAVEDB(h), 0) << "records and nothing changed";
  EXPECT_EQ(WordAt(ReadHostFile(Host("S.DB")), 2), 3);
}

// recordCount = k * recordsPerPage + m: pages 1..k are written whole and
// page k + 1 with m records, behind a header area of headerSize bytes.
TEST_F(FileTest, SavedFileHasTheDocumentedLayout) {
  const uint16_t size = 2000;  // 16 records per page
  HDB h = Open("LAYOUT.DB", size, 10, nullptr, 3);
  AddKeys(h, size, 1, 16 * 2 + 5);
  ASSERT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0x30004u);
  ASSERT_EQ(DBMSSAVEDB(h), 1);
  std::vector<uint8_t> f = ReadHostFile(Host("LAYOUT.DB"));
  ASSERT_EQ(f.size(), 8u + 10 + 37u * (size - 4));
  EXPECT_EQ(WordAt(f, 0), 3);
  EXPECT_EQ(WordAt(f, 2), 37);
  EXPECT_EQ(WordAt(f, 4), size);
  EXPECT_EQ(WordAt(f, 6), 0);
  for (uint32_t i = 0; i < 37; ++i) {
    size_t at = 8 + 10 + i * (size - 4);
    EXPECT_EQ(WordAt(f, at), 1 + i) << "record " << i;
    EXPECT_EQ(f[at + size - 5], 0xA5) << "record " << i;
  }
}

TEST_F(FileTest, NotifyWritesADirtyPageAndIgnoresOtherBlocks) {
  HDB h = Open("NOTE.DB", 20);
  AddKeys(h, 20, 9, 2);
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 64);
  EXPECT_EQ(DBMSNOTIFYPROC(other), 0);
  GlobalFree(other);

  void* p = DBMSFETCHPOINTER(h, 0x10000);
  ASSERT_NE(p, nullptr);
  HGLOBAL page = GlobalPtrHandle(p);
  DBMSRELEASEPOINTER(h, 0x10000);
  EXPECT_EQ(WordAt(ReadHostFile(Host("NOTE.DB")), 2), 0);
  EXPECT_EQ(DBMSNOTIFYPROC(page), 1);
  std::vector<uint8_t> f = ReadHostFile(Host("NOTE.DB"));
  ASSERT_EQ(f.size(), 8u + 2 * 16);
  EXPECT_EQ(WordAt(f, 2), 2);
  EXPECT_EQ(WordAt(f, 8 + 16), 10);
  EXPECT_EQ(DBMSSAVEDB(h), 0) << "the page is clean now";
}

TEST_F(FileTest, FailedLockShowsNoMemoryBox) {
  HDB h = Open("LOCK.DB", 20);
  AddKeys(h, 20, 1, 1);
  std::vector<uint8_t> r(20, 0x11);
  int from = TranscriptCount();
  TestFailNthLock(1);
  EXPECT_EQ(DBMSFETCH(h, r.data(), 0x10000), 0);
  TestFaultDisarmAll();
  EXPECT_EQ(Boxes(from), (std::vector<std::string>{"Database DLL|Operation Failed: No memory"}));
  EXPECT_EQ(r, std::vector<uint8_t>(20, 0x11));
  EXPECT_EQ(DBMSFETCH(h, r.data(), 0x10000), 1);
}

TEST_F(FileTest, ExistingFileWhosePagesGetNoMemoryIsNotOpened) {
  HDB h = Open("NOMEM.DB", 20);
  AddKeys(h, 20, 1, 5);
  Close(h);
  TestFaultArm(TEST_FAULT_ALLOC, 2, TRUE);  // the table's own allocation succeeds
  EXPECT_EQ(Open("NOMEM.DB", 20), 0);
  TestFaultDisarmAll();
  EXPECT_EQ(Open("OTHER.DB", 20), 99) << "the slot stayed free";
}

// Under a small memory budget with forced compaction, pages are discarded
// and reloaded; dirty pages are written by the notify procedure first. The
// file after save equals the one written without pressure.
TEST_F(FileTest, RecordsSurviveDiscardUnderPressure) {
  const uint16_t size = 1000;  // 32 records per 32 KB page
  const int count = 32 * 7 + 3;
  auto build = [&](const char* name, bool pressure) {
    if (pressure) TestSetMemoryBudget(3 * 32768 + 16384);
    HDB h = Open(name, size);
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> r = MakeRecord(size, (uint32_t)(i * 7919 % 1000));
      ASSERT_NE(DBMSADD(h, r.data(), 0), 0u) << i;
      if (pressure && i % 10 == 0) GlobalCompact((DWORD)-1);
    }
    std::vector<uint8_t> r = MakeRecord(size, 999999);
    ASSERT_EQ(DBMSMODIFY(h, r.data(), 0x20005, 0), 0x20005u);
    ASSERT_NE(DBMSDELETE(h, 0x10003, 1), 0u);
    if (pressure) GlobalCompact((DWORD)-1);
    DBMSSORT(h, nullptr);  // refused: nothing changes
    ASSERT_EQ(DBMSSETSORTFUNCTION(h, ByKey), nullptr);
    ASSERT_EQ(DBMSSORT(h, ByKey), 1);
    if (pressure) GlobalCompact((DWORD)-1);
    std::vector<uint32_t> keys = Keys(h, size);
    EXPECT_EQ(keys.size(), (size_t)count - 1);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    DBMSSAVEDB(h);
    Close(h);
    TestSetMemoryBudget(0);
  };
  int discards = TestDiscardCount();
  int notifies = TestNotifyCount();
  build("CALM.DB", false);
  EXPECT_EQ(TestDiscardCount(), discards) << "no pressure, no discard";
  build("PRESSED.DB", true);
  EXPECT_GT(TestDiscardCount(), discards);
  EXPECT_GT(TestNotifyCount(), notifies);
  // The file's contents are its prefix and its recordCount records; a page
  // written by the notify procedure before the delete left the former last
  // record behind them, which the format ignores.
  std::vector<uint8_t> calm = ReadHostFile(Host("CALM.DB"));
  std::vector<uint8_t> pressed = ReadHostFile(Host("PRESSED.DB"));
  const size_t contents = 8 + (size_t)(count - 1) * (size - 4);
  ASSERT_EQ(calm.size(), contents);
  ASSERT_GE(pressed.size(), contents);
  pressed.resize(contents);
  EXPECT_EQ(pressed, calm);
}

// What the notify procedure saw of one block: whether it was still present
// when the procedure returned, its answer, and the file at that moment.
struct NotifySeen {
  HGLOBAL block;
  bool present;
  BOOL answer;
  std::vector<uint8_t> file;
};
std::string& SpyFile() {
  static std::string path;
  return path;
}
std::vector<NotifySeen>& Seen() {
  static std::vector<NotifySeen> seen;
  return seen;
}
BOOL SpyNotify(HGLOBAL h) {
  BOOL answer = DBMSNOTIFYPROC(h);
  Seen().push_back({h, (GlobalFlags(h) & GMEM_DISCARDED) == 0, answer, ReadHostFile(SpyFile())});
  return answer;
}

// Key of record i in a file without header block.
uint32_t FileKey(const std::vector<uint8_t>& f, uint16_t size, int i) {
  size_t at = 8 + (size_t)i * (size - 4);
  return at + 4 <= f.size() ? KeyOf(f.data() + at - 4) : 0xFFFFFFFFu;
}

// The discard of a dirty page waits for the notify procedure, which writes
// the page; a clean page is discarded without a write; either comes back
// from the file when next needed.
TEST_F(FileTest, DiscardWritesDirtyPagesFirstAndReloadsCleanOnes) {
  const uint16_t size = 1000;  // 32 records per 32 KB page
  HDB h = Open("SPY.DB", size);
  AddKeys(h, size, 100, 40);  // page 1 full, page 2 holds 8
  HGLOBAL pages[2];
  for (int n = 0; n < 2; ++n) {
    uint32_t first = (uint32_t)(n + 1) << 16;
    pages[n] = GlobalPtrHandle(DBMSFETCHPOINTER(h, first));
    DBMSRELEASEPOINTER(h, first);
  }
  SpyFile() = Host("SPY.DB");
  Seen().clear();
  GlobalNotify(SpyNotify);
  ASSERT_EQ(ReadHostFile(SpyFile()).size(), 8u) << "nothing written yet";

  GlobalCompact((DWORD)-1);
  ASSERT_EQ(Seen().size(), 2u);
  for (const NotifySeen& s : Seen()) {
    int n = s.block == pages[0] ? 0 : 1;
    EXPECT_TRUE(s.block == pages[n]);
    EXPECT_TRUE(s.present) << "page " << n + 1 << " written before it went";
    EXPECT_EQ(s.answer, 1);
    EXPECT_EQ(WordAt(s.file, 2), 40) << "record count brought up to date";
    for (int i = 32 * n; i < (n == 0 ? 32 : 40); ++i)
      EXPECT_EQ(FileKey(s.file, size, i), 100u + (uint32_t)i) << "page " << n + 1;
  }
  for (HGLOBAL p : pages) EXPECT_NE(GlobalFlags(p) & GMEM_DISCARDED, 0u);

  // Reloaded on demand: every record and its locator prefix come back.
  TestFaultArm(TEST_FAULT_READ, 1 << 30, FALSE);  // counts, never fails
  std::vector<uint32_t> want;
  for (uint32_t k = 100; k < 140; ++k) want.push_back(k);
  EXPECT_EQ(Keys(h, size), want);
  EXPECT_GT(TestFaultOperations(TEST_FAULT_READ), 0);

  // Clean pages go without a write.
  Seen().clear();
  TestFaultArm(TEST_FAULT_WRITE, 1 << 30, FALSE);
  GlobalCompact((DWORD)-1);
  EXPECT_EQ(Seen().size(), 2u);
  EXPECT_EQ(TestFaultOperations(TEST_FAULT_WRITE), 0);
  for (HGLOBAL p : pages) EXPECT_NE(GlobalFlags(p) & GMEM_DISCARDED, 0u);

  // A change makes page 2 dirty again: only it is written, then discarded.
  std::vector<uint8_t> r = MakeRecord(size, 777);
  ASSERT_EQ(DBMSMODIFY(h, r.data(), 0x20003, 0), 0x20003u);
  Seen().clear();
  GlobalCompact((DWORD)-1);
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_TRUE(Seen()[0].block == pages[1]);
  EXPECT_EQ(FileKey(Seen()[0].file, size, 35), 777u);
  EXPECT_EQ(FileKey(Seen()[0].file, size, 34), 134u);
  EXPECT_EQ(DBMSSAVEDB(h), 0) << "nothing left dirty";
  GlobalNotify(DBMSNOTIFYPROC);
}

// A dirty page whose file cannot be opened is kept: the notify procedure
// refuses the discard, and the records reach the file on the next save.
TEST_F(FileTest, DirtyPageThatCannotBeWrittenIsKept) {
  HDB h = Open("KEEP.DB", 20);
  AddKeys(h, 20, 1, 3);
  void* p = DBMSFETCHPOINTER(h, 0x10000);
  HGLOBAL page = GlobalPtrHandle(p);
  DBMSRELEASEPOINTER(h, 0x10000);
  TestFaultArm(TEST_FAULT_OPEN, 1, TRUE);
  GlobalCompact((DWORD)-1);
  TestFaultDisarmAll();
  EXPECT_EQ(GlobalFlags(page) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(Keys(h, 20), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(DBMSSAVEDB(h), 1);
  EXPECT_EQ(WordAt(ReadHostFile(Host("KEEP.DB")), 2), 3);
}

// The page-access step under injected faults, for a record whose page was
// discarded. A reload that cannot get memory, or cannot lock it, fails the
// fetch without a message (the locked reload beeps once per record); a lock
// of the reloaded page that fails shows the no-memory box. The "Code 2" and
// "Code 3" checks follow a reload that succeeded, which leaves the page with
// a handle and its memory, so no fault brings them up. After every failure
// the next fetch finds the records intact.
TEST_F(FileTest, PageAccessUnderFaults) {
  struct Case {
    const char* what;
    TestFault fault;
    int nth;
    int beeps;
    std::vector<std::string> boxes;
  } cases[] = {
      {"memory to bring the page back", TEST_FAULT_ALLOC, 1, 0, {}},
      {"lock inside the reload", TEST_FAULT_LOCK, 1, 3, {}},
      {"lock of the reloaded page", TEST_FAULT_LOCK, 2, 0,
       {"Database DLL|Operation Failed: No memory"}},
      {"file open of the reload", TEST_FAULT_OPEN, 1, 0, {}},
  };
  HDB h = Open("FAULT.DB", 20);
  AddKeys(h, 20, 41, 3);
  ASSERT_EQ(DBMSSAVEDB(h), 1);
  for (const Case& c : cases) {
    GlobalCompact((DWORD)-1);
    std::vector<uint8_t> r(20, 0x11);
    int from = TranscriptCount();
    TestFaultArm(c.fault, c.nth, FALSE);
    EXPECT_EQ(DBMSFETCH(h, r.data(), 0x10001), 0) << c.what;
    EXPECT_EQ(TestFaultHits(c.fault), 1) << c.what;
    TestFaultDisarmAll();
    EXPECT_EQ(Boxes(from), c.boxes) << c.what;
    int beeps = 0;
    for (int i = TranscriptFind("beep", from); i >= 0; i = TranscriptFind("beep", i + 1)) ++beeps;
    EXPECT_EQ(beeps, c.beeps) << c.what;
    EXPECT_EQ(r, std::vector<uint8_t>(20, 0x11)) << c.what << ": buffer untouched";
    EXPECT_EQ(Keys(h, 20), (std::vector<uint32_t>{41, 42, 43})) << c.what;
    EXPECT_EQ(DBMSSAVEDB(h), 0) << c.what << ": nothing became dirty";
  }
}

// An add to a partly filled page that was discarded and cannot be reloaded
// fails and changes nothing: an empty page in its place would lose the
// records it held once written.
TEST_F(FileTest, AddToAPageThatCannotBeReloadedFails) {
  const TestFault faults[] = {TEST_FAULT_ALLOC, TEST_FAULT_LOCK};
  HDB h = Open("ADDF.DB", 20);
  AddKeys(h, 20, 1, 3);
  ASSERT_EQ(DBMSSAVEDB(h), 1);
  for (TestFault f : faults) {
    GlobalCompact((DWORD)-1);
    Log().clear();
    TestFaultArm(f, 1, FALSE);
    std::vector<uint8_t> r = MakeRecord(20, 9);
    EXPECT_EQ(DBMSADD(h, r.data(), 0), 0u) << "fault " << f;
    TestFaultDisarmAll();
    EXPECT_TRUE(NoticesTo(app_.hwnd).empty());
    EXPECT_EQ(Keys(h, 20), (std::vector<uint32_t>{1, 2, 3})) << "fault " << f;
  }
  std::vector<uint8_t> r = MakeRecord(20, 4);
  EXPECT_EQ(DBMSADD(h, r.data(), 0), 0x10003u);
  Close(h);
  std::vector<uint8_t> f = ReadHostFile(Host("ADDF.DB"));
  ASSERT_EQ(WordAt(f, 2), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FileKey(f, 20, i), (uint32_t)(i + 1));
}

}  // namespace
}  // namespace dbmstest
