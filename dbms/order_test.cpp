// Record order: DBMSSORT, the sorted insertion, the sort-function exports.
#include <random>

#include "dbms_testenv.h"
#include "testsupport/fault_sweep.h"

namespace dbmstest {
namespace {

class OrderTest : public DbmsTest {
 protected:
  // Keys count-1 down to 0, added in that order without a sort, for a sort
  // by ByKey to turn around.
  void AddDescending(HDB h, uint16_t size, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) AddKeys(h, size, count - 1 - i, 1);
  }
};

struct Pair {
  uint32_t first, second;
};
std::vector<Pair>& Calls() {
  static std::vector<Pair> calls;
  return calls;
}
uint16_t LoggedByKey(void* a, void* b) {
  Calls().push_back({KeyOf(a), KeyOf(b)});
  return ByKey(a, b);
}
// Answers 7 where ByKey says "before": any other value counts as before.
uint16_t OddBefore(void* a, void* b) {
  uint16_t r = ByKey(a, b);
  return r == DBMS_BEFORE ? 7 : r;
}

TEST_F(OrderTest, SortOfAnEmptyDatabaseDoesNothing) {
  HDB h = Open("E.DB", 16, 0, ByKey);
  Log().clear();
  EXPECT_EQ(DBMSSORT(h, LoggedByKey), 1);
  EXPECT_TRUE(NoticesTo(app_.hwnd).empty());
  EXPECT_EQ(DBMSGETSORTFUNCTION(h), ByKey);
}

TEST_F(OrderTest, DatabaseWithoutSortFunctionIsNotSorted) {
  HDB h = Open("U.DB", 16);
  AddKeys(h, 16, 3, 1);
  AddKeys(h, 16, 1, 1);
  Calls().clear();
  EXPECT_EQ(DBMSSORT(h, LoggedByKey), 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(DBMSGETSORTFUNCTION(h), nullptr);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{3, 1}));
}

TEST_F(OrderTest, SortWithNullFunctionIsRefused) {
  HDB h = Open("N.DB", 16, 0, ByKey);
  AddKeys(h, 16, 5, 1);
  AddKeys(h, 16, 1, 1);
  Log().clear();
  EXPECT_EQ(DBMSSORT(h, nullptr), 0);
  EXPECT_EQ(DBMSGETSORTFUNCTION(h), ByKey);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{5, 1}));
  EXPECT_TRUE(NoticesTo(app_.hwnd).empty());
}

TEST_F(OrderTest, OneRecordStoresTheFunctionWithoutComparing) {
  HDB h = Open("ONE.DB", 16, 0, ByKey);
  AddKeys(h, 16, 5, 1);
  Log().clear();
  Calls().clear();
  EXPECT_EQ(DBMSSORT(h, LoggedByKey), 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(DBMSGETSORTFUNCTION(h), LoggedByKey);
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h}));
}

TEST_F(OrderTest, OrderedRecordsAreComparedAtEveryGapAndNotMoved) {
  HDB h = Open("ORD.DB", 16, 0, ByKey);
  AddKeys(h, 16, 0, 5);
  Calls().clear();
  EXPECT_EQ(DBMSSORT(h, LoggedByKey), 1);
  // gap 2: (0,2) (1,3) (2,4); gap 1: (0,1) (1,2) (2,3) (3,4)
  std::vector<std::pair<uint32_t, uint32_t>> got, want = {{0, 2}, {1, 3}, {2, 4}, {0, 1},
                                                          {1, 2}, {2, 3}, {3, 4}};
  for (const Pair& p : Calls()) got.push_back({p.first, p.second});
  EXPECT_EQ(got, want);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(OrderTest, SortOrdersRecordsAcrossPagesAndRewritesPrefixes) {
  const uint16_t size = 2000;  // 16 per page
  HDB h = Open("RND.DB", size, 0, ByKey);
  std::mt19937 rng(7);
  std::vector<uint32_t> keys;
  for (int i = 0; i < 150; ++i) {
    uint32_t k = rng() % 60;  // duplicates on purpose
    keys.push_back(k);
    std::vector<uint8_t> r = MakeRecord(size, k);
    DBMSADD(h, r.data(), 0);
  }
  Log().clear();
  EXPECT_EQ(DBMSSORT(h, OddBefore), 1);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(Keys(h, size), keys);  // Keys() checks every prefix
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h}));
}

TEST_F(OrderTest, OpeningSortsTheStoredRecords) {
  HDB h = Open("OPEN.DB", 16);
  for (uint32_t k : {4u, 2u, 9u, 1u}) AddKeys(h, 16, k, 1);
  Close(h);
  h = Open("OPEN.DB", 16, 0, ByKey);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{1, 2, 4, 9}));
}

// More than 32768 records (5-byte records, 819 per page) are sorted whole.
TEST_F(OrderTest, LargeDatabaseIsSortedCompletely) {
  const uint16_t size = 5;
  HDB h = Open("BIG.DB", size, 0, nullptr);
  const int count = 40000;
  std::mt19937 rng(11);
  std::vector<uint8_t> r(size);
  uint8_t counts[256] = {};
  for (int i = 0; i < count; ++i) {
    r[4] = (uint8_t)(rng() & 0xFF);
    ++counts[r[4]];
    ASSERT_NE(DBMSADD(h, r.data(), 0), 0u);
  }
  auto byByte = [](void* a, void* b) -> uint16_t {
    uint8_t x = ((uint8_t*)a)[4], y = ((uint8_t*)b)[4];
    return x > y ? DBMS_AFTER : x < y ? DBMS_BEFORE : DBMS_EQUAL;
  };
  DBMSSETSORTFUNCTION(h, byByte);
  ASSERT_EQ(DBMSSORT(h, byByte), 1);
  uint8_t seen[256] = {};
  int previous = -1, n = 0;
  for (uint32_t rn = DBMSFINDFIRSTRECORDNUMBER(h); rn; rn = DBMSNEXTRECORDNUMBER(h, rn, 0), ++n) {
    ASSERT_EQ(DBMSFETCH(h, r.data(), rn), 1);
    ASSERT_GE((int)r[4], previous) << "at " << n;
    previous = r[4];
    ++seen[r[4]];
  }
  EXPECT_EQ(n, count);
  EXPECT_EQ(memcmp(seen, counts, sizeof seen), 0);
}

std::vector<uint32_t> Ascending(uint32_t count) {
  std::vector<uint32_t> v;
  for (uint32_t k = 0; k < count; ++k) v.push_back(k);
  return v;
}

// Lock count of each of the first `pages` pages of a database, read
// through a fetched pointer (which itself holds one lock).
std::vector<UINT> PageLocks(HDB h, int pages) {
  std::vector<UINT> locks;
  for (int n = 1; n <= pages; ++n) {
    uint32_t first = ((uint32_t)n << 16);
    void* p = DBMSFETCHPOINTER(h, first);
    EXPECT_NE(p, nullptr) << "page " << n;
    locks.push_back(p ? (GlobalFlags(GlobalPtrHandle(p)) & 0xFF) - 1 : 99);
    DBMSRELEASEPOINTER(h, first);
  }
  return locks;
}

// A sort and a sorted insertion keep the pages of the records they work on
// locked from one step to the next, and let every one go before they
// return.
TEST_F(OrderTest, SortAndSortedInsertionLeaveNoPageLocked) {
  const uint16_t size = 64;  // 128 records per 8 KB page
  HDB h = Open("LOCKS.DB", size, 0, ByKey);
  AddDescending(h, size, 300);
  ASSERT_EQ(DBMSSORT(h, ByKey), 1);
  EXPECT_EQ(Keys(h, size), Ascending(300));
  EXPECT_EQ(PageLocks(h, 3), (std::vector<UINT>{0, 0, 0}));
  // Key 0 again rests right after the first record: the insertion walks
  // back through all three pages and moves every other record one place up.
  std::vector<uint8_t> r = MakeRecord(size, 0);
  EXPECT_EQ(DBMSADD(h, r.data(), 1), 0x10001u);
  std::vector<uint32_t> want = Ascending(300);
  want.insert(want.begin(), 0);
  EXPECT_EQ(Keys(h, size), want);
  EXPECT_EQ(PageLocks(h, 3), (std::vector<UINT>{0, 0, 0}));
}

// Under a memory budget that holds little more than the two pages a step
// works on, a sort and sorted insertions have the other pages written and
// discarded and reload them as they come to them.
TEST_F(OrderTest, SortAndSortedInsertionUnderMemoryPressure) {
  const uint16_t size = 64;
  const uint32_t count = 5 * 128 - 10;  // five pages
  HDB h = Open("TIGHT.DB", size, 0, ByKey);
  AddDescending(h, size, count);
  ASSERT_EQ(DBMSSAVEDB(h), 1);
  int discards = TestDiscardCount();
  TestSetMemoryBudget(TestGlobalBytesInUse() - 5 * 8192 + 2 * 8192 + 4096);
  GlobalCompact((DWORD)-1);  // every page goes; the sort reloads them
  EXPECT_EQ(DBMSSORT(h, ByKey), 1);
  EXPECT_GT(TestDiscardCount(), discards);
  for (uint32_t k : {5000u, 2u, 0u}) {
    std::vector<uint8_t> r = MakeRecord(size, k);
    EXPECT_NE(DBMSADD(h, r.data(), 1), 0u) << k;
  }
  TestSetMemoryBudget(0);
  std::vector<uint32_t> want = Ascending(count);
  want.insert(want.begin() + 3, 2);
  want.insert(want.begin(), 0);
  want.push_back(5000);
  EXPECT_EQ(Keys(h, size), want);
}

// A page lock that fails during a sort shows "Operation Failed: No memory"
// and the pair counts as out of order; the records may then stay out of
// order, so the sort answers 0. No record is lost either way.
TEST_F(OrderTest, SortWhoseLockFailsAnswersZero) {
  const uint16_t size = 64;
  bool completed = false;
  for (int k = 1; k < 100 && !completed; ++k) {
    char name[16];
    snprintf(name, sizeof name, "L%d.DB", k);
    HDB h = Open(name, size, 0, ByKey);
    AddDescending(h, size, 300);
    int from = TranscriptCount();
    TestFailNthLock(k);
    uint16_t answer = DBMSSORT(h, ByKey);
    bool hit = TestFaultHits(TEST_FAULT_LOCK) > 0;
    TestFaultDisarmAll();
    std::vector<uint32_t> keys = Keys(h, size);
    if (!hit) {
      completed = true;
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(keys, Ascending(300));
    } else if (k == 1) {
      // The first lock is the scratch record's: nothing is sorted, no box.
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(Boxes(from), std::vector<std::string>{});
      std::reverse(keys.begin(), keys.end());
      EXPECT_EQ(keys, Ascending(300));
    } else {
      EXPECT_EQ(answer, 0) << "lock " << k;
      EXPECT_EQ(Boxes(from), (std::vector<std::string>{"Database DLL|Operation Failed: No memory"}))
          << "lock " << k;
      std::sort(keys.begin(), keys.end());
      EXPECT_EQ(keys, Ascending(300)) << "lock " << k;
    }
    Close(h);
  }
  EXPECT_TRUE(completed);
}

// Sorted insertion: where the new record comes to rest.
TEST_F(OrderTest, SortedInsertionPlacesTheRecord) {
  struct Case {
    std::vector<uint32_t> before;
    uint32_t added;
    uint32_t result;
    std::vector<uint32_t> after;
  } cases[] = {
      {{10, 30}, 20, 0x10001, {10, 20, 30}},
      {{10, 30}, 5, 0x10000, {5, 10, 30}},
      {{10, 30}, 10, 0x10001, {10, 10, 30}},
      {{10, 30}, 40, 0x10002, {10, 30, 40}},
      {{10}, 5, 0x10000, {5, 10}},
      {{10}, 10, 0x10001, {10, 10}},
      {{}, 5, 0x10000, {5}},
  };
  int n = 0;
  for (const Case& c : cases) {
    char name[24];  // room for any int, as the compiler checks
    snprintf(name, sizeof name, "INS%d.DB", n++);
    HDB h = Open(name, 16, 0, ByKey);
    for (uint32_t k : c.before) AddKeys(h, 16, k, 1);
    Log().clear();
    std::vector<uint8_t> r = MakeRecord(16, c.added);
    EXPECT_EQ(DBMSADD(h, r.data(), 1), c.result) << "adding " << c.added;
    EXPECT_EQ(Keys(h, 16), c.after) << "adding " << c.added;
    EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h})) << "one notice";
    Close(h);
  }
}

// Equal records keep the order in which they were added.
TEST_F(OrderTest, SortedInsertionGoesAfterEqualRecords) {
  HDB h = Open("EQ.DB", 16, 0, ByKey);
  for (uint8_t tag = 1; tag <= 3; ++tag) {
    std::vector<uint8_t> r = MakeRecord(16, 7, tag);
    DBMSADD(h, r.data(), 1);
  }
  std::vector<uint8_t> r = MakeRecord(16, 1);
  DBMSADD(h, r.data(), 1);
  std::vector<uint8_t> back(16);
  for (uint16_t i = 1; i <= 3; ++i) {
    ASSERT_EQ(DBMSFETCH(h, back.data(), DBMSFINDRECORDNUMBERABS(h, i)), 1);
    EXPECT_EQ(back[8], i) << "position " << i;
  }
}

// A sorted insertion that fails part-way (a page lock fails) leaves the
// database as it was before the add.
TEST_F(OrderTest, SortedInsertionThatFailsIsUndone) {
  const uint16_t size = 2000;  // 16 per page
  HDB h = Open("SIU.DB", size, 0, ByKey);
  AddKeys(h, size, 10, 40);
  std::vector<uint32_t> before = Keys(h, size);
  testsupport::FaultSweep sweep;
  sweep.name = "sorted add";
  sweep.faults = {TEST_FAULT_LOCK};
  sweep.max_k = 200;
  sweep.run = [&] {
    std::vector<uint8_t> r = MakeRecord(size, 12, 0x5A);
    return (long)DBMSADD(h, r.data(), 1);
  };
  sweep.check = [&](const testsupport::FaultStep& step) {
    if (step.hit) {
      EXPECT_EQ(step.answer, 0);
      EXPECT_EQ(Keys(h, size), before);
    } else {
      // Key 12 is already at index 2: the new one rests after it.
      EXPECT_EQ(step.answer, 0x10003);
    }
  };
  // The record added at last may take a page of its own.
  sweep.counts_may_differ = [](const testsupport::FaultStep& step) { return step.answer != 0; };
  testsupport::RunFaultSweep(sweep);
  before.insert(before.begin() + 3, 12);
  EXPECT_EQ(Keys(h, size), before);
  std::vector<uint8_t> back(size);
  ASSERT_EQ(DBMSFETCH(h, back.data(), 0x10003), 1);
  EXPECT_EQ(back[size - 1], 0x5A) << "the new record, not the older 12";
}

TEST_F(OrderTest, SetSortFunctionReturnsThePreviousAndMovesNothing) {
  HDB h = Open("SET.DB", 16);
  AddKeys(h, 16, 9, 1);
  AddKeys(h, 16, 1, 1);
  Log().clear();
  EXPECT_EQ(DBMSSETSORTFUNCTION(h, ByKey), nullptr);
  EXPECT_EQ(DBMSSETSORTFUNCTION(h, LoggedByKey), ByKey);
  EXPECT_EQ(DBMSGETSORTFUNCTION(h), LoggedByKey);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{9, 1}));
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h, h}));
}

}  // namespace
}  // namespace dbmstest
