// DBMSCLONE: records of one database appended to another.
#include "dbms_testenv.h"

namespace dbmstest {
namespace {

using CloneTest = DbmsTest;

// Selects records with an even key and ignores both caller words; from the source keys 3, 1, 4, 2,
// 5 it takes 4 and 2, in physical order.
uint16_t EvenKeys(void* r, uint16_t, uint16_t) { return KeyOf(r) % 2 == 0 ? DBMS_EQUAL : 0; }
// ByKey with its arguments swapped orders keys from high to low, so the sorted destination starts
// with 100.
uint16_t Descending(void* a, void* b) { return ByKey(b, a); }

// A maxCount of 0 never equals the count after an increment, so it sets no limit.
TEST_F(CloneTest, CopiesWhatIsSelectedUpToMaxCount) {
  struct Case {
    const char* what;
    DBMSMATCHPROC match;
    uint16_t maxCount;
    uint16_t sortAfter;
    DBMSSORTPROC destinationSort;
    uint16_t copied;
    std::vector<uint32_t> destination;  // keys afterwards (it held 100 before)
  } cases[] = {
      {"everything", nullptr, 0, 0, nullptr, 5, {100, 3, 1, 4, 2, 5}},
      {"first two", nullptr, 2, 0, nullptr, 2, {100, 3, 1}},
      {"matching", EvenKeys, 0, 0, nullptr, 2, {100, 4, 2}},
      {"first match", EvenKeys, 1, 0, nullptr, 1, {100, 4}},
      {"sorted after", nullptr, 0, 1, Descending, 5, {100, 5, 4, 3, 2, 1}},
      {"sort asked, no function", nullptr, 0, 1, nullptr, 5, {100, 3, 1, 4, 2, 5}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file names, so no case opens files an earlier case left.
    std::string src = "SRC" + std::to_string(n) + ".DB", dst = "DST" + std::to_string(n) + ".DB";
    ++n;
    HDB s = Open(src.c_str(), 16);
    for (uint32_t k : {3, 1, 4, 2, 5}) AddKeys(s, 16, k, 1);
    HDB d = Open(dst.c_str(), 16, 0, c.destinationSort);
    AddKeys(d, 16, 100, 1);
    EXPECT_EQ(DBMSCLONE(s, d, c.maxCount, c.match, 0, 0, c.sortAfter), c.copied) << c.what;
    // Cloned records follow the destination's 100 unsorted unless a sort is asked for and the
    // destination has a sort function.
    EXPECT_EQ(Keys(d, 16), c.destination) << c.what;
    // The destination is saved.
    EXPECT_EQ(WordAt(ReadHostFile(Host(dst.c_str())), 2), c.destination.size()) << c.what;
    // The source keeps its records and order.
    EXPECT_EQ(Keys(s, 16), (std::vector<uint32_t>{3, 1, 4, 2, 5})) << c.what;
    Close(s);
    Close(d);
  }
}

TEST_F(CloneTest, MatchGetsTheCallersWords) {
  HDB s = Open("WSRC.DB", 16);
  AddKeys(s, 16, 1, 3);
  HDB d = Open("WDST.DB", 16);
  DBMSMATCHPROC keyEqualsSum = [](void* r, uint16_t a, uint16_t b) -> uint16_t {
    // With words 0 and 2 only key 2 matches; DBMS_BEFORE counts as not selected.
    return KeyOf(r) == (uint32_t)(a * 10 + b) ? DBMS_EQUAL : DBMS_BEFORE;
  };
  EXPECT_EQ(DBMSCLONE(s, d, 0, keyEqualsSum, 0, 2, 0), 1);
  EXPECT_EQ(Keys(d, 16), (std::vector<uint32_t>{2}));
}

TEST_F(CloneTest, SameDatabaseOrOtherRecordSizeCopiesNothing) {
  HDB s = Open("SELF.DB", 16);
  AddKeys(s, 16, 1, 3);
  HDB wide = Open("WIDE.DB", 20);
  // Both calls are refused before any record is read.
  EXPECT_EQ(DBMSCLONE(s, s, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(DBMSCLONE(s, wide, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(Keys(s, 16), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(DBMSFINDFIRSTRECORDNUMBER(wide), 0u);
}

TEST_F(CloneTest, EmptySourceStillSortsAndSaves) {
  HDB s = Open("EMPTY.DB", 16);
  HDB d = Open("FULL.DB", 16, 0, ByKey);
  AddKeys(d, 16, 9, 1);
  AddKeys(d, 16, 3, 1);
  // An empty source returns 0, the same value a failure returns, yet the sort and the save still
  // run.
  EXPECT_EQ(DBMSCLONE(s, d, 0, nullptr, 0, 0, 1), 0);
  EXPECT_EQ(Keys(d, 16), (std::vector<uint32_t>{3, 9}));
  // The word at offset 2 of the saved file is its record count.
  EXPECT_EQ(WordAt(ReadHostFile(Host("FULL.DB")), 2), 2);
}

}  // namespace
}  // namespace dbmstest
