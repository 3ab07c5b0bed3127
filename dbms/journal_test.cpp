// The journal found beside a database: a whole one is played back before
// the file is read; a torn, hostile or foreign one never changes the
// database nor makes the library write outside the old size.
#include <sys/stat.h>

#include "dbms_testenv.h"

namespace dbmstest {
namespace {

// Every database in these tests has 16-byte records: the 4-byte locator prefix plus 12 data bytes,
// which is all the file stores per record.
constexpr uint16_t kSize = 16;

// Does one FNV-1a step per byte: XOR in the byte, then multiply by the FNV prime. The caller
// chooses the starting sum, so sums can be chained from one part of the journal to the next.
uint32_t Fnv(uint32_t sum, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sum ^= p[i];
    sum *= 16777619u;
  }
  return sum;
}

// Appends v little-endian, low byte first; 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// A piece of the database file to put back on playback: the file offset and the bytes that belong
// there.
struct Span {
  int32_t offset;
  std::vector<uint8_t> bytes;
};

// A journal as the library writes it (journal.cpp describes the layout).
std::vector<uint8_t> MakeJournal(const std::string& dbName, int32_t oldSize,
                                 const std::vector<Span>& spans, uint16_t flags = 0) {
  // The header is laid out as the 8-byte magic, version 1, flags as one byte plus a zero, the old
  // size, the 16-bit span count, two zero bytes and a 128-byte name. That makes 148 bytes, then a
  // 4-byte checksum, so the first span begins at offset 152.
  std::vector<uint8_t> h = {'K', 'E', 'S', 'D', 'B', 'J', 'N', 'L', 1, 0, (uint8_t)flags, 0};
  Put32(h, (uint32_t)oldSize);
  h.push_back((uint8_t)spans.size());
  h.push_back((uint8_t)(spans.size() >> 8));
  h.push_back(0);
  h.push_back(0);
  std::vector<uint8_t> name(128, 0);
  // The name is copied into 128 zero bytes, so a shorter name is padded with zeros.
  memcpy(name.data(), dbName.data(), dbName.size());
  h.insert(h.end(), name.begin(), name.end());
  // The header sum starts from the FNV offset basis and covers all 148 header bytes.
  uint32_t headerSum = Fnv(2166136261u, h.data(), h.size());
  Put32(h, headerSum);
  for (const Span& s : spans) {
    std::vector<uint8_t> rec;
    Put32(rec, (uint32_t)s.offset);
    Put32(rec, (uint32_t)s.bytes.size());
    rec.insert(rec.end(), s.bytes.begin(), s.bytes.end());
    // Each span's sum starts from the header sum, so a span taken from another journal's header
    // fails its check.
    uint32_t sum = Fnv(headerSum, rec.data(), rec.size());
    Put32(rec, sum);
    h.insert(h.end(), rec.begin(), rec.end());
  }
  return h;
}

class JournalTest : public DbmsTest {
 public:
  // The "old" file: keys 1..3; the "torn" file: keys 1, 99, 3 and a count
  // of 4 with a fourth record behind, as a save cut short leaves it.
  std::vector<uint8_t> OldFile() {
    return MakeFile(1, 3, kSize, 0, {}, {MakeRecord(kSize, 1), MakeRecord(kSize, 2), MakeRecord(kSize, 3)});
  }
  std::vector<uint8_t> TornFile() {
    return MakeFile(1, 4, kSize, 0, {},
                    {MakeRecord(kSize, 1), MakeRecord(kSize, 99), MakeRecord(kSize, 3),
                     MakeRecord(kSize, 4)});
  }
  // The journal of the cut-short save: the old prefix and the old record 2.
  std::vector<Span> RealSpans() {
    std::vector<uint8_t> old = OldFile();
    // Offset 20 is record 2's 12 data bytes, after the 8-byte prefix and record 1. Offset 0
    // restores the prefix, which holds the old count of 3.
    return {{8 + 12, std::vector<uint8_t>(old.begin() + 20, old.begin() + 32)},
            {0, std::vector<uint8_t>(old.begin(), old.begin() + 8)}};
  }
  std::vector<uint32_t> OpenKeys() {
    HDB h = Open("DATA.DB", kSize);
    // A failed open returns a key list that no row expects, so it always fails the comparison.
    if (!h) return {0xFFFFFFFF};
    std::vector<uint32_t> k = Keys(h, kSize);
    Close(h);
    return k;
  }
};

TEST_F(JournalTest, WhatIsFoundBesideADatabase) {
  struct Row {
    const char* what;
    std::function<std::vector<uint8_t>(JournalTest&)> journal;
    std::vector<uint32_t> keys;  // what the open finds
    bool journalStays;
  };
  const std::string name = "C:\\DATA.DB";
  std::vector<Row> rows = {
      {"a whole journal is played back", [&](JournalTest& t) {
         return MakeJournal(name, (int32_t)t.OldFile().size(), t.RealSpans());
       }, {1, 2, 3}, false},
      {"the name in any case", [&](JournalTest& t) {
         return MakeJournal("c:\\data.db", (int32_t)t.OldFile().size(), t.RealSpans());
       }, {1, 2, 3}, false},
      {"a journal cut short is deleted, the file left", [&](JournalTest& t) {
         std::vector<uint8_t> j = MakeJournal(name, (int32_t)t.OldFile().size(), t.RealSpans());
         // Drops the last span's 4-byte checksum and one data byte.
         j.erase(j.end() - 5, j.end());
         return j;
       }, {1, 99, 3, 4}, false},
      {"a wrong checksum is a journal cut short", [&](JournalTest& t) {
         std::vector<uint8_t> j = MakeJournal(name, (int32_t)t.OldFile().size(), t.RealSpans());
         // Offset 160 is the first data byte of the first span (152 + 4 offset + 4 length), so
         // that span's checksum no longer matches.
         j[160] ^= 0xFF;
         return j;
       }, {1, 99, 3, 4}, false},
      {"an empty file at the journal's name", [](JournalTest&) { return std::vector<uint8_t>(); },
       {1, 99, 3, 4}, false},
      {"a span beyond the old size is refused", [&](JournalTest& t) {
         std::vector<Span> s = t.RealSpans();
         // This span starts exactly at the old size, one byte past the end of the old file.
         s.push_back({(int32_t)t.OldFile().size(), std::vector<uint8_t>(4, 0xEE)});
         return MakeJournal(name, (int32_t)t.OldFile().size(), s);
       }, {1, 99, 3, 4}, false},
      {"an old size beyond the file writes nothing", [&](JournalTest&) {
         // Playing this back would mean writing at 512 KiB, far past the torn file's end.
         return MakeJournal(name, 1 << 20, {{1 << 19, std::vector<uint8_t>(64, 0xEE)}});
       }, {1, 99, 3, 4}, false},
      {"more after the last span", [&](JournalTest& t) {
         std::vector<uint8_t> j = MakeJournal(name, (int32_t)t.OldFile().size(), t.RealSpans());
         // A single trailing byte is enough to make the journal not whole.
         j.push_back(0);
         return j;
       }, {1, 99, 3, 4}, false},
      {"another database's journal is left alone", [&](JournalTest& t) {
         // Same drive and stem but a different name, so the journal belongs to another file.
         return MakeJournal("C:\\DATA.DBX", (int32_t)t.OldFile().size(), t.RealSpans());
       }, {1, 99, 3, 4}, true},
      {"a file that is not a journal is left alone", [](JournalTest&) {
         // Five bytes, too short even to hold the magic.
         return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'};
       }, {1, 99, 3, 4}, true},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row starts again from the torn file.
    WriteHostFile(Host("DATA.DB"), TornFile());
    WriteHostFile(Host("DATA.~DB"), row.journal(*this));
    EXPECT_EQ(OpenKeys(), row.keys);
    EXPECT_EQ(std::filesystem::exists(Host("DATA.~DB")), row.journalStays);
    // Never written outside the old size: the file is as long as either.
    size_t size = std::filesystem::file_size(Host("DATA.DB"));
    // Whether the journal was played back or refused, the file is as long as the old file or as
    // long as the torn one.
    EXPECT_TRUE(size == OldFile().size() || size == TornFile().size()) << size;
    if (row.journalStays) {
      // Its owner's journal is not overwritten: saving waits (answers 0).
      HDB h = Open("DATA.DB", kSize);
      ASSERT_NE(h, 0);
      AddKeys(h, kSize, 7, 1);
      // While the foreign journal stays beside the database, the save answers 0; once it is
      // removed, the save answers 1.
      EXPECT_EQ(DBMSSAVEDB(h), 0);
      EXPECT_EQ(ReadHostFile(Host("DATA.~DB")), row.journal(*this));
      std::filesystem::remove(Host("DATA.~DB"));
      EXPECT_EQ(DBMSSAVEDB(h), 1);
      Close(h);
    }
    // Removes the owner's fresh journal, or one left behind, before the next row.
    std::filesystem::remove(Host("DATA.~DB"));
  }
}

TEST_F(JournalTest, HeaderOnlyAndDataVersionPlayBackFirst) {
  WriteHostFile(Host("DATA.DB"), TornFile());
  WriteHostFile(Host("DATA.~DB"), MakeJournal("C:\\DATA.DB", (int32_t)OldFile().size(), RealSpans()));
  uint8_t buffer[4];
  // A count of 0 copies nothing; the call alone must play the journal back.
  DBMSGETHEADERONLY("C:\\DATA.DB", buffer, 0);
  EXPECT_FALSE(std::filesystem::exists(Host("DATA.~DB")));
  EXPECT_EQ(ReadHostFile(Host("DATA.DB")), OldFile());
}

TEST_F(JournalTest, ReadOnlyDatabaseWithAHotJournalIsNotOpened) {
  WriteHostFile(Host("DATA.DB"), TornFile());
  WriteHostFile(Host("DATA.~DB"), MakeJournal("C:\\DATA.DB", (int32_t)OldFile().size(), RealSpans()));
  // Makes the database file read-only, so playing the journal back is impossible.
  chmod(Host("DATA.DB").c_str(), 0444);
  // The file cannot be put right, so it is not read as it is.
  EXPECT_EQ(Open("DATA.DB", kSize), 0);
  EXPECT_TRUE(std::filesystem::exists(Host("DATA.~DB")));
  chmod(Host("DATA.DB").c_str(), 0644);
  // Once the file is writable again, the open plays the journal back and finds the old keys.
  EXPECT_EQ(OpenKeys(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(JournalTest, ASaveLeavesNoJournalBehind) {
  HDB h = Open("DATA.DB", kSize);
  AddKeys(h, kSize, 1, 3);
  ASSERT_EQ(DBMSSAVEDB(h), 1);
  EXPECT_FALSE(std::filesystem::exists(Host("DATA.~DB")));
  Close(h);
  // A fresh save of keys 1..3 matches OldFile byte for byte, so MakeFile builds the layout the
  // library itself writes.
  EXPECT_EQ(ReadHostFile(Host("DATA.DB")), OldFile());
}

}  // namespace
}  // namespace dbmstest
