// Navigation by record number, the two searches, and DBMSRESET.
#include "dbms_testenv.h"

namespace dbmstest {
namespace {

using NavigateTest = DbmsTest;

// Real mode, 400-byte records: 10 records per page; 25 records.
TEST_F(NavigateTest, RecordNumberArithmetic) {
  MachineSetRealMode(TRUE);
  HDB h = Open("NAV.DB", 400);
  AddKeys(h, 400, 0, 25);
  EXPECT_EQ(DBMSFINDFIRSTRECORDNUMBER(h), 0x10000u);
  // The last record is index 24: page 24 / 10 + 1 = 3 and slot 24 % 10 = 4, which gives 0x30004.
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0x30004u);
  EXPECT_EQ(DBMSFINDRECORDNUMBERABS(h, 24), 0x30004u);
  // The absolute lookup does no bounds check: position 25 still maps to page 3, slot 5, although
  // no record is there.
  EXPECT_EQ(DBMSFINDRECORDNUMBERABS(h, 25), 0x30005u);

  // The next field picks DBMSNEXTRECORDNUMBER or DBMSPREVRECORDNUMBER. Slot 9 is page 1's top
  // slot, so the next record after 0x10009 is slot 0 of page 2.
  struct Case {
    bool next;
    uint32_t from;
    uint16_t wrap;
    uint32_t expected;
  } cases[] = {
      {true, 0x10009, 0, 0x20000},  {false, 0x20000, 0, 0x10009},
      {true, 0x10000, 0, 0x10001},  {false, 0x30004, 0, 0x30003},
      {true, 0x30004, 0, 0},        {true, 0x30004, 1, 0x10000},
      {false, 0x10000, 0, 0},       {false, 0x10000, 1, 0x30004},
      {true, 0x30005, 1, 0},        {false, 0x30005, 1, 0},  // beyond the last record
      {true, 0, 1, 0},              {false, 0, 1, 0},
      {true, 0x00003, 1, 0},        {false, 0x00003, 1, 0},  // page 0
      {true, 0x1000A, 1, 0},        {false, 0x1000A, 1, 0},  // slot >= recordsPerPage
      {true, 0x40000, 1, 0},        {true, 0x19990000, 1, 0},
  };
  for (const Case& c : cases) {
    // Wrap only matters at the two ends. Numbers past the last record, with page 0, or with a slot
    // of 10 or more give 0 even with wrap set.
    uint32_t got = c.next ? DBMSNEXTRECORDNUMBER(h, c.from, c.wrap)
                          : DBMSPREVRECORDNUMBER(h, c.from, c.wrap);
    EXPECT_EQ(got, c.expected) << (c.next ? "next" : "prev") << " of " << std::hex << c.from
                               << " wrap " << c.wrap;
  }
  MachineSetRealMode(FALSE);
}

TEST_F(NavigateTest, OneRecordWrapsOntoItself) {
  HDB h = Open("ONE.DB", 16);
  AddKeys(h, 16, 1, 1);
  // With one record, index 0 is also the last. Next with wrap returns the first record, and prev
  // of slot 0 drops to page 0 and wraps to the last record, so both give 0x10000.
  EXPECT_EQ(DBMSNEXTRECORDNUMBER(h, 0x10000, 1), 0x10000u);
  EXPECT_EQ(DBMSPREVRECORDNUMBER(h, 0x10000, 1), 0x10000u);
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0x10000u);
}

int g_matchCalls;
int g_actionCalls;
std::vector<uint32_t> g_acted;
// Even keys answer DBMS_EQUAL. Odd keys answer 3 or 0, which are other answers that must not count
// as matches.
uint16_t MatchEvenKey(void* record, uint16_t w1, uint16_t w2) {
  ++g_matchCalls;
  EXPECT_EQ(w1, 0x1111);
  EXPECT_EQ(w2, 0x2222);
  return KeyOf(record) % 2 == 0 ? DBMS_EQUAL : (uint16_t)(KeyOf(record) % 4 == 1 ? 3 : 0);
}
void Act(void* record, uint16_t word) {
  ++g_actionCalls;
  EXPECT_EQ(word, 0x3333);
  g_acted.push_back(KeyOf(record));
}

TEST_F(NavigateTest, EmptyDatabaseFindsNothingAndCallsNothing) {
  HDB h = Open("EMPTY.DB", 16);
  g_matchCalls = g_actionCalls = 0;
  EXPECT_EQ(DBMSFINDFIRSTRECORDNUMBER(h), 0u);
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(h), 0u);
  EXPECT_EQ(DBMSFINDRECORDNUMBER(h, MatchEvenKey, 0x1111, 0x2222), 0u);
  EXPECT_EQ(DBMSFIND(h, 0, Act, MatchEvenKey, 0x1111, 0x2222, 0x3333), 0);
  // Neither search reaches a callback here. DBMSFIND returns at recordCount 0, and the walk behind
  // DBMSFINDRECORDNUMBER ends before index 0.
  EXPECT_EQ(g_matchCalls + g_actionCalls, 0);
}

TEST_F(NavigateTest, FindRecordNumberStopsAtTheFirstMatch) {
  const uint16_t size = 2000;  // 16 per page: the match is on page 2
  HDB h = Open("FIND.DB", size);
  // Indexes 0 to 16 hold odd keys and index 17 holds key 34. That is page 2, slot 1, reached after
  // 18 match calls, since the walk stops at the first match.
  for (uint32_t k = 0; k < 20; ++k) AddKeys(h, size, k < 17 ? 2 * k + 1 : 2 * k, 1);
  g_matchCalls = 0;
  EXPECT_EQ(DBMSFINDRECORDNUMBER(h, MatchEvenKey, 0x1111, 0x2222), 0x20001u);
  EXPECT_EQ(g_matchCalls, 18);
}

TEST_F(NavigateTest, FindActsOnMatchesUpToMaxCount) {
  HDB h = Open("ACT.DB", 16);
  AddKeys(h, 16, 0, 9);  // even keys match; 1, 5 answer 3 and 3, 7 answer 0
  struct Case {
    uint16_t maxCount;
    std::vector<uint32_t> acted;
  } cases[] = {{1, {0}}, {2, {0, 2}}, {0, {0, 2, 4, 6, 8}}, {9, {0, 2, 4, 6, 8}}};
  for (const Case& c : cases) {
    g_acted.clear();
    EXPECT_EQ(DBMSFIND(h, c.maxCount, Act, MatchEvenKey, 0x1111, 0x2222, 0x3333),
              c.acted.size()) << "maxCount " << c.maxCount;
    EXPECT_EQ(g_acted, c.acted) << "maxCount " << c.maxCount;
  }
}

TEST_F(NavigateTest, ResetEmptiesDatabaseAndFile) {
  HDB h = Open("RESET.DB", 16, 0, ByKey, 4);
  AddKeys(h, 16, 1, 300);
  DBMSSAVEDB(h);
  // These two adds are never saved, and the reset drops them along with the saved 300.
  AddKeys(h, 16, 1, 2);
  Log().clear();
  EXPECT_EQ(DBMSRESET(h), 1);
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h}));
  // With no header, the file is just the prefix words: data version 4, 0, record size 16 and
  // headerWritten 0.
  EXPECT_EQ(ReadHostFile(Host("RESET.DB")), (std::vector<uint8_t>{4, 0, 0, 0, 16, 0, 0, 0}));
  EXPECT_EQ(DBMSFINDFIRSTRECORDNUMBER(h), 0u);
  // The sort function survives the reset, so the next add is a sorted insertion into an empty
  // database.
  EXPECT_EQ(DBMSGETSORTFUNCTION(h), ByKey);
  EXPECT_EQ(AddKeys(h, 16, 8, 1)[0], 0x10000u);
  EXPECT_EQ(DBMSSAVEDB(h), 1);
  EXPECT_EQ(WordAt(ReadHostFile(Host("RESET.DB")), 2), 1);
}

// A header block that was written survives the reset.
TEST_F(NavigateTest, ResetKeepsAWrittenHeader) {
  std::vector<uint8_t> header = {'H', 'E', 'A', 'D', 'E', 'R'};
  WriteHostFile(Host("HDR.DB"), MakeFile(2, 1, 16, 1, header, {MakeRecord(16, 3)}));
  HDB h = Open("HDR.DB", 16, 6, nullptr, 2);
  ASSERT_NE(h, 0);
  EXPECT_EQ(DBMSRESET(h), 1);
  // Only the second prefix word becomes 0 and the record is cut off. The six header bytes are read
  // from behind the prefix and written back there.
  EXPECT_EQ(ReadHostFile(Host("HDR.DB")), MakeFile(2, 0, 16, 1, header, {}));
}

}  // namespace
}  // namespace dbmstest
