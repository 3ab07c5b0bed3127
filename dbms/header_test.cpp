// The application header block: write, read, read from a file not open.
#include "dbms_testenv.h"

namespace dbmstest {
namespace {

using HeaderTest = DbmsTest;

TEST_F(HeaderTest, RoundTripThroughTheDatabaseAndTheFileAlone) {
  HDB h = Open("HDR.DB", 16, 10);
  AddKeys(h, 16, 1, 3);
  DBMSSAVEDB(h);
  const char header[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  Log().clear();
  EXPECT_EQ(DBMSWRITEHEADER(h, (void*)header), 1);
  EXPECT_EQ(NoticesTo(app_.hwnd), (std::vector<LPARAM>{h}));

  char back[10] = {};
  EXPECT_EQ(DBMSREADHEADER(h, back), 1);
  EXPECT_EQ(memcmp(back, header, 10), 0);

  std::string dos = Dos("HDR.DB");
  char only[10] = {};
  EXPECT_EQ(DBMSGETHEADERONLY(dos.c_str(), only, 10), 1);
  EXPECT_EQ(memcmp(only, header, 10), 0);

  std::vector<uint8_t> file = ReadHostFile(Host("HDR.DB"));
  EXPECT_EQ(WordAt(file, 6), 1);
  // The records behind the header are where they were.
  Close(h);
  h = Open("HDR.DB", 16, 10);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(HeaderTest, HeaderNeverWritten) {
  HDB h = Open("NOHDR.DB", 16, 4);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(DBMSREADHEADER(h, buffer), 0);
  EXPECT_EQ(memcmp(buffer, "xxxx", 4), 0);

  // From the file alone: 0, and the buffer filled from offset 8 as far as
  // the file reaches.
  WriteHostFile(Host("RAW.DB"), {1, 0, 0, 0, 8, 0, 0, 0, 'a', 'b'});
  std::string raw = Dos("RAW.DB");
  char only[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(DBMSGETHEADERONLY(raw.c_str(), only, 4), 0);
  EXPECT_EQ(memcmp(only, "abxx", 4), 0);

  std::string missing = Dos("MISSING.DB");
  EXPECT_EQ(DBMSGETHEADERONLY(missing.c_str(), only, 4), 0);
}

TEST_F(HeaderTest, ReadingTheHeaderKeepsUnsavedRecords) {
  HDB h = Open("KEEP.DB", 16, 4);
  AddKeys(h, 16, 1, 2);
  DBMSSAVEDB(h);
  EXPECT_EQ(DBMSWRITEHEADER(h, (void*)"abcd"), 1);
  AddKeys(h, 16, 3, 1);  // not saved
  char back[4];
  EXPECT_EQ(DBMSREADHEADER(h, back), 1);
  EXPECT_EQ(Keys(h, 16), (std::vector<uint32_t>{1, 2, 3}));
  // The file's prefix counts the records the file holds, not the unsaved one.
  EXPECT_EQ(WordAt(ReadHostFile(Host("KEEP.DB")), 2), 2);
}

TEST_F(HeaderTest, HeaderThatCouldNotBeWrittenIsNotReportedWritten) {
  HDB h = Open("FAIL.DB", 16, 4);
  TestFailNthWrite(1);
  EXPECT_EQ(DBMSWRITEHEADER(h, (void*)"abcd"), 0);
  TestFaultDisarmAll();
  char back[4];
  EXPECT_EQ(DBMSREADHEADER(h, back), 0);
  EXPECT_EQ(WordAt(ReadHostFile(Host("FAIL.DB")), 6), 0);
}

}  // namespace
}  // namespace dbmstest
