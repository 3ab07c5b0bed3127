// Enumeration of every record through a callback.
#include "dbms_testenv.h"

namespace dbmstest {
namespace {

using EnumerateTest = DbmsTest;

// Global because the callbacks are captureless lambdas converted to plain function pointers, so
// they cannot capture; each test clears it before enumerating.
std::vector<std::vector<uint32_t>> g_calls;  // key, prefix, words...

TEST_F(EnumerateTest, EveryRecordInPhysicalOrderWithTheCallersWord) {
  HDB h = Open("ENUM.DB", 100);  // 122 records per page: two pages
  AddKeys(h, 100, 0, 130);
  g_calls.clear();
  DBMSENUMPROC cb = [](void* r, uint16_t w) { g_calls.push_back({KeyOf(r), PrefixOf(r), w}); };
  EXPECT_EQ(DBMSENUMERATEALLDATA(h, cb, 9), 130);
  ASSERT_EQ(g_calls.size(), 130u);
  EXPECT_EQ(g_calls[0], (std::vector<uint32_t>{0, 0x10000, 9}));
  // Record 122 is the first on page 2, so its locator is page 2, slot 0 (0x20000); record 129 is
  // slot 7 there (0x20007).
  EXPECT_EQ(g_calls[122], (std::vector<uint32_t>{122, 0x20000, 9}));
  EXPECT_EQ(g_calls[129], (std::vector<uint32_t>{129, 0x20007, 9}));
}

TEST_F(EnumerateTest, ExtendedPassesItsThreeWordsInOrder) {
  HDB h = Open("ENUMEX.DB", 16);
  AddKeys(h, 16, 5, 2);
  g_calls.clear();
  DBMSENUMEXPROC cb = [](void* r, uint16_t a, uint16_t b, uint16_t c) {
    g_calls.push_back({KeyOf(r), a, b, c});
  };
  EXPECT_EQ(DBMSENUMERATEALLDATAEX(h, cb, 1, 2, 3), 2);
  EXPECT_EQ(g_calls, (std::vector<std::vector<uint32_t>>{{5, 1, 2, 3}, {6, 1, 2, 3}}));
}

TEST_F(EnumerateTest, NullCallbackCountsAndEmptyDatabaseCallsNothing) {
  HDB h = Open("COUNT.DB", 16);
  DBMSENUMPROC never = [](void*, uint16_t) { FAIL(); };
  DBMSENUMEXPROC neverEx = [](void*, uint16_t, uint16_t, uint16_t) { FAIL(); };
  // On an empty database a non-null callback is never called and the result is 0.
  EXPECT_EQ(DBMSENUMERATEALLDATA(h, never, 0), 0);
  EXPECT_EQ(DBMSENUMERATEALLDATAEX(h, neverEx, 0, 0, 0), 0);
  AddKeys(h, 16, 1, 4);
  // A null callback makes no calls and returns recordCount.
  EXPECT_EQ(DBMSENUMERATEALLDATA(h, nullptr, 0), 4);
  EXPECT_EQ(DBMSENUMERATEALLDATAEX(h, nullptr, 0, 0, 0), 4);
}

TEST_F(EnumerateTest, DiscardedPagesAreReloadedBetweenCallbacks) {
  HDB h = Open("RELOAD.DB", 100);
  AddKeys(h, 100, 0, 300);
  // Saving first puts the records in the file, so the pages reloaded after the discard hold all
  // 300.
  DBMSSAVEDB(h);
  // Discard every page: the enumeration brings each back from the file.
  int discards = TestDiscardCount();
  GlobalCompact((DWORD)-1);
  // 300 records at 122 per page fill three pages (122 + 122 + 56), hence at least three discards.
  ASSERT_GE(TestDiscardCount(), discards + 3);
  g_calls.clear();
  DBMSENUMPROC cb = [](void* r, uint16_t) { g_calls.push_back({KeyOf(r)}); };
  EXPECT_EQ(DBMSENUMERATEALLDATA(h, cb, 0), 300);
  ASSERT_EQ(g_calls.size(), 300u);
  EXPECT_EQ(g_calls[299], (std::vector<uint32_t>{299}));
}

}  // namespace
}  // namespace dbmstest
