// Record operations: add, fetch, fetch pointer, modify, delete.
#include "dbms_testenv.h"
#include "testsupport/fault_sweep.h"

namespace dbmstest {
namespace {

using RecordTest = DbmsTest;

TEST_F(RecordTest, AddStoresItsOwnRecordNumberInThePrefix) {
  HDB h = Open("ADD.DB", 16);
  std::vector<uint8_t> r = MakeRecord(16, 77);
  EXPECT_EQ(DBMSADD(h, r.data(), 0), 0x10000u);
  std::vector<uint8_t> back(16);
  ASSERT_EQ(DBMSFETCH(h, back.data(), 0x10000), 1);
  EXPECT_EQ(PrefixOf(back.data()), 0x10000u);
  EXPECT_TRUE(std::equal(back.begin() + 4, back.end(), r.begin() + 4));
}

TEST_F(RecordTest, RecordNumbersFollowThePages) {
  HDB h = Open("PAGES.DB", 100);  // 122 records per page
  std::vector<uint32_t> got = AddKeys(h, 100, 0, 123);
  EXPECT_EQ(got[0], 0x10000u);
  EXPECT_EQ(got[121], 0x10079u);
  EXPECT_EQ(got[122], 0x20000u);
}

TEST_F(RecordTest, AddWithKeepSortedButNoSortFunctionAppends) {
  HDB h = Open("APPEND.DB", 16);
  AddKeys(h, 16, 5, 1);
  std::vector<uint8_t> r = MakeRecord(16, 1);
  EXPECT_EQ(DBMSADD(h, r.data(), 1), 0x10001u);
}

// Records of every length come back whole, and no byte more, from their
// pages and, after a reopen, from the file; whatever their length, however
// many pages they fill.
TEST_F(RecordTest, EveryRecordLengthComesBackWholeAndNoByteMore) {
  const uint16_t sizes[] = {5,  6,  7,  8,  9,  11, 12,  15,  16,  19,  20,  35,  36,  37,
                            47, 63, 64, 65, 68, 69, 96, 100, 129, 130, 400, 1000, 3000};
  for (uint16_t size : sizes) {
    SCOPED_TRACE(size);
    // Every byte after the prefix tells its record and its place.
    auto content = [size](int record) {
      std::vector<uint8_t> r(size);
      for (uint16_t j = 4; j < size; ++j) r[j] = (uint8_t)(record * 37 + j * 11 + 1);
      return r;
    };
    char name[16];
    snprintf(name, sizeof name, "LEN%u.DB", size);
    HDB h = Open(name, size);
    ASSERT_NE(h, 0);
    const int count = 300;
    std::vector<uint32_t> numbers;
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> r = content(i);
      numbers.push_back(DBMSADD(h, r.data(), 0));
      ASSERT_NE(numbers.back(), 0u);
    }
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "from the pages" : "after a reopen");
      int i = 0;
      for (uint32_t rn = DBMSFINDFIRSTRECORDNUMBER(h); rn; rn = DBMSNEXTRECORDNUMBER(h, rn, 0), ++i) {
        ASSERT_LT(i, count);
        ASSERT_EQ(rn, numbers[(size_t)i]);
        std::vector<uint8_t> buffer(size + 40u, 0x5C);
        ASSERT_EQ(DBMSFETCH(h, buffer.data() + 8, rn), 1);
        std::vector<uint8_t> expected = content(i);
        EXPECT_EQ(PrefixOf(buffer.data() + 8), rn);
        EXPECT_TRUE(std::equal(expected.begin() + 4, expected.end(), buffer.begin() + 12));
        EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 8, 0x5C), 8);
        EXPECT_EQ(std::count(buffer.begin() + 8 + size, buffer.end(), 0x5C), 32);
      }
      EXPECT_EQ(i, count);
      if (pass == 0) {
        Close(h);
        h = Open(name, size);
        ASSERT_NE(h, 0);
      }
    }
    Close(h);
  }
}

TEST_F(RecordTest, FetchOfAMissingRecordLeavesTheBufferAlone) {
  HDB h = Open("MISS.DB", 100);  // 122 per page
  AddKeys(h, 100, 0, 130);      // pages 1 and 2 (8 records)
  const uint32_t missing[] = {0, 0x0000005, 0x1007A, 0x20008, 0x30000, 0x400000, 0xFFFF0000};
  for (uint32_t rn : missing) {
    std::vector<uint8_t> buffer(100, 0x5C);
    EXPECT_EQ(DBMSFETCH(h, buffer.data(), rn), 0) << std::hex << rn;
    EXPECT_EQ(buffer, std::vector<uint8_t>(100, 0x5C)) << std::hex << rn;
    EXPECT_EQ(DBMSFETCHPOINTER(h, rn), nullptr) << std::hex << rn;
  }
}

// Neighbours returned by DBMSDELETE, and the order left behind.
TEST_F(RecordTest, DeleteReturnsTheDocumentedNeighbour) {
  struct Case {
    int count;        // records 0..count-1 before the delete
    int deleted;      // index deleted
    int returnNext;
    int64_t result;   // index of the record number returned, -1 = 0
  } cases[] = {
      {3, 1, 1, 1},    // the third record moved into the gap
      {3, 1, 0, 0},    // the record before
      {3, 2, 1, 0},    // last deleted: the first record
      {3, 2, 0, 1},    // last deleted: the one before it
      {3, 0, 0, 1},    // first deleted: the new last record
      {3, 0, 1, 0},
      {1, 0, 1, -1},   // the only record
      {1, 0, 0, -1},
      {40, 15, 1, 15}, // across pages (16 per page)
      {40, 16, 0, 15},
      {40, 0, 0, 38},
  };
  const uint16_t size = 2000;
  int n = 0;
  for (const Case& c : cases) {
    char name[24];  // room for any int, as the compiler checks
    snprintf(name, sizeof name, "DEL%d.DB", n++);
    HDB h = Open(name, size);
    AddKeys(h, size, 0, c.count);
    uint32_t rn = DBMSFINDRECORDNUMBERABS(h, (uint16_t)c.deleted);
    uint32_t expected = c.result < 0 ? 0 : DBMSFINDRECORDNUMBERABS(h, (uint16_t)c.result);
    EXPECT_EQ(DBMSDELETE(h, rn, (uint16_t)c.returnNext), expected)
        << "count " << c.count << " deleted " << c.deleted << " returnNext " << c.returnNext;
    std::vector<uint32_t> keys;
    for (int k = 0; k < c.count; ++k)
      if (k != c.deleted) keys.push_back((uint32_t)k);
    EXPECT_EQ(Keys(h, size), keys) << "count " << c.count << " deleted " << c.deleted;
    Close(h);
  }
}

TEST_F(RecordTest, DeletingTheOnlyRecordSavesAnEmptyFile) {
  HDB h = Open("ONLY.DB", 16);
  AddKeys(h, 16, 1, 1);
  DBMSSAVEDB(h);
  EXPECT_EQ(DBMSDELETE(h, 0x10000, 1), 0u);
  EXPECT_EQ(DBMSSAVEDB(h), 1);
  EXPECT_EQ(WordAt(ReadHostFile(Host("ONLY.DB")), 2), 0);
}

TEST_F(RecordTest, DeleteOfAMissingRecordChangesNothing) {
  HDB h = Open("DM.DB", 16);
  AddKeys(h, 16, 1, 2);
  Log().clear();
  EXPECT_EQ(DBMSDELETE(h, 0x10002, 1), 0u);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(NoticesTo(app_.hwnd).empty());
}

// A delete that fails part-way (fault injected at the k-th page lock) leaves
// every record where it was.
TEST_F(RecordTest, DeleteThatFailsPartWayIsUndone) {
  const uint16_t size = 2000;  // 16 per page
  HDB h = Open("UNDO.DB", size);
  AddKeys(h, size, 0, 40);
  std::vector<uint32_t> all = Keys(h, size);
  testsupport::FaultSweep sweep;
  sweep.name = "delete";
  sweep.faults = {TEST_FAULT_LOCK};
  sweep.max_k = 400;
  sweep.run = [&] { return (long)DBMSDELETE(h, 0x10002, 1); };
  sweep.check = [&](const testsupport::FaultStep& step) {
    if (step.hit) {
      EXPECT_EQ(step.answer, 0);
      EXPECT_EQ(Keys(h, size), all);
    } else {
      EXPECT_EQ(step.answer, 0x10002);
    }
  };
  testsupport::RunFaultSweep(sweep);
  all.erase(all.begin() + 2);
  EXPECT_EQ(Keys(h, size), all);
}

TEST_F(RecordTest, ModifyInPlaceOrByResorting) {
  HDB h = Open("MOD.DB", 16);
  AddKeys(h, 16, 10, 3);
  std::vector<uint8_t> r = MakeRecord(16, 99);
  EXPECT_EQ(DBMSMODIFY(h, r.data(), 0x10001, 0), 0x10001u);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{10, 99, 12}));
  EXPECT_EQ(DBMSMODIFY(h, r.data(), 0x10005, 0), 0u);

  r = MakeRecord(16, 5);
  EXPECT_EQ(DBMSMODIFY(h, r.data(), 0x10000, 1), 0x10002u) << "no sort function: to the end";
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{99, 12, 5}));

  DBMSSETSORTFUNCTION(h, ByKey);
  DBMSSORT(h, ByKey);
  ASSERT_EQ(Keys(h, 16), (std::vector<uint32_t>{5, 12, 99}));
  // 12 becomes 50: deleted, then added behind 99 and moved back past it.
  r = MakeRecord(16, 50);
  EXPECT_EQ(DBMSMODIFY(h, r.data(), 0x10001, 1), 0x10001u);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{5, 50, 99}));
  // 99 becomes 60: it sorts after every record left, so it stays last.
  r = MakeRecord(16, 60);
  EXPECT_EQ(DBMSMODIFY(h, r.data(), 0x10002, 1), 0x10002u);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{5, 50, 60}));
}

TEST_F(RecordTest, EachFetchPointerHoldsItsPageUntilReleased) {
  HDB h = Open("PTR.DB", 16);
  AddKeys(h, 16, 1, 2);
  DBMSSAVEDB(h);
  void* a = DBMSFETCHPOINTER(h, 0x10000);
  void* b = DBMSFETCHPOINTER(h, 0x10001);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(KeyOf(a), 1u);
  EXPECT_EQ(KeyOf(b), 2u);
  HGLOBAL page = GlobalPtrHandle(a);
  EXPECT_EQ(GlobalFlags(page) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(DBMSRELEASEPOINTER(h, 0x10000), 0u);
  GlobalCompact((DWORD)-1);
  EXPECT_EQ(GlobalFlags(page) & GMEM_DISCARDED, 0u) << "still locked once";
  DBMSRELEASEPOINTER(h, 0x10001);
  GlobalCompact((DWORD)-1);
  EXPECT_NE(GlobalFlags(page) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{1, 2})) << "reloaded from the file";
}

TEST_F(RecordTest, FullDatabaseTakesNoMoreRecords) {
  HDB h = Open("CAP.DB", 64);  // 128 per page, 63 pages
  std::vector<uint32_t> got = AddKeys(h, 64, 0, 63 * 128);
  EXPECT_EQ(got.back(), 0x3F007Fu);
  std::vector<uint8_t> r = MakeRecord(64, 1);
  Log().clear();
  EXPECT_EQ(DBMSADD(h, r.data(), 0), 0u);
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0x3F007Fu);
  EXPECT_TRUE(NoticesTo(app_.hwnd).empty());
  EXPECT_EQ(DBMSNEXTRECORDNUMBER(h, 0x3F007F, 0), 0u);
}

}  // namespace
}  // namespace dbmstest
