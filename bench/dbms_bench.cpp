// KESDBMS side by side with SQLite (a file database, one transaction,
// prepared statements, synchronous=OFF) doing the same work on the same
// 64-byte records. Each pair is named Kesdbms_X / Sqlite_X.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kesdbms.h"
#include "win16/desktop.h"
#include "win16/testctl.h"

namespace {

constexpr uint16_t kRecordSize = 64;        // 8192-byte pages, 128 records each
constexpr int kCapacity = 63 * 128;         // a full database
constexpr int kSortedAdds = 2000;

struct Env {
  std::string machine;
  HWND hwnd = 0;
};

LRESULT BenchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Removes the benchmark's machine at exit, whatever made it.
std::string* cleanup_dir = nullptr;

void RemoveMachine() {
  std::error_code ec;
  if (cleanup_dir) std::filesystem::remove_all(*cleanup_dir, ec);
}

Env& TheEnv() {
  static Env env = [] {
    Env e;
    char dir[] = "/tmp/kesdbms_bench_XXXXXX";
    if (!mkdtemp(dir)) abort();
    e.machine = dir;
    // Every run (bench/compare starts one per repetition) made a machine
    // folder of its own: it goes when the run ends (the desktop is left to
    // the end of the process), or when it is interrupted or aborted.
    cleanup_dir = new std::string(dir);
    std::atexit(RemoveMachine);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT})
      std::signal(sig, [](int caught) {
        RemoveMachine();
        _exit(128 + caught);
      });
    if (!MachineCreate(dir) || !DesktopOpen(dir)) abort();
    HINSTANCE task = TaskCreate("BENCH", "C:\\BENCH\\BENCH.EXE");
    TaskSetCurrent(task);
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = BenchProc;
    wc.hInstance = task;
    wc.lpszClassName = "Bench";
    RegisterClass(&wc);
    e.hwnd = CreateWindow("Bench", "Bench", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, task, NULL);
    GlobalNotify(DBMSNOTIFYPROC);
    // Like SQLite's synchronous=OFF beside it, a commit hands the bytes to
    // the host without having it sync them to its disk: both survive a
    // killed process, neither a power cut. WIN16_HOST_SYNC=on measures the
    // sync as well.
    const char* sync = getenv("WIN16_HOST_SYNC");
    TestSetHostSync(sync && strcmp(sync, "on") == 0 ? TRUE : FALSE);
    return e;
  }();
  return env;
}

std::vector<uint32_t> RandomKeys(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> keys(n);
  for (auto& k : keys) k = rng();
  return keys;
}

void MakeRecord(uint8_t* r, uint32_t key) {
  memset(r, 0x5A, kRecordSize);
  memcpy(r + 4, &key, 4);
}

uint32_t KeyOf(const void* r) {
  uint32_t k;
  memcpy(&k, (const uint8_t*)r + 4, 4);
  return k;
}

uint16_t ByKey(void* a, void* b) {
  uint32_t x = KeyOf(a), y = KeyOf(b);
  return x > y ? DBMS_AFTER : x < y ? DBMS_BEFORE : DBMS_EQUAL;
}

std::string HostPath(const char* name) { return TheEnv().machine + "/C/" + name; }

HDB OpenDb(const char* name, DBMSSORTPROC sort = nullptr) {
  char dos[128];
  snprintf(dos, sizeof dos, "C:\\%s", name);
  return DBMSCREATEDB(dos, kRecordSize, 0, TheEnv().hwnd, 1, sort, nullptr, nullptr, nullptr);
}

HDB FillDb(const char* name, const std::vector<uint32_t>& keys) {
  remove(HostPath(name).c_str());
  HDB h = OpenDb(name);
  uint8_t r[kRecordSize];
  for (uint32_t k : keys) {
    MakeRecord(r, k);
    DBMSADD(h, r, 0);
  }
  DBMSSAVEDB(h);
  return h;
}

// ---- SQLite side -------------------------------------------------------------

sqlite3* OpenSqlite(const std::string& path, bool fresh) {
  if (fresh) remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  if (fresh)
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, data BLOB)", nullptr,
                 nullptr, nullptr);
  return db;
}

void FillSqlite(sqlite3* db, const std::vector<uint32_t>& keys) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(db, "INSERT INTO t(k, data) VALUES(?, ?)", -1, &ins, nullptr);
  uint8_t r[kRecordSize];
  for (uint32_t k : keys) {
    MakeRecord(r, k);
    sqlite3_bind_int64(ins, 1, k);
    sqlite3_bind_blob(ins, 2, r + 4, kRecordSize - 4, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// ---- Fill to capacity and save --------------------------------------------------

// The file of the previous repetition goes before the timed part, on both
// sides: removing a file of half a megabyte waits for the host disk to free
// its blocks (milliseconds on a disk mounted with discard), which is the
// host's work and neither database's.
void RemoveUntimed(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  remove(path.c_str());
  state.ResumeTiming();
}

// Peak memory is the KERNEL's own accounting: the most global memory (the
// record pages and every work block the library takes) present at once
// during the timed work, beside the bytes of the records themselves. The
// DatabaseTable (47,800 bytes of the library's local heap) comes on top.
constexpr double kDataBytes = (double)kCapacity * kRecordSize;

void Kesdbms_FillAndSave(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 1);
  DWORD peak = 0;
  for (auto _ : state) {
    RemoveUntimed(state, HostPath("FILL.DB"));
    DWORD before = TestGlobalBytesInUse();
    TestResetGlobalPeak();
    HDB h = FillDb("FILL.DB", keys);
    state.PauseTiming();
    state.counters["pages_bytes"] = (double)(TestGlobalBytesInUse() - before);
    state.ResumeTiming();
    DBMSCLOSEDB(h);
    peak = std::max(peak, TestGlobalPeakBytes() - before);
  }
  state.counters["data_bytes"] = kDataBytes;
  state.counters["peak_bytes"] = (double)peak;
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Kesdbms_FillAndSave)->Unit(benchmark::kMillisecond);

void Sqlite_FillAndSave(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 1);
  for (auto _ : state) {
    RemoveUntimed(state, HostPath("fill.sqlite"));
    sqlite3* db = OpenSqlite(HostPath("fill.sqlite"), true);
    FillSqlite(db, keys);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Sqlite_FillAndSave)->Unit(benchmark::kMillisecond);

// ---- Reopen and read every record ---------------------------------------------

void Kesdbms_ReopenReadAll(benchmark::State& state) {
  DBMSCLOSEDB(FillDb("READ.DB", RandomKeys(kCapacity, 2)));
  uint8_t r[kRecordSize];
  uint64_t sum = 0;
  DWORD peak = 0;
  for (auto _ : state) {
    DWORD before = TestGlobalBytesInUse();
    TestResetGlobalPeak();
    HDB h = OpenDb("READ.DB");
    for (uint32_t rn = DBMSFINDFIRSTRECORDNUMBER(h); rn; rn = DBMSNEXTRECORDNUMBER(h, rn, 0)) {
      DBMSFETCH(h, r, rn);
      sum += KeyOf(r);
    }
    DBMSCLOSEDB(h);
    peak = std::max(peak, TestGlobalPeakBytes() - before);
  }
  state.counters["data_bytes"] = kDataBytes;
  state.counters["peak_bytes"] = (double)peak;
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Kesdbms_ReopenReadAll)->Unit(benchmark::kMillisecond);

void Sqlite_ReopenReadAll(benchmark::State& state) {
  sqlite3* db = OpenSqlite(HostPath("read.sqlite"), true);
  FillSqlite(db, RandomKeys(kCapacity, 2));
  sqlite3_close(db);
  uint64_t sum = 0;
  for (auto _ : state) {
    db = OpenSqlite(HostPath("read.sqlite"), false);
    sqlite3_stmt* sel;
    sqlite3_prepare_v2(db, "SELECT data FROM t ORDER BY id", -1, &sel, nullptr);
    while (sqlite3_step(sel) == SQLITE_ROW) sum += KeyOf((const uint8_t*)sqlite3_column_blob(sel, 0) - 4);
    sqlite3_finalize(sel);
    sqlite3_close(db);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Sqlite_ReopenReadAll)->Unit(benchmark::kMillisecond);

// ---- Fetch every record by number, walking with DBMSNEXTRECORDNUMBER ---------

void Kesdbms_FetchAll(benchmark::State& state) {
  HDB h = FillDb("FETCH.DB", RandomKeys(kCapacity, 3));
  uint8_t r[kRecordSize];
  uint64_t sum = 0;
  for (auto _ : state) {
    for (uint32_t rn = DBMSFINDFIRSTRECORDNUMBER(h); rn; rn = DBMSNEXTRECORDNUMBER(h, rn, 0)) {
      DBMSFETCH(h, r, rn);
      sum += KeyOf(r);
    }
  }
  DBMSCLOSEDB(h);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Kesdbms_FetchAll)->Unit(benchmark::kMillisecond);

void Sqlite_FetchAll(benchmark::State& state) {
  sqlite3* db = OpenSqlite(HostPath("fetch.sqlite"), true);
  FillSqlite(db, RandomKeys(kCapacity, 3));
  sqlite3_stmt* sel;
  sqlite3_prepare_v2(db, "SELECT data FROM t WHERE id = ?", -1, &sel, nullptr);
  uint64_t sum = 0;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int id = 1; id <= kCapacity; ++id) {
      sqlite3_bind_int(sel, 1, id);
      if (sqlite3_step(sel) == SQLITE_ROW) sum += KeyOf((const uint8_t*)sqlite3_column_blob(sel, 0) - 4);
      sqlite3_reset(sel);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(sel);
  sqlite3_close(db);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Sqlite_FetchAll)->Unit(benchmark::kMillisecond);

// ---- Walk every record number with DBMSNEXTRECORDNUMBER (no fetch) -----------

void Kesdbms_Walk(benchmark::State& state) {
  HDB h = FillDb("WALK.DB", RandomKeys(kCapacity, 7));
  uint64_t sum = 0;
  for (auto _ : state)
    for (uint32_t rn = DBMSFINDFIRSTRECORDNUMBER(h); rn; rn = DBMSNEXTRECORDNUMBER(h, rn, 0))
      sum += rn;
  DBMSCLOSEDB(h);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Kesdbms_Walk)->Unit(benchmark::kMicrosecond);

// Runs one SELECT over a full table per iteration and adds up one column
// of every row (as an integer, or the length of a blob).
void SqliteScan(benchmark::State& state, const char* file, uint32_t seed, const char* sql,
                bool blob_length) {
  sqlite3* db = OpenSqlite(HostPath(file), true);
  FillSqlite(db, RandomKeys(kCapacity, seed));
  sqlite3_stmt* sel;
  sqlite3_prepare_v2(db, sql, -1, &sel, nullptr);
  uint64_t sum = 0;
  for (auto _ : state) {
    while (sqlite3_step(sel) == SQLITE_ROW)
      sum += blob_length ? (uint64_t)sqlite3_column_bytes(sel, 0)
                         : (uint64_t)sqlite3_column_int64(sel, 0);
    sqlite3_reset(sel);
  }
  sqlite3_finalize(sel);
  sqlite3_close(db);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}

// SQLite's walk: the row ids in order, without their data.
void Sqlite_Walk(benchmark::State& state) {
  SqliteScan(state, "walk.sqlite", 7, "SELECT id FROM t ORDER BY id", false);
}
BENCHMARK(Sqlite_Walk)->Unit(benchmark::kMicrosecond);

// ---- Find the last record through a match function (a full scan) ------------

uint32_t g_wanted;
uint16_t MatchWanted(void* record, uint16_t, uint16_t) {
  return KeyOf(record) == g_wanted ? DBMS_EQUAL : 0;
}

void Kesdbms_FindLast(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 4);
  HDB h = FillDb("FIND.DB", keys);
  g_wanted = keys.back();
  uint32_t found = 0;
  for (auto _ : state) found = DBMSFINDRECORDNUMBER(h, MatchWanted, 0, 0);
  if (found != DBMSFINDLASTRECORDNUMBER(h)) state.SkipWithError("wrong record");
  DBMSCLOSEDB(h);
}
BENCHMARK(Kesdbms_FindLast)->Unit(benchmark::kMicrosecond);

void Sqlite_FindLast(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 4);
  sqlite3* db = OpenSqlite(HostPath("find.sqlite"), true);
  FillSqlite(db, keys);
  sqlite3_stmt* sel;
  sqlite3_prepare_v2(db, "SELECT id FROM t WHERE k = ? LIMIT 1", -1, &sel, nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(sel, 1, keys.back());
    if (sqlite3_step(sel) == SQLITE_ROW) found = sqlite3_column_int64(sel, 0);
    sqlite3_reset(sel);
  }
  if (found != kCapacity) state.SkipWithError("wrong row");
  sqlite3_finalize(sel);
  sqlite3_close(db);
}
BENCHMARK(Sqlite_FindLast)->Unit(benchmark::kMicrosecond);

// ---- Sort the full database with random keys ----------------------------------

void Kesdbms_Sort(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 5);
  HDB h = FillDb("SORT.DB", keys);
  DBMSSETSORTFUNCTION(h, ByKey);
  uint8_t r[kRecordSize];
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kCapacity; ++i) {
      MakeRecord(r, keys[i]);
      DBMSMODIFY(h, r, DBMSFINDRECORDNUMBERABS(h, (uint16_t)i), 0);
    }
    state.ResumeTiming();
    DBMSSORT(h, ByKey);
  }
  DBMSCLOSEDB(h);
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(Kesdbms_Sort)->Unit(benchmark::kMillisecond);

// The library's own Shell sort on a plain array of the same records: the
// same gaps, passes, compare calls (through a pointer, as the library makes
// them) and record swaps through one scratch record, without pages. What
// DBMSSORT costs beyond this is the price of its pages.
void PlainShellSort(uint8_t* recs, int32_t n, DBMSSORTPROC f) {
  uint8_t scratch[kRecordSize];
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    int32_t limit = n - gap;
    int32_t last;
    do {
      last = 0;
      for (int32_t i = 1; i <= limit; ++i) {
        uint8_t* a = recs + (size_t)(i - 1) * kRecordSize;
        uint8_t* b = recs + (size_t)(i - 1 + gap) * kRecordSize;
        if (f(a, b) == DBMS_AFTER) {
          memcpy(scratch, a, kRecordSize);
          memcpy(a, b, kRecordSize);
          memcpy(b, scratch, kRecordSize);
          last = i;
        }
      }
      limit = last - gap;
    } while (last != 0);
  }
}

void PlainArray_ShellSort(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 5);
  std::vector<uint8_t> base((size_t)kCapacity * kRecordSize);
  for (int i = 0; i < kCapacity; ++i) MakeRecord(&base[(size_t)i * kRecordSize], keys[i]);
  DBMSSORTPROC f = ByKey;
  benchmark::DoNotOptimize(f);  // called through the pointer, never inlined
  std::vector<uint8_t> recs;
  for (auto _ : state) {
    state.PauseTiming();
    recs = base;
    state.ResumeTiming();
    PlainShellSort(recs.data(), kCapacity, f);
    benchmark::DoNotOptimize(recs.data());
  }
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(PlainArray_ShellSort)->Unit(benchmark::kMillisecond);

// The same records and comparator through std::sort, for scale.
void StdSort_SameRecords(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kCapacity, 5);
  struct Rec {
    uint8_t bytes[kRecordSize];
  };
  std::vector<Rec> base(kCapacity);
  for (int i = 0; i < kCapacity; ++i) MakeRecord(base[i].bytes, keys[i]);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Rec> recs = base;
    state.ResumeTiming();
    std::sort(recs.begin(), recs.end(), [](Rec& a, Rec& b) { return ByKey(a.bytes, b.bytes) == DBMS_BEFORE; });
    benchmark::DoNotOptimize(recs.data());
  }
  state.SetItemsProcessed(state.iterations() * kCapacity);
}
BENCHMARK(StdSort_SameRecords)->Unit(benchmark::kMillisecond);

void Sqlite_Sort(benchmark::State& state) {
  SqliteScan(state, "sort.sqlite", 5, "SELECT data FROM t ORDER BY k", true);
}
BENCHMARK(Sqlite_Sort)->Unit(benchmark::kMillisecond);

// ---- 2,000 adds with sorted insertion --------------------------------------------

void Kesdbms_SortedAdds(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kSortedAdds, 6);
  uint8_t r[kRecordSize];
  for (auto _ : state) {
    state.PauseTiming();
    remove(HostPath("SADD.DB").c_str());
    HDB h = OpenDb("SADD.DB", ByKey);
    state.ResumeTiming();
    for (uint32_t k : keys) {
      MakeRecord(r, k);
      DBMSADD(h, r, 1);
    }
    DBMSSAVEDB(h);
    state.PauseTiming();
    DBMSCLOSEDB(h);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSortedAdds);
}
BENCHMARK(Kesdbms_SortedAdds)->Unit(benchmark::kMillisecond);

// The same 2,000 adds without the save: the sorted insertion alone, beside
// the plain array below.
void Kesdbms_SortedInsertion(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kSortedAdds, 6);
  uint8_t r[kRecordSize];
  for (auto _ : state) {
    state.PauseTiming();
    remove(HostPath("SINS.DB").c_str());
    HDB h = OpenDb("SINS.DB", ByKey);
    state.ResumeTiming();
    for (uint32_t k : keys) {
      MakeRecord(r, k);
      DBMSADD(h, r, 1);
    }
    state.PauseTiming();
    DBMSCLOSEDB(h);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSortedAdds);
}
BENCHMARK(Kesdbms_SortedInsertion)->Unit(benchmark::kMillisecond);

// The sorted insertion on a plain array: each record is appended, then
// moved backwards past every record that sorts after it, one compare (new
// record first, through the pointer) and one record copy per step, as the
// library does it in its pages.
void PlainArray_SortedAdds(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kSortedAdds, 6);
  DBMSSORTPROC f = ByKey;
  benchmark::DoNotOptimize(f);
  std::vector<uint8_t> recs((size_t)kSortedAdds * kRecordSize);
  uint8_t copy[kRecordSize];
  for (auto _ : state) {
    int32_t n = 0;
    for (uint32_t k : keys) {
      MakeRecord(copy, k);
      memcpy(&recs[(size_t)n * kRecordSize], copy, kRecordSize);
      ++n;
      int32_t place = 0;
      for (int32_t j = n - 2; j >= 0; --j) {
        uint8_t* rj = &recs[(size_t)j * kRecordSize];
        uint16_t r = f(copy, rj);
        if (r == DBMS_AFTER || r == DBMS_EQUAL) {
          place = j + 1;
          break;
        }
        memcpy(rj + kRecordSize, rj, kRecordSize);
      }
      memcpy(&recs[(size_t)place * kRecordSize], copy, kRecordSize);
    }
    benchmark::DoNotOptimize(recs.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortedAdds);
}
BENCHMARK(PlainArray_SortedAdds)->Unit(benchmark::kMillisecond);

void Sqlite_SortedAdds(benchmark::State& state) {
  std::vector<uint32_t> keys = RandomKeys(kSortedAdds, 6);
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = OpenSqlite(HostPath("sadd.sqlite"), true);
    sqlite3_exec(db, "CREATE INDEX tk ON t(k)", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    FillSqlite(db, keys);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSortedAdds);
}
BENCHMARK(Sqlite_SortedAdds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
