// Opening a file of another data version converts it; a conversion that
// fails leaves the file as it was.
#include "dbms_testenv.h"
#include "testsupport/fault_sweep.h"

namespace dbmstest {
namespace {

constexpr uint16_t kOldSize = 12;  // prefix, key, 4 filler bytes
constexpr uint16_t kNewSize = 20;

std::vector<std::vector<uint8_t>> OldRecords(int count) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < count; ++i) out.push_back(MakeRecord(kOldSize, 100 + (uint32_t)i * 3));
  return out;
}

// The application's converters: version 1 records gain an 8-byte field that
// holds the key's low byte; the header is upper-cased and grows by 2 bytes.
void RecordV1toV2(void* oldRecord, void* newRecord, uint16_t oldVersion) {
  uint8_t* o = (uint8_t*)oldRecord;
  uint8_t* n = (uint8_t*)newRecord;
  memcpy(n + 4, o + 4, kOldSize - 4);
  memset(n + kOldSize, o[4] + oldVersion, kNewSize - kOldSize);
}
void HeaderV1toV2(void* oldHeader, void* newHeader, uint16_t) {
  const char* o = (const char*)oldHeader;
  char* n = (char*)newHeader;
  for (int i = 0; i < 6; ++i) n[i] = (char)toupper(o[i]);
  n[6] = '!';
  n[7] = '!';
}
uint16_t HeaderSizeOf(uint16_t version) { return version == 1 ? 6 : 8; }

std::vector<uint8_t> ConvertedRecord(const std::vector<uint8_t>& old) {
  std::vector<uint8_t> r(kNewSize, 0);
  RecordV1toV2((void*)old.data(), r.data(), 1);
  return r;
}

class ConvertTest : public DbmsTest {
 protected:
  std::vector<std::string> TempFiles() {
    std::vector<std::string> out;
    for (const auto& f : std::filesystem::directory_iterator(machine_ + "/C/WINDOWS/TEMP"))
      out.push_back(f.path().filename().string());
    return out;
  }

  HDB OpenV2(const char* name, uint16_t recordSize, uint16_t headerSize,
             DBMSRECORDCONVERTPROC rc, DBMSHEADERCONVERTPROC hc, DBMSOLDHEADERSIZEPROC hs) {
    char buffer[128];
    snprintf(buffer, sizeof buffer, "C:\\%s", name);
    HDB h = DBMSCREATEDB(buffer, recordSize, headerSize, app_.hwnd, 2, nullptr, rc, hc, hs);
    if (h) {
      open_.insert(h);
      owner_[h] = TaskGetCurrent();
    }
    return h;
  }
};

// The converted file takes the old one's place: the open database holds the
// new file (not the deleted old one) and lets it go when it closes.
TEST_F(ConvertTest, TheConvertedDatabaseHoldsItsNewFileAndLetsItGo) {
  WriteHostFile(Host("H.DB"), MakeFile(1, 50, kOldSize, 1, {'h', 'e', 'a', 'd', 'e', 'r'},
                                       OldRecords(50)));
  const int descriptors = testsupport::OpenHostDescriptors();
  HDB h = OpenV2("H.DB", kNewSize, 8, RecordV1toV2, HeaderV1toV2, HeaderSizeOf);
  ASSERT_NE(h, 0);
  EXPECT_EQ(TestHeldFileCount(), 1);
  for (const std::string& f : testsupport::OpenHostFiles()) {
    EXPECT_EQ(f.find("(deleted)"), std::string::npos) << f;
  }
  Close(h);
  EXPECT_EQ(TestHeldFileCount(), 0);
  EXPECT_EQ(testsupport::OpenHostDescriptors(), descriptors);
}

TEST_F(ConvertTest, WithConvertersEveryRecordAndTheHeaderAreCarried) {
  auto old = OldRecords(300);  // several pages of the 4 KB old database
  WriteHostFile(Host("V.DB"), MakeFile(1, 300, kOldSize, 1, {'h', 'e', 'a', 'd', 'e', 'r'}, old));

  HDB h = OpenV2("V.DB", kNewSize, 8, RecordV1toV2, HeaderV1toV2, HeaderSizeOf);
  ASSERT_NE(h, 0);
  std::vector<std::vector<uint8_t>> converted;
  for (const auto& r : old) converted.push_back(ConvertedRecord(r));
  EXPECT_EQ(ReadHostFile(Host("V.DB")),
            MakeFile(2, 300, kNewSize, 1, {'H', 'E', 'A', 'D', 'E', 'R', '!', '!'}, converted));
  EXPECT_TRUE(TempFiles().empty());
  // The open database is the converted one, records in their old order.
  std::vector<uint8_t> back(kNewSize);
  ASSERT_EQ(DBMSFETCH(h, back.data(), DBMSFINDLASTRECORDNUMBER(h)), 1);
  EXPECT_EQ(KeyOf(back.data()), 100u + 299 * 3);
  EXPECT_EQ(DBMSGETDATAVERSION(Dos("V.DB").c_str()), 2);
}

TEST_F(ConvertTest, WithoutConvertersBytesAreKeptOrCut) {
  struct Case {
    const char* what;
    uint16_t oldSize, newSize;
    uint16_t oldHeader, newHeader;
    DBMSOLDHEADERSIZEPROC headerSize;
  } cases[] = {
      {"larger records, same header", 12, 20, 6, 6, nullptr},
      {"smaller records, header cut", 24, 12, 10, 4, [](uint16_t) -> uint16_t { return 10; }},
      {"header grows", 12, 12, 4, 8, [](uint16_t) -> uint16_t { return 4; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "P" + std::to_string(n++) + ".DB";
    std::vector<std::vector<uint8_t>> old, expected;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> r = MakeRecord(c.oldSize, 7 + (uint32_t)i);
      for (size_t b = 8; b < r.size(); ++b) r[b] = (uint8_t)(b + i);
      old.push_back(r);
      std::vector<uint8_t> e(c.newSize, 0);
      memcpy(e.data(), r.data(), std::min(c.oldSize, c.newSize));
      expected.push_back(e);
    }
    std::vector<uint8_t> header(c.oldHeader), newHeader(c.newHeader, 0);
    for (size_t i = 0; i < header.size(); ++i) header[i] = (uint8_t)('a' + i);
    memcpy(newHeader.data(), header.data(), std::min(c.oldHeader, c.newHeader));
    WriteHostFile(Host(name.c_str()), MakeFile(1, 5, c.oldSize, 1, header, old));

    HDB h = OpenV2(name.c_str(), c.newSize, c.newHeader, nullptr, nullptr, c.headerSize);
    ASSERT_NE(h, 0) << c.what;
    EXPECT_EQ(ReadHostFile(Host(name.c_str())), MakeFile(2, 5, c.newSize, 1, newHeader, expected))
        << c.what;
    EXPECT_TRUE(TempFiles().empty()) << c.what;
    Close(h);
  }
}

TEST_F(ConvertTest, OldFileWithoutHeaderGetsNone) {
  auto old = OldRecords(3);
  WriteHostFile(Host("NH.DB"), MakeFile(1, 3, kOldSize, 0, {0, 0, 0, 0, 0, 0}, old));
  DBMSHEADERCONVERTPROC never = [](void*, void*, uint16_t) { FAIL(); };
  HDB h = OpenV2("NH.DB", kNewSize, 8, RecordV1toV2, never, HeaderSizeOf);
  ASSERT_NE(h, 0);
  std::vector<uint8_t> file = ReadHostFile(Host("NH.DB"));
  EXPECT_EQ(WordAt(file, 6), 0);
  char buffer[8];
  EXPECT_EQ(DBMSREADHEADER(h, buffer), 0);
  EXPECT_EQ(Keys(h, kNewSize), (std::vector<uint32_t>{100, 103, 106}));
}

TEST_F(ConvertTest, FilesThatAreNotConverted) {
  // Version 0 is never converted; a file too short for the header size the
  // application opens with is not guessed at; an open file is not replaced.
  auto old = OldRecords(4);
  std::vector<uint8_t> v0 = MakeFile(0, 4, kOldSize, 0, {}, old);
  WriteHostFile(Host("ZERO.DB"), v0);
  HDB h = OpenV2("ZERO.DB", kOldSize, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(h, 0);
  Close(h);
  EXPECT_EQ(ReadHostFile(Host("ZERO.DB")), v0);

  std::vector<uint8_t> shortFile = MakeFile(1, 4, kOldSize, 0, {}, old);
  WriteHostFile(Host("SHORT.DB"), shortFile);
  EXPECT_EQ(OpenV2("SHORT.DB", kNewSize, 64, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ReadHostFile(Host("SHORT.DB")), shortFile);

  std::vector<uint8_t> held = MakeFile(1, 4, kOldSize, 0, {}, old);
  WriteHostFile(Host("HELD.DB"), held);
  App other = MakeApp("OTHER", "C:\\OTHER\\OTHER.EXE");
  HDB first = Open("HELD.DB", kOldSize, 0, nullptr, 1);
  ASSERT_NE(first, 0);
  TaskSetCurrent(app_.task);
  EXPECT_EQ(OpenV2("HELD.DB", kNewSize, 0, RecordV1toV2, nullptr, HeaderSizeOf), 0);
  EXPECT_EQ(ReadHostFile(Host("HELD.DB")), held);
  TaskSetCurrent(other.task);
  EXPECT_EQ(Keys(first, kOldSize), (std::vector<uint32_t>{100, 103, 106, 109}));
  EXPECT_TRUE(TempFiles().empty());
}

// Fails each allocation, then each file write, of a conversion in turn until
// it completes: every time the file is either as it was or fully converted,
// no temporary file is left, and no block or file handle is left behind.
TEST_F(ConvertTest, FailureAtEveryStepLeavesTheFileOrTheConversion) {
  auto old = OldRecords(400);  // two pages of the old database, two of the new
  std::vector<uint8_t> original =
      MakeFile(1, 400, kOldSize, 1, {'h', 'e', 'a', 'd', 'e', 'r'}, old);
  std::vector<std::vector<uint8_t>> converted;
  for (const auto& r : old) converted.push_back(ConvertedRecord(r));
  std::vector<uint8_t> done =
      MakeFile(2, 400, kNewSize, 1, {'H', 'E', 'A', 'D', 'E', 'R', '!', '!'}, converted);

  testsupport::FaultSweep sweep;
  sweep.name = "conversion on open";
  sweep.faults = {TEST_FAULT_ALLOC, TEST_FAULT_WRITE};
  sweep.max_k = 2000;
  HDB h = 0;
  sweep.setup = [&] { WriteHostFile(Host("F.DB"), original); };
  sweep.run = [&] {
    h = OpenV2("F.DB", kNewSize, 8, RecordV1toV2, HeaderV1toV2, HeaderSizeOf);
    return (long)h;
  };
  sweep.check = [&](const testsupport::FaultStep&) {
    EXPECT_EQ(ReadHostFile(Host("F.DB")), h ? done : original);
    EXPECT_TRUE(TempFiles().empty());
  };
  sweep.release = [&] {
    if (h) Close(h);
    h = 0;
  };
  testsupport::FaultSweepResult result = testsupport::RunFaultSweep(sweep);
  for (const auto& f : result.faults) {
    EXPECT_GT(f.failures, 3) << testsupport::FaultName(f.fault);
  }
}

}  // namespace
}  // namespace dbmstest
