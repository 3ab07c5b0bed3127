// File utilities for applications and the DOS date.
#include "dbms_testenv.h"
#include "testsupport/fault_sweep.h"

namespace dbmstest {
namespace {

using UtilitiesTest = DbmsTest;

TEST_F(UtilitiesTest, BackupFileName) {
  struct Case {
    const char* file;    // as opened
    uint16_t drive;
    const char* backup;
  } cases[] = {
      {"C:\\DATA\\ADDR.DB", 'A', "A:\\ADDR.DB"},
      {"C:\\TOP.DB", 'B' | 0x4100, "B:\\TOP.DB"},  // only the low byte counts
      {"C:NOSLASH.DB", 'A', "A:\\C:NOSLASH.DB"},
  };
  std::filesystem::create_directories(machine_ + "/C/DATA");
  for (const Case& c : cases) {
    char name[128];
    snprintf(name, sizeof name, "%s", c.file);
    HDB h = DBMSCREATEDB(name, 16, 0, app_.hwnd, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, 0) << c.file;
    AddKeys(h, 16, 1, 1);
    char nameBuffer[128] = {}, backupBuffer[128] = {};
    EXPECT_EQ(DBMSGETBACKUPFILENAME(h, c.drive, nameBuffer, backupBuffer), 1) << c.file;
    EXPECT_STREQ(nameBuffer, c.file);
    EXPECT_STREQ(backupBuffer, c.backup);
    // The database was saved first, so the file can be copied as it is.
    EXPECT_EQ(DBMSSAVEDB(h), 0) << "nothing left to write";
    DBMSCLOSEDB(h);
  }
}

TEST_F(UtilitiesTest, DosCopyMovesEveryByte) {
  for (size_t size : {(size_t)0, (size_t)1, (size_t)16384, (size_t)40000}) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = (uint8_t)(i * 7 + i / 251);
    WriteHostFile(Host("SRC.BIN"), bytes);
    std::filesystem::remove(Host("DST.BIN"));
    TestFaultArm(TEST_FAULT_WRITE, 1 << 30, FALSE);  // counts, never fails
    EXPECT_EQ(DBMSDOSCOPY(Dos("SRC.BIN").c_str(), Dos("DST.BIN").c_str()), 1) << size;
    // 16384-byte chunks and the rest: 40000 bytes are 2 chunks and 7232.
    EXPECT_EQ(TestFaultOperations(TEST_FAULT_WRITE), (int)((size + 16383) / 16384)) << size;
    TestFaultDisarmAll();
    EXPECT_EQ(ReadHostFile(Host("DST.BIN")), bytes) << size;
  }
}

// A copy under a fault at every step of every fault point: it answers 1
// only with every byte at the destination, leaves the source as it was, and
// leaves no block or file open behind.
TEST_F(UtilitiesTest, DosCopyUnderEveryFaultTellsTheTruth) {
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 13 + i / 257);
  WriteHostFile(Host("SRC.BIN"), bytes);
  testsupport::FaultSweep sweep;
  sweep.name = "DBMSDOSCOPY";
  sweep.max_k = 50;
  sweep.setup = [&] { std::filesystem::remove(Host("DST.BIN")); };
  sweep.run = [&] { return (long)DBMSDOSCOPY(Dos("SRC.BIN").c_str(), Dos("DST.BIN").c_str()); };
  sweep.check = [&](const testsupport::FaultStep& step) {
    EXPECT_EQ(ReadHostFile(Host("SRC.BIN")), bytes);
    if (step.answer) {
      EXPECT_EQ(ReadHostFile(Host("DST.BIN")), bytes);
    }
  };
  testsupport::FaultSweepResult result = testsupport::RunFaultSweep(sweep);
  EXPECT_GT(result.TotalFailures(), 0);
}

TEST_F(UtilitiesTest, DosCopyFailures) {
  WriteHostFile(Host("SRC.BIN"), std::vector<uint8_t>(40000, 0x11));
  int blocks = TestLiveGlobalBlocks(0);

  EXPECT_EQ(DBMSDOSCOPY(Dos("NONE.BIN").c_str(), Dos("DST1.BIN").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("DST1.BIN")));

  TestFailNthAllocation(1);
  EXPECT_EQ(DBMSDOSCOPY(Dos("SRC.BIN").c_str(), Dos("DST2.BIN").c_str()), 0);
  TestFaultDisarmAll();
  EXPECT_FALSE(std::filesystem::exists(Host("DST2.BIN")));

  for (int k = 1; k <= 3; ++k) {
    TestFailNthWrite(k);
    EXPECT_EQ(DBMSDOSCOPY(Dos("SRC.BIN").c_str(), Dos("DST3.BIN").c_str()), 0) << k;
    TestFaultDisarmAll();
  }
  TestFaultArm(TEST_FAULT_READ, 2, FALSE);
  EXPECT_EQ(DBMSDOSCOPY(Dos("SRC.BIN").c_str(), Dos("DST4.BIN").c_str()), 0) << "a failed read";
  TestFaultDisarmAll();

  // A file copied onto itself would be lost.
  EXPECT_EQ(DBMSDOSCOPY(Dos("SRC.BIN").c_str(), "c:\\src.bin"), 0);
  EXPECT_EQ(ReadHostFile(Host("SRC.BIN")), std::vector<uint8_t>(40000, 0x11));
  EXPECT_EQ(TestLiveGlobalBlocks(0), blocks);
  EXPECT_EQ(TestOpenFileCount(), 0);
}

TEST_F(UtilitiesTest, DosDelete) {
  WriteHostFile(Host("GONE.BIN"), {1, 2, 3});
  EXPECT_EQ(DBMSDOSDELETE(Dos("GONE.BIN").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(Host("GONE.BIN")));
  EXPECT_EQ(DBMSDOSDELETE(Dos("NEVER.BIN").c_str()), 1);
}

TEST_F(UtilitiesTest, DateFromTheDesktopClock) {
  struct Case {
    int year, month, day;
    uint16_t wantYear;
  } cases[] = {{1991, 3, 5, 91}, {2005, 12, 31, 5}, {2000, 1, 1, 0}, {1980, 1, 1, 80}};
  for (const Case& c : cases) {
    ClockSetDate(c.year, c.month, c.day);
    uint16_t day = 0xFFFF, month = 0xFFFF, year = 0xFFFF;
    DBMSGETDATE(&day, &month, &year);
    EXPECT_EQ(day, c.day) << c.year;
    EXPECT_EQ(month, c.month) << c.year;
    EXPECT_EQ(year, c.wantYear) << c.year;
  }
  ClockSetDate(0, 0, 0);
}

}  // namespace
}  // namespace dbmstest
