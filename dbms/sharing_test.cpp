// One database, two applications: DDE-client slots, the three-message
// exchange and the change notices each application receives.
#include "win16/spy.h"

#include "dbms_testenv.h"

namespace dbmstest {
namespace {

constexpr uint16_t kSize = 16;

// A window that hands the three sharing messages to the library, as every
// application that opens databases must.
LRESULT SharingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Every WM_COMMAND is logged with Log() before it is handled. The wParams from DBMS_DDE_BEGIN to
  // DBMS_DDE_END go to DBMS_DDE_PROC and its answer is returned, which is what lets a forwarded
  // operation through this window proceed; any other command answers 0.
  if (msg == WM_COMMAND) {
    Log().push_back({hwnd, msg, wParam, lParam});
    if (wParam >= DBMS_DDE_BEGIN && wParam <= DBMS_DDE_END) return DBMS_DDE_PROC(wParam, lParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// During a change notice, this window fetches the first record through its
// own client slot: a forwarded operation inside another one.
HDB g_nestedClient = 0;
// Key of the record fetched by the nested fetch; it stays 0 unless that fetch succeeds.
uint32_t g_nestedKey = 0;
LRESULT NestingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only a DBMS_CHANGED notice that arrives while g_nestedClient is set starts the nested fetch of
  // the first record, 0x10000. That notice is consumed here and never reaches SharingWndProc, so
  // it is not logged.
  if (msg == WM_COMMAND && wParam == DBMS_CHANGED && g_nestedClient) {
    std::vector<uint8_t> r(kSize);
    if (DBMSFETCH(g_nestedClient, r.data(), 0x10000)) g_nestedKey = KeyOf(r.data());
    return 0;
  }
  return SharingWndProc(hwnd, msg, wParam, lParam);
}

class SharingTest : public DbmsTest {
 protected:
  // MakeSharingApp leaves its new task current, so after SetUp the current task is B's until a
  // test switches it.
  void SetUp() override {
    DbmsTest::SetUp();
    a_ = MakeSharingApp("APPA", "C:\\APPA\\APPA.EXE", SharingWndProc, "SharingA");
    b_ = MakeSharingApp("APPB", "C:\\APPB\\APPB.EXE", SharingWndProc, "SharingB");
  }

  void TearDown() override {
    // g_nestedClient is cleared before the base class tears down, so NestingWndProc passes any
    // later notice straight to SharingWndProc.
    SpyReset();
    g_nestedClient = 0;
    DbmsTest::TearDown();
  }

  // The new task is left current on return, so an Open that follows belongs to this application
  // and its window.
  App MakeSharingApp(const char* module, const char* path, WNDPROC proc, const char* cls) {
    App app;
    app.task = TaskCreate(module, path);
    EXPECT_NE(app.task, 0);
    TaskSetCurrent(app.task);
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = app.task;
    wc.lpszClassName = cls;
    RegisterClass(&wc);
    app.hwnd = CreateWindow(cls, module, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, app.task, NULL);
    EXPECT_NE(app.hwnd, 0);
    GlobalNotify(DBMSNOTIFYPROC);
    windows_.push_back(app);
    return app;
  }

  // A opens D.DB with three records (keys 10, 11, 12); B opens it too.
  void OpenShared() {
    // A's Open takes slot 99, because TakeFreeSlot searches down from DBMS_SLOTS - 1. B's Open of
    // the same file then takes 98, which becomes a client slot linked to 99.
    TaskSetCurrent(a_.task);
    server_ = Open("D.DB", kSize);
    ASSERT_EQ(server_, 99);
    AddKeys(server_, kSize, 10, 3);
    TaskSetCurrent(b_.task);
    client_ = Open("D.DB", kSize);
    ASSERT_EQ(client_, 98);
    // The log is cleared so that each test sees only the notices its own steps cause.
    Log().clear();
  }

  void Watch() {
    SpyReset();
    SpyWatch(a_.hwnd, FALSE);
    SpyWatch(b_.hwnd, FALSE);
    static const UINT only[] = {WM_COMMAND};
    // Only WM_COMMAND messages to A's and B's windows are recorded, so the counts and comparisons
    // below ignore every other message.
    SpyFilter(only, 1);
  }

  // WM_COMMAND wParams the spy saw for one window, in order.
  std::vector<WPARAM> CommandsTo(HWND hwnd) {
    // Entries keep the spy's order, so a test can check the exact order of commands to one window.
    std::vector<WPARAM> out;
    for (int i = 0; i < SpyCount(); ++i)
      if (SpyGet(i).hwnd == hwnd) out.push_back(SpyGet(i).wParam);
    return out;
  }

  App a_, b_;
  HDB server_ = 0, client_ = 0;
};

TEST_F(SharingTest, SecondApplicationGetsAClientSlot) {
  OpenShared();
  // The client slot reports 1, while the server slot it links to reports 0.
  EXPECT_EQ(DBMSISDBDDE(client_), 1);
  EXPECT_EQ(DBMSISDBDDE(server_), 0);
  TaskSetCurrent(a_.task);
  EXPECT_EQ(Open("D.DB", kSize), 0) << "the same application opening the file again";
  // The client slot reads the server's records.
  TaskSetCurrent(b_.task);
  EXPECT_EQ(Keys(client_, kSize), (std::vector<uint32_t>{10, 11, 12}));
  // Three records are numbered from 0x10000, so the last one is 0x10002.
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(client_), 0x10002u);
}

TEST_F(SharingTest, ForwardedAddFollowsTheMessageSequence) {
  OpenShared();
  Watch();
  TaskSetCurrent(b_.task);
  std::vector<uint8_t> r = MakeRecord(kSize, 42);
  // keepSorted is 0. The answer is the new record's number on the server: 0x10003, after 0x10000
  // to 0x10002.
  uint32_t added = DBMSADD(client_, r.data(), 0);
  EXPECT_EQ(added, 0x10003u);

  // BEGIN and TRANSFER go to B's own window, with client slot 98 in the low word. The change
  // notices come next, A's under 99 before B's under 98, as SendChangeNotice sends to the owner
  // first and then to linked clients. END comes only after the notices.
  const SpyExpect expected[] = {
      {b_.hwnd, WM_COMMAND, DBMS_DDE_BEGIN, MAKELPARAM(98, 0), kSpySent, 0},
      {b_.hwnd, WM_COMMAND, DBMS_DDE_TRANSFER, MAKELPARAM(3, 0), kSpySent, 0},
      {a_.hwnd, WM_COMMAND, DBMS_CHANGED, MAKELPARAM(99, 0), kSpySent, 0},
      {b_.hwnd, WM_COMMAND, DBMS_CHANGED, MAKELPARAM(98, 0), kSpySent, 0},
      {b_.hwnd, WM_COMMAND, DBMS_DDE_END, 0, kSpySent, 0},
  };
  std::string report;
  EXPECT_TRUE(SpyCompare(expected, 5, &report)) << report;

  // The client's last record is the added one, and A reads key 42 back through its own slot.
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(client_), added);
  TaskSetCurrent(a_.task);
  std::vector<uint8_t> back(kSize);
  ASSERT_EQ(DBMSFETCH(server_, back.data(), added), 1);
  EXPECT_EQ(KeyOf(back.data()), 42u);
}

TEST_F(SharingTest, ForwardedFetchModifyAndDeleteWorkOnTheServersRecords) {
  OpenShared();
  TaskSetCurrent(b_.task);
  std::vector<uint8_t> buffer(kSize);
  ASSERT_EQ(DBMSFETCH(client_, buffer.data(), 0x10001), 1);
  EXPECT_EQ(KeyOf(buffer.data()), 11u);
  // The test expects the fetched record's prefix to carry its server record number, 0x10001.
  EXPECT_EQ(PrefixOf(buffer.data()), 0x10001u);

  std::vector<uint8_t> changed = MakeRecord(kSize, 111);
  // A forwarded modify answers 1 for a change made, whatever the record's
  // number on the server (the resorted one moves to the end, 0x10002).
  EXPECT_EQ(DBMSMODIFY(client_, changed.data(), 0x10001, 0), 1u);
  std::vector<uint8_t> moved = MakeRecord(kSize, 222);
  EXPECT_EQ(DBMSMODIFY(client_, moved.data(), 0x10000, 1), 1u);
  // After the two modifies the records are 111, 12, 222. Deleting 0x10000 removes 111, and with
  // returnNext 1 the answer is the number of the record that moved up into its place, leaving 12,
  // 222.
  EXPECT_EQ(DBMSDELETE(client_, 0x10000, 1), 0x10000u);  // the next record moved up

  TaskSetCurrent(a_.task);
  EXPECT_EQ(Keys(server_, kSize), (std::vector<uint32_t>{12, 222}));
  // A heard of each change under its own HDB, B under its own.
  EXPECT_EQ(NoticesTo(a_.hwnd), (std::vector<LPARAM>{99, 99, 99, 99}));
  EXPECT_EQ(NoticesTo(b_.hwnd), (std::vector<LPARAM>{98, 98, 98, 98}));
}

// Walking by record number through a client slot follows the server's
// records, wrapping as they do.
TEST_F(SharingTest, AClientSlotWalksTheServersRecords) {
  OpenShared();
  TaskSetCurrent(b_.task);
  EXPECT_EQ(Keys(client_, kSize), (std::vector<uint32_t>{10, 11, 12}));
  // With a third argument of 0, stepping past the last record gives 0; with 1 it wraps to 0x10000.
  // A number beyond the records gives 0 even when wrapping.
  EXPECT_EQ(DBMSNEXTRECORDNUMBER(client_, 0x10002, 0), 0u);
  EXPECT_EQ(DBMSNEXTRECORDNUMBER(client_, 0x10002, 1), 0x10000u);
  EXPECT_EQ(DBMSNEXTRECORDNUMBER(client_, 0x10003, 1), 0u);  // no such record
}

TEST_F(SharingTest, ForwardedFetchOfAMissingRecordFails) {
  OpenShared();
  TaskSetCurrent(b_.task);
  std::vector<uint8_t> buffer(kSize, 0x5C);
  // A number past the server's records fails, and the buffer keeps its 0x5C fill.
  EXPECT_EQ(DBMSFETCH(client_, buffer.data(), 0x10007), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kSize, 0x5C));
  std::vector<uint8_t> r = MakeRecord(kSize, 1);
  EXPECT_EQ(DBMSMODIFY(client_, r.data(), 0x10007, 0), 0u);
}

TEST_F(SharingTest, EnumerationThroughAClientSlot) {
  OpenShared();
  Watch();
  TaskSetCurrent(b_.task);
  // The spy has been watching since Watch(), so a SpyCount of 0 shows that no WM_COMMAND reached
  // either window.
  EXPECT_EQ(DBMSENUMERATEALLDATA(client_, nullptr, 0), 3);
  EXPECT_EQ(SpyCount(), 0) << "a null callback sends nothing";

  // The callback must be a lambda without captures so it converts to a function pointer, hence a
  // static vector.
  static std::vector<uint32_t> seen;
  seen.clear();
  DBMSENUMPROC collect = [](void* record, uint16_t word) {
    // key * 1000 + word packs both values into one number, for example key 10 with word 7 gives
    // 10007.
    seen.push_back(KeyOf(record) * 1000 + word);
  };
  EXPECT_EQ(DBMSENUMERATEALLDATA(client_, collect, 7), 3);
  EXPECT_EQ(seen, (std::vector<uint32_t>{10007, 11007, 12007}));
  // There is one TRANSFER per record between one BEGIN and one END, all to B's window. None of it
  // reaches A's window.
  EXPECT_EQ(CommandsTo(b_.hwnd), (std::vector<WPARAM>{DBMS_DDE_BEGIN, DBMS_DDE_TRANSFER,
                                                      DBMS_DDE_TRANSFER, DBMS_DDE_TRANSFER,
                                                      DBMS_DDE_END}));
  EXPECT_TRUE(CommandsTo(a_.hwnd).empty());
  // The extended enumeration works on the client slot's own records: none.
  DBMSENUMEXPROC never = [](void*, uint16_t, uint16_t, uint16_t) { FAIL(); };
  EXPECT_EQ(DBMSENUMERATEALLDATAEX(client_, never, 1, 2, 3), 0);
}

TEST_F(SharingTest, RefusedAndIgnoredOperations) {
  OpenShared();
  TaskSetCurrent(b_.task);
  // On a client slot, sort, find, fetch pointer, release pointer and clone all answer 0 or null.
  // Reset answers 1. Neither the server's records nor OTHER.DB change.
  EXPECT_EQ(DBMSSORT(client_, ByKey), 0);
  DBMSMATCHPROC all = [](void*, uint16_t, uint16_t) -> uint16_t { return DBMS_EQUAL; };
  DBMSACTIONPROC none = [](void*, uint16_t) {};
  EXPECT_EQ(DBMSFIND(client_, 0, none, all, 0, 0, 0), 0);
  EXPECT_EQ(DBMSFETCHPOINTER(client_, 0x10000), nullptr);
  EXPECT_EQ(DBMSRELEASEPOINTER(client_, 0x10000), 0u);
  EXPECT_EQ(DBMSRESET(client_), 1);
  TaskSetCurrent(a_.task);
  HDB other = Open("OTHER.DB", kSize);
  TaskSetCurrent(b_.task);
  EXPECT_EQ(DBMSCLONE(client_, other, 0, nullptr, 0, 0, 0), 0);
  TaskSetCurrent(a_.task);
  EXPECT_EQ(Keys(server_, kSize), (std::vector<uint32_t>{10, 11, 12}));
  EXPECT_EQ(DBMSFINDFIRSTRECORDNUMBER(other), 0u);
}

TEST_F(SharingTest, RedirectedHeaderAndSortFunction) {
  TaskSetCurrent(a_.task);
  server_ = Open("H.DB", kSize, 6);
  TaskSetCurrent(b_.task);
  client_ = Open("H.DB", kSize, 6);
  ASSERT_NE(client_, 0);
  Log().clear();
  char header[6] = {'h', 'e', 'a', 'd', 'e', 'r'};
  // The header written through B's client slot lands in the server's database, and A reads the
  // same six bytes back.
  EXPECT_EQ(DBMSWRITEHEADER(client_, header), 1);
  // The notice of a redirected export names the server slot; B hears of it
  // as a linked client under its own HDB.
  EXPECT_EQ(NoticesTo(a_.hwnd), (std::vector<LPARAM>{99}));
  EXPECT_EQ(NoticesTo(b_.hwnd), (std::vector<LPARAM>{98}));
  char back[6] = {};
  TaskSetCurrent(a_.task);
  EXPECT_EQ(DBMSREADHEADER(server_, back), 1);
  EXPECT_EQ(memcmp(back, header, 6), 0);

  TaskSetCurrent(b_.task);
  // The call answers null, yet the server slot now holds ByKey, because the set is redirected to
  // slot 99.
  EXPECT_EQ(DBMSSETSORTFUNCTION(client_, ByKey), nullptr);
  EXPECT_EQ(DBMSGETSORTFUNCTION(server_), ByKey);
}

TEST_F(SharingTest, ClosingTheClientSlotLeavesTheDatabaseAndStopsNotices) {
  OpenShared();
  TaskSetCurrent(b_.task);
  // After B closes its slot, A's records remain, and a later add notifies only A.
  Close(client_);
  TaskSetCurrent(a_.task);
  EXPECT_EQ(Keys(server_, kSize), (std::vector<uint32_t>{10, 11, 12}));
  Log().clear();
  AddKeys(server_, kSize, 13, 1);
  EXPECT_EQ(NoticesTo(a_.hwnd), (std::vector<LPARAM>{99}));
  EXPECT_TRUE(NoticesTo(b_.hwnd).empty());
}

TEST_F(SharingTest, WindowThatIgnoresBeginMakesForwardedOperationsFail) {
  OpenShared();
  // DEAF becomes the current task, so the Open below gives it a client slot. Because its window
  // answers 0 to BEGIN, every forwarded call fails, the callback never runs, the buffer stays
  // untouched and the server keeps its three records.
  MakeApp("DEAF", "C:\\DEAF\\DEAF.EXE");  // its window answers 0 to everything
  HDB c = Open("D.DB", kSize);
  ASSERT_NE(c, 0);
  ASSERT_EQ(DBMSISDBDDE(c), 1);
  std::vector<uint8_t> r = MakeRecord(kSize, 5);
  std::vector<uint8_t> buffer(kSize, 0x5C);
  DBMSENUMPROC never = [](void*, uint16_t) { FAIL(); };
  EXPECT_EQ(DBMSADD(c, r.data(), 0), 0u);
  EXPECT_EQ(DBMSFETCH(c, buffer.data(), 0x10000), 0);
  EXPECT_EQ(DBMSMODIFY(c, r.data(), 0x10000, 0), 0u);
  EXPECT_EQ(DBMSDELETE(c, 0x10000, 1), 0u);
  EXPECT_EQ(DBMSENUMERATEALLDATA(c, never, 0), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kSize, 0x5C));
  TaskSetCurrent(a_.task);
  EXPECT_EQ(Keys(server_, kSize), (std::vector<uint32_t>{10, 11, 12}));
}

TEST_F(SharingTest, ClientOfAClosedOrReusedServerSlotReachesNothing) {
  OpenShared();
  TaskSetCurrent(a_.task);
  Close(server_);
  // Slot 99 is the highest free slot again, so E.DB reuses it while client 98 still names 99.
  // Every call through client_ below must answer 0 or null.
  HDB reused = Open("E.DB", kSize);  // another database in the same slot
  ASSERT_EQ(reused, 99);
  AddKeys(reused, kSize, 500, 2);
  Log().clear();

  TaskSetCurrent(b_.task);
  std::vector<uint8_t> r = MakeRecord(kSize, 1);
  std::vector<uint8_t> buffer(kSize, 0x5C);
  char header[4] = {};
  char name[128], backup[128];
  DBMSENUMPROC never = [](void*, uint16_t) { FAIL(); };
  DBMSMATCHPROC all = [](void*, uint16_t, uint16_t) -> uint16_t { return DBMS_EQUAL; };
  EXPECT_EQ(DBMSADD(client_, r.data(), 0), 0u);
  EXPECT_EQ(DBMSFETCH(client_, buffer.data(), 0x10000), 0);
  EXPECT_EQ(DBMSMODIFY(client_, r.data(), 0x10000, 0), 0u);
  EXPECT_EQ(DBMSDELETE(client_, 0x10000, 1), 0u);
  EXPECT_EQ(DBMSENUMERATEALLDATA(client_, never, 0), 0);
  EXPECT_EQ(DBMSENUMERATEALLDATA(client_, nullptr, 0), 0);
  EXPECT_EQ(DBMSFINDFIRSTRECORDNUMBER(client_), 0u);
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(client_), 0u);
  EXPECT_EQ(DBMSNEXTRECORDNUMBER(client_, 0x10000, 1), 0u);
  EXPECT_EQ(DBMSPREVRECORDNUMBER(client_, 0x10001, 1), 0u);
  EXPECT_EQ(DBMSFINDRECORDNUMBERABS(client_, 1), 0u);
  EXPECT_EQ(DBMSFINDRECORDNUMBER(client_, all, 0, 0), 0u);
  EXPECT_EQ(DBMSSAVEDB(client_), 0);
  EXPECT_EQ(DBMSWRITEHEADER(client_, header), 0);
  EXPECT_EQ(DBMSREADHEADER(client_, header), 0);
  EXPECT_EQ(DBMSGETBACKUPFILENAME(client_, 'A', name, backup), 0);
  EXPECT_EQ(DBMSSETSORTFUNCTION(client_, ByKey), nullptr);
  EXPECT_EQ(DBMSGETSORTFUNCTION(client_), nullptr);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kSize, 0x5C));

  TaskSetCurrent(a_.task);
  // E.DB's records and sort function are untouched. Adding to it sends B nothing, because
  // SendChangeNotice notifies only clients whose link is intact.
  EXPECT_EQ(Keys(reused, kSize), (std::vector<uint32_t>{500, 501}));
  EXPECT_EQ(DBMSGETSORTFUNCTION(reused), nullptr);
  AddKeys(reused, kSize, 502, 1);
  EXPECT_TRUE(NoticesTo(b_.hwnd).empty()) << "B must not hear of E.DB";
}

TEST_F(SharingTest, TransferProcRefusesWhatIsNotItsCallersClientSlot) {
  OpenShared();
  struct Case {
    const char* what;
    HINSTANCE task;
    LPARAM client;
  } cases[] = {
      {"no slot", b_.task, MAKELPARAM(150, 0)},
      {"slot 0", b_.task, MAKELPARAM(0, 0)},
      {"a free slot", b_.task, MAKELPARAM(5, 0)},
      {"a database slot", a_.task, MAKELPARAM(99, 0)},
      {"another application's client slot", a_.task, MAKELPARAM(98, 0)},
  };
  for (const Case& c : cases) {
    TaskSetCurrent(c.task);
    EXPECT_EQ(DBMS_DDE_PROC(DBMS_DDE_BEGIN, c.client), 0) << c.what;
    EXPECT_EQ(DBMS_DDE_PROC(DBMS_DDE_TRANSFER, MAKELPARAM(3, 0)), 0) << c.what;
    DBMS_DDE_PROC(DBMS_DDE_END, 0);
  }
  TaskSetCurrent(a_.task);
  EXPECT_EQ(Keys(server_, kSize), (std::vector<uint32_t>{10, 11, 12}));
  // An unknown wParam answers 0.
  EXPECT_EQ(DBMS_DDE_PROC(12345, 0), 0);
}

TEST_F(SharingTest, ForwardedOperationInsideAnotherOne) {
  TaskSetCurrent(a_.task);
  server_ = Open("N.DB", kSize);
  AddKeys(server_, kSize, 70, 1);
  // NEST becomes the current task, so the next Open gives it a client slot of N.DB.
  App nesting = MakeSharingApp("NEST", "C:\\NEST\\NEST.EXE", NestingWndProc, "Nesting");
  HDB c = Open("N.DB", kSize);
  ASSERT_EQ(DBMSISDBDDE(c), 1);
  g_nestedClient = c;
  g_nestedKey = 0;
  // The add's change notice reaches the nesting window during the transfer;
  // its own fetch takes the transfer block over.
  std::vector<uint8_t> r = MakeRecord(kSize, 71);
  // During the add's notices, NestingWndProc fetches record 0x10000 through the same slot, giving
  // key 70. The outer add must still finish, as the server's keys 70, 71 show.
  EXPECT_EQ(DBMSADD(c, r.data(), 0), 0x10001u);
  EXPECT_EQ(g_nestedKey, 70u);
  g_nestedClient = 0;
  TaskSetCurrent(a_.task);
  EXPECT_EQ(Keys(server_, kSize), (std::vector<uint32_t>{70, 71}));
  (void)nesting;
}

TEST_F(SharingTest, CreateDdeDbDirectly) {
  OpenShared();
  TaskSetCurrent(b_.task);
  HDB link = DBMSCREATEDDE_DB(server_, b_.hwnd);
  // After 99 and 98, the next free slot from the top is 97.
  EXPECT_EQ(link, 97);
  EXPECT_EQ(DBMSISDBDDE(link), 1);
  EXPECT_EQ(DBMSFINDLASTRECORDNUMBER(link), 0x10002u);
  // A link made from a link stands for the same database.
  HDB chained = DBMSCREATEDDE_DB(client_, b_.hwnd);
  // These links were not made by Open, so they are entered in open_ and owner_ by hand, with B's
  // task as owner.
  open_.insert(link);
  owner_[link] = b_.task;
  open_.insert(chained);
  owner_[chained] = b_.task;
  std::vector<uint8_t> buffer(kSize);
  // The chained link reaches the server's third record, key 12.
  ASSERT_EQ(DBMSFETCH(chained, buffer.data(), 0x10002), 1);
  EXPECT_EQ(KeyOf(buffer.data()), 12u);
  // Asking for a link with a null window answers 0.
  EXPECT_EQ(DBMSCREATEDDE_DB(server_, 0), 0) << "a link needs a window";
}

}  // namespace
}  // namespace dbmstest
