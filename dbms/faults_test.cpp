// Fault sweeps over every operation that touches a database file or its
// pages: for each fault point (allocation, lock, open, read, write) the k-th
// operation fails, k = 1, 2, ... until the call runs without meeting the
// fault. Each time: the call's answer tells the truth, no global or local
// block, no file handle and no host descriptor is left behind (the sweep
// helper counts them), and the file holds the records it held before the
// call or those the call says it wrote, never less.
#include <functional>
#include <string>

#include "dbms_testenv.h"
#include "testsupport/fault_sweep.h"

namespace dbmstest {
namespace {

constexpr uint16_t kSize = 64;      // 8192-byte pages, 128 records each
constexpr uint16_t kRecords = 200;  // two pages
constexpr int kMaxK = 600;

// Keys of the records in a database file, read straight from its bytes.
std::vector<uint32_t> FileKeys(const std::vector<uint8_t>& f, uint16_t headerSize = 0) {
  std::vector<uint32_t> keys;
  if (f.size() < 8) return keys;
  uint16_t count = WordAt(f, 2), size = WordAt(f, 4);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = 8 + headerSize + (size_t)i * (size - 4);
    if (at + 4 > f.size()) break;
    keys.push_back(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | ((uint32_t)f[at + 3] << 24));
  }
  return keys;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t n) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

uint16_t MatchOdd(void* r, uint16_t, uint16_t) { return (KeyOf(r) & 1) ? DBMS_EQUAL : DBMS_AFTER; }
uint16_t Descending(void* a, void* b) { return ByKey(b, a); }
int g_found = 0;
void CountFound(void*, uint16_t) { ++g_found; }
void ConvertRecord(void* oldRecord, void* newRecord, uint16_t) {
  memcpy((uint8_t*)newRecord + 4, (uint8_t*)oldRecord + 4, 4);
}

class FaultSweep;

// One row: what is set up (disarmed), the call made under the fault, and
// what the state must be after it.
struct SweepCase {
  const char* name;
  std::function<void(FaultSweep&)> setup;
  std::function<long(FaultSweep&)> call;
  // Checks after the call (faults disarmed); `answer` is the call's.
  std::function<void(FaultSweep&, long answer)> check;
};

class FaultSweep : public DbmsTest, public ::testing::WithParamInterface<SweepCase> {
 public:
  using DbmsTest::AddKeys;
  using DbmsTest::Close;
  using DbmsTest::CurrentWindow;
  using DbmsTest::Host;
  using DbmsTest::Keys;
  using DbmsTest::Open;
  using DbmsTest::open_;
  using DbmsTest::owner_;
  // The database file as the sweep starts: records 0..kRecords-1, sorted
  // by key when `descending` is false.
  void WriteStart(const char* name, uint16_t version = 1, uint16_t count = kRecords) {
    std::vector<std::vector<uint8_t>> recs;
    for (uint32_t k = 0; k < count; ++k) recs.push_back(MakeRecord(kSize, k));
    WriteHostFile(Host(name), MakeFile(version, count, kSize, 0, {}, recs));
  }
  std::vector<uint32_t> OnDisk(const char* name) { return FileKeys(ReadHostFile(Host(name))); }
  bool JournalLeft(const char* name) {
    std::string n = Host(name);
    n = n.substr(0, n.rfind('.')) + ".~DB";
    return std::filesystem::exists(n);
  }

  HDB db = 0;
  HDB other = 0;
  HGLOBAL page2 = 0;             // page 2's block, for the notification
  std::vector<uint32_t> before;  // the file's keys before the call
  std::vector<uint8_t> start;    // the file's bytes before the call
};

TEST_P(FaultSweep, AnswerTellsTheTruthNothingLeaksNothingLost) {
  const SweepCase& c = GetParam();
  testsupport::FaultSweep sweep;
  sweep.name = c.name;
  sweep.max_k = kMaxK;
  sweep.must_complete = false;  // a sort of two pages locks more often than that
  sweep.setup = [&] {
    db = other = 0;
    c.setup(*this);
    before = OnDisk("DATA.DB");
  };
  sweep.run = [&] { return c.call(*this); };
  sweep.check = [&](const testsupport::FaultStep& step) {
    EXPECT_FALSE(JournalLeft("DATA.DB"));
    c.check(*this, step.answer);
  };
  // What the call left open goes, unwritten where it failed.
  sweep.release = [&] {
    for (HDB h : {db, other}) {
      if (h && open_.count(h)) Close(h);
    }
  };
  testsupport::FaultSweepResult result = testsupport::RunFaultSweep(sweep);
  RecordProperty("failed_calls", result.TotalFailures());
}

// The state after a save-like call: answer 1 means the file holds `now`
// (the keys the database holds), 0 that it holds what it held before.
void CheckSaved(FaultSweep& s, long answer, HDB h) {
  std::vector<uint32_t> now = s.Keys(h, kSize);
  std::vector<uint32_t> disk = s.OnDisk("DATA.DB");
  if (answer) {
    EXPECT_EQ(disk, now);
  } else {
    EXPECT_EQ(disk, s.before);
  }
  // Whatever the answer, the database still holds the change: a later save
  // writes it.
  uint16_t again = DBMSSAVEDB(h);
  if (!answer) {
    EXPECT_EQ(again, 1);
  }
  EXPECT_EQ(s.OnDisk("DATA.DB"), now);
}

// Record operations that do not write the file: the file stays as it was.
void CheckUnwritten(FaultSweep& s) { EXPECT_EQ(s.OnDisk("DATA.DB"), s.before); }

void OpenData(FaultSweep& s, DBMSSORTPROC sort = nullptr) {
  s.WriteStart("DATA.DB");
  s.db = s.Open("DATA.DB", kSize, 0, sort);
  ASSERT_NE(s.db, 0);
}

// Changes a record on every page (keys 1000 + i).
void ChangeEveryPage(FaultSweep& s) {
  for (uint32_t i = 0; i < kRecords; i += 128) {
    std::vector<uint8_t> r = MakeRecord(kSize, 1000 + i);
    ASSERT_EQ(DBMSMODIFY(s.db, r.data(), DBMSFINDRECORDNUMBERABS(s.db, (uint16_t)i), 0),
              DBMSFINDRECORDNUMBERABS(s.db, (uint16_t)i));
  }
}

const SweepCase kCases[] = {
    {"open",
     [](FaultSweep& s) { s.WriteStart("DATA.DB"); },
     [](FaultSweep& s) {
       s.db = s.Open("DATA.DB", kSize);
       return (long)s.db;
     },
     [](FaultSweep& s, long answer) {
       // Opened: every record is there; refused: the file is untouched.
       if (answer) { EXPECT_EQ(s.Keys(s.db, kSize), Range(0, kRecords)); }
       EXPECT_EQ(s.OnDisk("DATA.DB"), Range(0, kRecords));
     }},
    {"save",
     [](FaultSweep& s) {
       OpenData(s);
       ChangeEveryPage(s);
       s.AddKeys(s.db, kSize, 5000, 10);
     },
     [](FaultSweep& s) { return (long)DBMSSAVEDB(s.db); },
     [](FaultSweep& s, long answer) { CheckSaved(s, answer, s.db); }},
    // Saves that only add records behind the file's end: the first save of
    // an empty database, and records added behind two full pages. A failed
    // one leaves the file byte for byte as it was.
    {"first save",
     [](FaultSweep& s) {
       s.WriteStart("DATA.DB", 1, 0);
       s.start = ReadHostFile(s.Host("DATA.DB"));
       s.db = s.Open("DATA.DB", kSize);
       ASSERT_NE(s.db, 0);
       s.AddKeys(s.db, kSize, 5000, 300);
     },
     [](FaultSweep& s) { return (long)DBMSSAVEDB(s.db); },
     [](FaultSweep& s, long answer) {
       if (!answer) { EXPECT_EQ(ReadHostFile(s.Host("DATA.DB")), s.start); }
       CheckSaved(s, answer, s.db);
       EXPECT_EQ(s.OnDisk("DATA.DB"), Range(5000, 300));
     }},
    {"save behind full pages",
     [](FaultSweep& s) {
       s.WriteStart("DATA.DB", 1, 256);
       s.start = ReadHostFile(s.Host("DATA.DB"));
       s.db = s.Open("DATA.DB", kSize);
       ASSERT_NE(s.db, 0);
       s.AddKeys(s.db, kSize, 256, 10);
     },
     [](FaultSweep& s) { return (long)DBMSSAVEDB(s.db); },
     [](FaultSweep& s, long answer) {
       if (!answer) { EXPECT_EQ(ReadHostFile(s.Host("DATA.DB")), s.start); }
       CheckSaved(s, answer, s.db);
       EXPECT_EQ(s.OnDisk("DATA.DB"), Range(0, 266));
     }},
    {"close",
     [](FaultSweep& s) {
       OpenData(s);
       ChangeEveryPage(s);
       s.AddKeys(s.db, kSize, 5000, 10);
     },
     [](FaultSweep& s) {
       long answer = DBMSCLOSEDB(s.db);
       if (answer) s.open_.erase(s.db);
       return answer;
     },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> want = Range(0, kRecords);
       for (uint32_t i = 0; i < kRecords; i += 128) want[i] = 1000 + i;
       for (uint32_t k = 5000; k < 5010; ++k) want.push_back(k);
       if (answer) {
         EXPECT_EQ(s.OnDisk("DATA.DB"), want);
       } else {
         // Not closed: the slot keeps the changes and the file its records.
         EXPECT_EQ(s.OnDisk("DATA.DB"), s.before);
         EXPECT_EQ(s.Keys(s.db, kSize), want);
         EXPECT_EQ(DBMSCLOSEDB(s.db), 1);
         s.open_.erase(s.db);
         EXPECT_EQ(s.OnDisk("DATA.DB"), want);
       }
     }},
    {"notify write-back",
     [](FaultSweep& s) {
       OpenData(s);
       ChangeEveryPage(s);
       void* p = DBMSFETCHPOINTER(s.db, 0x20000);
       ASSERT_NE(p, nullptr);
       s.page2 = GlobalPtrHandle(p);
       DBMSRELEASEPOINTER(s.db, 0x20000);
     },
     [](FaultSweep& s) {
       // The discard notification for page 2, as Windows makes it.
       return (long)DBMSNOTIFYPROC(s.page2);
     },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> disk = s.OnDisk("DATA.DB");
       if (answer) {
         EXPECT_EQ(disk[128], 1128u);  // page 2 went, the others did not
         EXPECT_EQ(disk[0], 0u);
       } else {
         EXPECT_EQ(disk, s.before);
       }
       DBMSSAVEDB(s.db);  // the rest (or all) of the change follows
       EXPECT_EQ(s.OnDisk("DATA.DB"), s.Keys(s.db, kSize));
     }},
    {"add",
     [](FaultSweep& s) { OpenData(s, ByKey); },
     [](FaultSweep& s) {
       std::vector<uint8_t> r = MakeRecord(kSize, 7);
       return (long)DBMSADD(s.db, r.data(), 1);
     },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> keys = s.Keys(s.db, kSize);
       std::vector<uint32_t> want = Range(0, kRecords);
       if (answer) {
         want.insert(want.begin() + 8, 7);
         EXPECT_EQ(keys, want);
         EXPECT_EQ(answer, (long)DBMSFINDRECORDNUMBERABS(s.db, 8));
       } else {
         EXPECT_EQ(keys, want);
       }
       CheckUnwritten(s);
     }},
    {"delete",
     [](FaultSweep& s) { OpenData(s); },
     [](FaultSweep& s) { return (long)DBMSDELETE(s.db, 0x10005, 1); },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> want = Range(0, kRecords);
       if (answer) want.erase(want.begin() + 5);
       EXPECT_EQ(s.Keys(s.db, kSize), want);
       CheckUnwritten(s);
     }},
    {"modify",
     [](FaultSweep& s) { OpenData(s, ByKey); },
     [](FaultSweep& s) {
       std::vector<uint8_t> r = MakeRecord(kSize, 150);
       return (long)DBMSMODIFY(s.db, r.data(), 0x10003, 1);  // key 3 becomes 150
     },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> keys = s.Keys(s.db, kSize);
       std::vector<uint32_t> want = Range(0, kRecords);
       if (answer) {
         want.erase(want.begin() + 3);
         want.insert(want.begin() + 150, 150);  // behind the 150 there
       }
       EXPECT_EQ(keys, want);
       CheckUnwritten(s);
     }},
    {"sort",
     [](FaultSweep& s) { OpenData(s, ByKey); },
     [](FaultSweep& s) { return (long)DBMSSORT(s.db, Descending); },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> keys = s.Keys(s.db, kSize);
       std::vector<uint32_t> want = Range(0, kRecords);
       if (answer) {
         std::reverse(want.begin(), want.end());
       } else {
         std::sort(keys.begin(), keys.end());  // partly sorted, nothing lost
       }
       EXPECT_EQ(keys, want);
       CheckUnwritten(s);
     }},
    {"clone",
     [](FaultSweep& s) {
       OpenData(s);
       s.WriteStart("COPY.DB", 1, 0);
       s.other = s.Open("COPY.DB", kSize);
       ASSERT_NE(s.other, 0);
     },
     [](FaultSweep& s) { return (long)DBMSCLONE(s.db, s.other, 0, MatchOdd, 0, 0, 0); },
     [](FaultSweep& s, long answer) {
       std::vector<uint32_t> odd;
       for (uint32_t k = 1; k < kRecords; k += 2) odd.push_back(k);
       std::vector<uint32_t> copied = s.Keys(s.other, kSize);
       if (answer) {
         EXPECT_EQ(answer, (long)odd.size());
         EXPECT_EQ(copied, odd);
         EXPECT_EQ(s.OnDisk("COPY.DB"), odd);
       } else {
         // Records copied before the failure stay, in order, unsaved.
         ASSERT_LE(copied.size(), odd.size());
         EXPECT_TRUE(std::equal(copied.begin(), copied.end(), odd.begin()));
       }
       EXPECT_EQ(s.Keys(s.db, kSize), Range(0, kRecords));
       CheckUnwritten(s);
     }},
    {"find",
     [](FaultSweep& s) {
       OpenData(s);
       g_found = 0;
     },
     [](FaultSweep& s) { return (long)DBMSFIND(s.db, 0, CountFound, MatchOdd, 0, 0, 0); },
     [](FaultSweep& s, long answer) {
       if (answer) { EXPECT_EQ(answer, kRecords / 2); }
       EXPECT_EQ(s.Keys(s.db, kSize), Range(0, kRecords));
       CheckUnwritten(s);
     }},
    {"conversion",
     [](FaultSweep& s) { s.WriteStart("DATA.DB", 1); },
     [](FaultSweep& s) {
       char name[128] = "C:\\DATA.DB";
       s.db = DBMSCREATEDB(name, 40, 0, s.CurrentWindow(), 2, nullptr, ConvertRecord, nullptr,
                           nullptr);
       if (s.db) {
         s.open_.insert(s.db);
         s.owner_[s.db] = TaskGetCurrent();
       }
       return (long)s.db;
     },
     [](FaultSweep& s, long answer) {
       std::vector<uint8_t> f = ReadHostFile(s.Host("DATA.DB"));
       ASSERT_GE(f.size(), 8u);
       EXPECT_EQ(FileKeys(f), Range(0, kRecords));
       if (answer) {
         EXPECT_EQ(WordAt(f, 0), 2);
         EXPECT_EQ(WordAt(f, 4), 40);
         EXPECT_EQ(s.Keys(s.db, 40), Range(0, kRecords));
       } else {
         EXPECT_EQ(f, ReadHostFile(s.Host("DATA.DB")));
         EXPECT_EQ(WordAt(f, 0), 1);
         EXPECT_EQ(WordAt(f, 4), kSize);
       }
       // No temporary copy is left behind.
       std::vector<std::string> temps;
       for (auto& e : std::filesystem::directory_iterator(s.Host("WINDOWS/TEMP")))
         temps.push_back(e.path().filename().string());
       EXPECT_TRUE(temps.empty()) << temps.size();
     }},
};

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace dbmstest
