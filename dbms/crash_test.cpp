// Saves that survive a killed process. A child process (fork) opens a
// multi-page database, changes records on every page, adds and deletes
// some, and saves (DBMSSAVEDB, DBMSCLOSEDB, DBMSWRITEHEADER, a conversion);
// or it only adds records behind the file's end (to an empty database, or
// behind full pages) and saves.
// It is killed at the n-th host write (and, in another round, at the n-th
// host open), n = 1, 2, ... until the save runs to its end, and at random
// moments with SIGKILL. The parent then opens the database: it must hold
// exactly the records of before the save or exactly those of after it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>

#include "dbms_testenv.h"

namespace dbmstest {
namespace {

constexpr uint16_t kSize = 64;  // 8192-byte pages, 128 records each
constexpr uint32_t kRecords = 400;  // 4 pages
constexpr uint16_t kHeader = 32;

enum class Kind { kSave, kClose, kHeader, kConversion, kFirstSave, kAppend };
const char* KindName(Kind k) {
  switch (k) {
    case Kind::kSave: return "DBMSSAVEDB";
    case Kind::kClose: return "DBMSCLOSEDB";
    case Kind::kHeader: return "DBMSWRITEHEADER";
    case Kind::kFirstSave: return "first DBMSSAVEDB of an empty database";
    case Kind::kAppend: return "DBMSSAVEDB of records behind full pages";
    default: return "conversion";
  }
}

// Saves that only add records behind the file's end.
bool Appends(Kind k) { return k == Kind::kFirstSave || k == Kind::kAppend; }

// The records before the save: none for a first save, three full pages
// when records are added behind them, otherwise kRecords (the last page
// partly filled).
std::vector<uint32_t> OldKeys(Kind kind = Kind::kSave) {
  uint32_t n = kind == Kind::kFirstSave ? 0 : kind == Kind::kAppend ? 384 : kRecords;
  std::vector<uint32_t> v;
  for (uint32_t k = 0; k < n; ++k) v.push_back(k);
  return v;
}

// What the child does to the database before the save: a new key for one
// record of every page, 40 records added, 30 deleted from the front; or,
// for a save that only appends, 300 records added.
std::vector<uint32_t> NewKeys(Kind kind = Kind::kSave) {
  std::vector<uint32_t> v = OldKeys(kind);
  if (Appends(kind)) {
    for (uint32_t k = 0; k < 300; ++k) v.push_back(300000 + k);
    return v;
  }
  for (uint32_t i = 0; i < v.size(); i += 100) v[i] = 100000 + i;
  for (uint32_t k = 0; k < 40; ++k) v.push_back(200000 + k);
  v.erase(v.begin(), v.begin() + 30);
  return v;
}

void ConvertRecord(void* oldRecord, void* newRecord, uint16_t) {
  memcpy((uint8_t*)newRecord + 4, (uint8_t*)oldRecord + 4, 4);
}

class CrashTest : public DbmsTest {
 protected:
  void WriteOld(Kind kind) {
    std::vector<std::vector<uint8_t>> recs;
    for (uint32_t k : OldKeys(kind)) recs.push_back(MakeRecord(kSize, k));
    WriteHostFile(Host("DATA.DB"), MakeFile(1, (uint16_t)recs.size(), kSize, 1,
                                            std::vector<uint8_t>(kHeader, 0x11), recs));
    std::error_code ec;
    std::filesystem::remove(Host("DATA.~DB"), ec);
  }

  // The child's work; `armed` arms the kill just before the save.
  void ChildWork(Kind kind, const std::function<void()>& armed) {
    if (kind == Kind::kConversion) {
      char name[128] = "C:\\DATA.DB";
      armed();
      DBMSCREATEDB(name, 40, kHeader, CurrentWindow(), 2, nullptr, ConvertRecord, nullptr,
                   nullptr);
      return;
    }
    char name[128] = "C:\\DATA.DB";
    HDB h = DBMSCREATEDB(name, kSize, kHeader, CurrentWindow(), 1, nullptr, nullptr, nullptr,
                         nullptr);
    if (!h) _exit(3);
    if (Appends(kind)) {
      AddKeys(h, kSize, 300000, 300);
      armed();
      DBMSSAVEDB(h);
      return;
    }
    if (kind == Kind::kHeader) {
      std::vector<uint8_t> header(kHeader, 0x22);
      armed();
      DBMSWRITEHEADER(h, header.data());
      return;
    }
    for (uint32_t i = 0; i < kRecords; i += 100) {
      std::vector<uint8_t> r = MakeRecord(kSize, 100000 + i);
      DBMSMODIFY(h, r.data(), DBMSFINDRECORDNUMBERABS(h, (uint16_t)i), 0);
    }
    AddKeys(h, kSize, 200000, 40);
    for (int i = 0; i < 30; ++i) DBMSDELETE(h, 0x10000, 1);
    armed();
    if (kind == Kind::kSave) DBMSSAVEDB(h);
    else DBMSCLOSEDB(h);
  }

  // Runs the child; returns its exit status (137: killed).
  // The child tells through a pipe when its save begins. With killAfterUs
  // >= 0 it is killed that many microseconds later; otherwise `took`
  // receives the microseconds the save took.
  int RunChild(Kind kind, const std::function<void()>& armed, int killAfterUs = -1,
               long* took = nullptr) {
    fflush(nullptr);
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      signal(SIGPIPE, SIG_IGN);  // the parent may not be listening
      auto begun = std::chrono::steady_clock::now();
      ChildWork(kind, [&] {
        armed();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        begun = std::chrono::steady_clock::now();
      });
      // The save came back: how long it took, measured here.
      long spent = (long)std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - begun)
                       .count();
      (void)!write(ready[1], &spent, sizeof spent);
      TestFaultDisarmAll();
      _exit(0);
    }
    close(ready[1]);
    char c;
    if ((killAfterUs >= 0 || took) && read(ready[0], &c, 1) == 1) {
      if (killAfterUs >= 0) {
        usleep((useconds_t)killAfterUs);
        kill(pid, SIGKILL);
      }
    }
    long spent = 0;
    if (took && killAfterUs < 0 && read(ready[0], &spent, sizeof spent) == (ssize_t)sizeof spent)
      *took = spent;
    close(ready[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  // Opens the database as the next application would: 1 for the state of
  // before the save, 2 for the state after it, 0 for anything else.
  int Outcome(Kind kind) {
    if (std::filesystem::exists(Host("DATA.~DB")) &&
        !std::filesystem::exists(Host("DATA.DB")) && kind != Kind::kConversion)
      return 0;
    uint16_t version = DBMSGETDATAVERSION("C:\\DATA.DB");
    bool converted = version == 2;
    uint16_t size = converted ? 40 : kSize;
    HDB h = Open("DATA.DB", size, kHeader, nullptr, version);
    if (!h) return 0;
    std::vector<uint32_t> keys = Keys(h, size);
    std::vector<uint8_t> header(kHeader);
    uint16_t read = DBMSREADHEADER(h, header.data());
    Close(h);
    if (std::filesystem::exists(Host("DATA.~DB"))) return 0;  // played back and gone
    bool oldHeader = read == 1 && header == std::vector<uint8_t>(kHeader, 0x11);
    switch (kind) {
      case Kind::kSave:
      case Kind::kClose:
      case Kind::kFirstSave:
      case Kind::kAppend:
        if (!oldHeader) return 0;
        return keys == OldKeys(kind) ? 1 : keys == NewKeys(kind) ? 2 : 0;
      case Kind::kHeader:
        if (keys != OldKeys() || read != 1) return 0;
        return oldHeader ? 1 : header == std::vector<uint8_t>(kHeader, 0x22) ? 2 : 0;
      case Kind::kConversion:
        if (keys != OldKeys() || !oldHeader) return 0;
        return converted ? 2 : 1;
    }
    return 0;
  }
};

TEST_F(CrashTest, KilledAtEveryHostWriteAndOpenOfASave) {
  const Kind kinds[] = {Kind::kSave,       Kind::kClose,     Kind::kHeader,
                        Kind::kConversion, Kind::kFirstSave, Kind::kAppend};
  const TestFault points[] = {TEST_FAULT_WRITE, TEST_FAULT_OPEN};
  for (Kind kind : kinds) {
    for (TestFault point : points) {
      int kills = 0, before = 0, after = 0;
      for (int n = 1; n < 2000; ++n) {
        SCOPED_TRACE(std::string(KindName(kind)) + (point == TEST_FAULT_WRITE ? " write " : " open ") +
                     std::to_string(n));
        WriteOld(kind);
        int status = RunChild(kind, [&] { TestFaultArmExit(point, n); });
        ASSERT_TRUE(status == 0 || status == 137) << status;
        int outcome = Outcome(kind);
        ASSERT_NE(outcome, 0) << "a mixture of two states";
        if (status == 0) {
          EXPECT_EQ(outcome, 2) << "the save ran to its end";
          break;
        }
        ++kills;
        (outcome == 1 ? before : after) += 1;
      }
      EXPECT_GT(kills, 0);
      std::cout << "[ kills    ] " << KindName(kind)
                << (point == TEST_FAULT_WRITE ? " at the n-th write: " : " at the n-th open: ")
                << kills << " kill points, " << before << " as before, " << after << " as after\n";
    }
  }
}

TEST_F(CrashTest, KilledAtRandomMoments) {
  constexpr int kRounds = 50;
  std::mt19937 rng(21);
  const Kind kinds[] = {Kind::kSave, Kind::kClose, Kind::kConversion, Kind::kFirstSave};
  for (Kind kind : kinds) {
    // How long the save takes when nothing stops it: the kills fall within.
    WriteOld(kind);
    long took = 0;
    ASSERT_EQ(RunChild(kind, [] {}, -1, &took), 0);
    ASSERT_EQ(Outcome(kind), 2);
    int before = 0, after = 0, finished = 0;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(KindName(kind)) + " round " + std::to_string(round));
      WriteOld(kind);
      int us = (int)(rng() % (unsigned long)(took + 1));
      int status = RunChild(kind, [] {}, us);
      int outcome = Outcome(kind);
      ASSERT_NE(outcome, 0) << "a mixture of two states, killed after " << us << " us";
      if (status == 0) ++finished;
      (outcome == 1 ? before : after) += 1;
    }
    std::cout << "[ kills    ] " << KindName(kind) << " at random moments within " << took
              << " us: " << kRounds << " rounds, " << finished
              << " finished, " << before << " as before, " << after << " as after\n";
  }
}

}  // namespace
}  // namespace dbmstest
