// The table of open databases: HDB allocation, name lookup, the change
// notice, the table's own allocation failure, and what an invalid HDB does.
#include "dbms_testenv.h"

namespace dbmstest {
namespace {

using TableTest = DbmsTest;

TEST_F(TableTest, HandlesAreHandedOutFrom99Down) {
  HDB a = Open("A.DB", 20);
  HDB b = Open("B.DB", 20);
  EXPECT_EQ(a, 99);
  EXPECT_EQ(b, 98);
  Close(a);
  HDB c = Open("C.DB", 20);
  EXPECT_EQ(c, 99) << "a freed slot is reused before lower ones";
}

TEST_F(TableTest, NinetyNineDatabasesFillTheTable) {
  for (int i = 0; i < 99; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%02d.DB", i);
    ASSERT_EQ(Open(name, 20), 99 - i);
  }
  EXPECT_EQ(Open("ONEMORE.DB", 20), 0);
}

TEST_F(TableTest, TableGoesWithTheLastCloseAndComesBackFresh) {
  HDB a = Open("A.DB", 20);
  char name[128] = "C:\\A.DB";
  EXPECT_EQ(DBMSHDBGIVENFILENAME(name, app_.hwnd), a);
  Close(a);
  EXPECT_EQ(DBMSHDBGIVENFILENAME(name, app_.hwnd), 0);
  EXPECT_EQ(Open("B.DB", 20), 99);
}

TEST_F(TableTest, GivenFileNameResolvesBareNamesAgainstTheModuleDirectory) {
  char bare[128] = "BARE.DB";
  HDB h = DBMSCREATEDB(bare, 20, 0, app_.hwnd, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, 0);
  open_.insert(h);
  owner_[h] = app_.task;
  EXPECT_STREQ(bare, "C:\\APP\\BARE.DB") << "the full path is written back";

  char lookup[128] = "BARE.DB";
  EXPECT_EQ(DBMSHDBGIVENFILENAME(lookup, app_.hwnd), h);
  EXPECT_STREQ(lookup, "C:\\APP\\BARE.DB");

  struct Case {
    const char* name;
    HDB expected;
  } cases[] = {
      {"C:\\APP\\BARE.DB", h},  // a path is compared unchanged
      {"C:\\APP\\bare.db", 0},  // with regard to case
      {"C:\\OTHER.DB", 0},
  };
  for (const Case& c : cases) {
    char name[128];
    snprintf(name, sizeof name, "%s", c.name);
    EXPECT_EQ(DBMSHDBGIVENFILENAME(name, app_.hwnd), c.expected) << c.name;
    EXPECT_STREQ(name, c.name) << "a name with a path is left as it is";
  }
}

TEST_F(TableTest, ResolvedNameThatDoesNotFitIsRefused) {
  char name[128];
  memset(name, 'N', 127);  // a bare name of 127 characters: with the directory it cannot fit
  name[127] = '\0';
  std::string before = name;
  EXPECT_EQ(DBMSCREATEDB(name, 20, 0, app_.hwnd, 1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(name), before);
  EXPECT_EQ(DBMSHDBGIVENFILENAME(name, app_.hwnd), 0);
  EXPECT_EQ(Open("NEXT.DB", 20), 99) << "no slot was taken";
}

TEST_F(TableTest, VersionIsOne) { EXPECT_EQ(DBMSVERSION(), 1u); }

TEST_F(TableTest, ChangeNoticeCarriesTheHdb) {
  HDB h = Open("N.DB", 20);
  Log().clear();
  AddKeys(h, 20, 1, 2);
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h, h}));
}

// The notice goes to the database's own window alone: not to another
// application's window, not anywhere once its window is gone, and a window
// handle that would reach every top-level window reaches none.
TEST_F(TableTest, ChangeNoticeReachesOnlyTheOwnerWindow) {
  App other = MakeApp("OTHER", "C:\\OTHER\\OTHER.EXE");
  TaskSetCurrent(app_.task);
  HDB h = Open("OWN.DB", 20);
  ASSERT_NE(h, 0);
  Log().clear();
  AddKeys(h, 20, 1, 1);
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h}));
  EXPECT_TRUE(NoticesTo(other.hwnd).empty());

  char name[128] = "C:\\ALL.DB";
  HDB all = DBMSCREATEDB(name, 20, 0, (HWND)0xFFFF, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(all, 0);
  open_.insert(all);
  owner_[all] = app_.task;
  Log().clear();
  EXPECT_EQ(AddKeys(all, 20, 5, 1), (std::vector<uint32_t>{0x10000}));
  EXPECT_TRUE(Log().empty()) << "no window hears of a database it does not own";

  ASSERT_TRUE(DestroyWindow(app_.hwnd));
  Log().clear();
  EXPECT_EQ(AddKeys(h, 20, 2, 1), (std::vector<uint32_t>{0x10001}));
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Keys(h, 20), (std::vector<uint32_t>{1, 2}));
}

TEST_F(TableTest, TableThatCannotBeAllocatedShowsTheBox) {
  int from = TranscriptCount();
  TestFailNthAllocation(1);
  EXPECT_EQ(Open("T.DB", 20), 0);
  TestFaultDisarmAll();
  EXPECT_EQ(Boxes(from), (std::vector<std::string>{"DBMS|Unable to Initialize DLL... Brace Yourself"}));
  EXPECT_FALSE(std::filesystem::exists(Host("T.DB")));
  EXPECT_EQ(Open("T.DB", 20), 99);
}

// An invalid HDB closes every open database of every application (dirty
// pages written) and ends the application with the message.
class InvalidHdbTest : public DbmsTest, public ::testing::WithParamInterface<int> {};

TEST_P(InvalidHdbTest, ClosesEverythingAndEndsTheApplication) {
  HDB a = Open("A.DB", 12);
  MakeApp("OTHER", "C:\\OTHER\\OTHER.EXE");  // a second application holds B
  HDB b = Open("B.DB", 12);
  TaskSetCurrent(app_.task);
  AddKeys(a, 12, 100, 3);
  AddKeys(b, 12, 200, 1);
  int bad = GetParam();
  std::string pattern = "Invalid HDB: " + std::to_string(bad) +
                        "\\.  Call Quillbrook at \\(555\\) 010-4477";
  EXPECT_DEATH(DBMSFINDFIRSTRECORDNUMBER((HDB)bad), pattern);

  // The child wrote the dirty pages before it ended.
  std::vector<uint8_t> fa = ReadHostFile(Host("A.DB"));
  std::vector<uint8_t> fb = ReadHostFile(Host("B.DB"));
  ASSERT_EQ(fa.size(), 8u + 3 * 8);
  EXPECT_EQ(WordAt(fa, 2), 3);
  EXPECT_EQ(WordAt(fa, 8), 100);
  EXPECT_EQ(WordAt(fa, 8 + 16), 102);
  ASSERT_EQ(fb.size(), 8u + 8);
  EXPECT_EQ(WordAt(fb, 2), 1);
  EXPECT_EQ(WordAt(fb, 8), 200);
}

// 0, a free slot, 100 and above; 65535 is shown as the signed -1.
INSTANTIATE_TEST_SUITE_P(Handles, InvalidHdbTest, ::testing::Values(0, 50, 100, 1000));

TEST_F(TableTest, InvalidHdbPrintsSignedNumber) {
  EXPECT_DEATH(DBMSSAVEDB((HDB)65535), "Invalid HDB: -1\\.");
}

}  // namespace
}  // namespace dbmstest
